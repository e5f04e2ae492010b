// The processing settings sheet "基线处理设置": five pages over
// ProcessSettingsForm. OK writes the project's settings only when every
// page takes its values; a refused value keeps the sheet open.
#pragma once

class wxWindow;
class CVestrelDoc;

// True when the sheet ended with OK and the settings were written.
bool EditProcessSettings(wxWindow* parent, CVestrelDoc& doc);
