// The network adjustment settings sheet "网平差设置": four pages over
// AdjustSettingsForm; OK writes the project, Cancel changes nothing.
#pragma once

class wxWindow;
class CVestrelDoc;

bool EditAdjustSettings(wxWindow* parent, CVestrelDoc& doc);
