// The route view settings dialog "解类型设置": coordinate format, which
// parts and solution types are drawn, the thinning filter and the colour
// of each solution type, over RouteViewSetupForm.
#pragma once

class wxWindow;
struct RouteViewSettings;

// Runs the dialog on a copy of the settings; true with the edited values
// written back when it ended with OK.
bool EditRouteViewSettings(wxWindow* parent, RouteViewSettings& settings);
