// The modal dialogs open, innermost last, the toolkit's own (file and
// folder choosers) included: those are no windows of wxTopLevelWindows,
// so only the modal hook sees them.
#pragma once

class wxDialog;

// Starts watching (once; before the first dialog).
void TrackModalDialogs();
// The innermost modal dialog open, or null.
wxDialog* InnermostModalDialog();
