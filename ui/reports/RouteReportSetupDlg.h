// The trajectory report settings dialog "报告设置": output mode, output
// format, height type, coordinate kind and the columns and report parts,
// over RouteReportSetupForm. "细节..." opens the route view settings.
#pragma once

class wxWindow;
class CVestrelDoc;

// Runs the dialog on the project's values; on OK they are written back
// (the project marked modified, the views told). True on OK.
bool EditTrajectoryReportSettings(wxWindow* parent, CVestrelDoc& doc);
