// The program's test hook: GUI tests run the real program, drive it through
// its commands and read back what it shows.
//
//   Vestrel [project.vtj] --test-script SCRIPT --dump-state STATE.json
//
// (or the environment variables VESTREL_TEST_SCRIPT and VESTREL_DUMP_STATE).
// After start-up the program runs the script, writes the state as JSON and
// exits (status 0, or 3 when a step failed). Message boxes are not shown
// while a script runs: each is recorded in "messages" and answered from the
// queue of `answer` steps, else with its default button.
//
// Script: one step a line; blank lines and lines starting with '#' skipped.
//   <id> | command <id>   the menu or toolbar command, as a click on it
//   task <code>           the outlook item of that task code (double-click)
//   page <index>          turn the outlook bar to a page
//   open <path>           open a project file, as after the Open dialog
//   answer ok|cancel|yes|no   answer of the next message box or save question
//   files <path>|<path>...    what the next file dialog (Open, Import) returns;
//                             "files" alone cancels it
//   real-dialogs          from here the file dialogs are the toolkit's own
//                         choosers and the message boxes the program's own,
//                         shown and answered by the steps that follow (real
//                         keys and clicks); each box is still recorded in
//                         "messages"
//   set <control id> <text>   type the text into a control of the open dialog;
//                             a check box takes 1 or 0, a radio button is
//                             chosen, a list or a radio box takes an item index (a number)
//                             or the entry of that text; a sheet's page
//                             book takes the index of the page to turn to
//   button ok|cancel|<id>     press a button of the open dialog
//   wait-control ok|cancel|<id> <text>  wait (at most 5 minutes) until that control of
//                             the open dialog shows the text, or with
//                             "enabled" until it takes input
//   current <type> <index>    make the object current (type: obs, vector,
//                             baseline, station), as a click in its list
//   select <row> [<row>...]   select rows of the active list view (the
//                             first focused), as clicks in the list
//   choose-popup <row> <item> [<picture path>]  the item (from 1, enabled
//                         items only) of the popup menu of a row of the active
//                         list view, chosen with a real right click, arrow keys
//                         and Enter (X input); each key waits for the menu to
//                         highlight its item, the step for the item's command;
//                         a popup closed without it opens again (5 tries)
//   key <chord> [...]     real key presses (X input): "Ctrl+S", "Down", "Enter",
//                         "Alt+Back", "Shift+Ins"; the active view takes the
//                         focus first
//   press <chord> [...]   the same, wherever the keyboard focus is now
//   wait-command <id>     wait (at most 30 s) until the keys sent last have
//                         given the menu command
//   remove-file <path>    the file goes away, as when the drive or share
//                         that holds it is pulled out
//   pause <ms>            let the display catch up
//   repaint-without-pause <ms>  from here the status bar asks for its next
//                         paint while it paints, each paint taking ms
//                         milliseconds: a window that never stops repainting
//   click ok|cancel|<control id>  click a control of the open dialog with the real mouse
//   type <control id> <text>  click into an edit box of the open dialog, select
//                             its text and type the (ASCII) text over it with
//                             the real keyboard
//   click-row <row> | double-click-row <row>  click a row of the active list
//                             view with the real mouse
//   click-pane map|outlook|output|properties  a real click where the pane
//                             shows nothing (in the property grid: in the
//                             names' column); the pane takes the keyboard
//   click-station <name>      a real click on the station on the map
//   click-property <name>     a real click on the property's value in the
//                             properties pane: its editor opens
//   chart-drag <row> <from> <to>  drag a band over a satellite row of the
//                             satellite chart with the real mouse; positions
//                             are fractions of the chart's time axis
//   chart-delete <row>        right-click the row's first span box and choose 删除
//   chart-check <row>         click the row's check box with the real mouse
//   edit-property <name> <text>  edit a property in the properties pane
//   output-page <index>       turn the output pane to a page
//   click-tab outlook|output|documents <index>  a real mouse click on that
//                             notebook's tab (through the X server)
//   close-tab <index>         a real click on the close button of a document tab
//   click-tool <id>           a real click on the toolbar button of the command
//   click-page <index>        a real click on the tab of that page of the open
//                             settings dialog
//   wait-idle             wait until the project's workers (import, trajectory
//                         export), the progress dialog and the commands waiting
//                         for dialogs to close are done
//   wait-messages <n>     wait (at most a minute) until n message boxes in all
//                         have been shown (commands given by real keys run later)
//   hold-worker           from here the worker's calls on the user-interface
//                         thread wait (an import lasts as a long one would;
//                         a processing run's worker waits at its next
//                         message to the processing dialog, open or opening,
//                         whose buttons still take clicks)...
//   release-worker        ...until this step lets them through
//   wait-report           wait (at most a minute) until the report view shows its page
//   wait-dialog           wait until a dialog opens (at most a minute)
//   wait-file-dialog      wait until the toolkit's file chooser is the open
//                         dialog (at most a minute)
//   wait-closed           wait until the open dialog closes itself (at most 2 minutes)
//   wait-restored         wait (at most a minute) until the main window, once
//                         maximized, has been restored (by the window manager)
//                         and no longer fills the screen
//   screenshot <path>     PNG of the main window (kept for people to look at)
//   dump <path>           write the state now (the final dump still follows)
//   quit                  stop here
// A step that opens a modal dialog waits in it; the following steps run
// inside that dialog (the innermost one, when a dialog opened another, the
// toolkit's file choosers included) until one closes it. A command given
// there is refused as the disabled menus would, except New, Open, Close and
// Exit: they close the open dialogs first and run once those have ended.
// The script's end closes the dialogs still open in order, stops the workers
// and ends the program; a step that ends the program (Exit) ends the script.
//
// The state: {"title", "menus", "enabled" (commands with a handler),
// "menuItems" [{id, label, enabled}] (the shown menus as greyed or not), "frame" {maximized, width,
// height} (the main window), "status", "project" (null or its
// path, modified flag, counts, log path), "output" [{text, kind}],
// "properties" [{group, name, value}], "outlook" {page, pages}, "focus"
// {pane (view, outlook, output, properties, toolbar, frame, other), window
// (its class), text (of a text field)} or null, "views"
// [{type, title, active, columns, rows, text}], "outputPage", "satellites"
// (the satellite page's rows), "curves" (entries of the quality page's
// list), "dialogs" [{title, class, modal, controls [{id, enabled, text,
// value, range, clipped (an edit too narrow for its text, a property
// grid too narrow for its names), overlaps (a label drawn over a control
// beside it)}]}],
// "messages" [{text, kind}], "fileDialogs" [{title, wildcard}] (the file
// dialogs the script answered), "stockLabels" (the toolkit's OK, Cancel,
// Yes and No), "recent", "errors"}.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CMainFrame;

struct TestHookOptions {
    std::string script;
    std::string dump;
    bool Active() const { return !script.empty() || !dump.empty(); }
};

// Takes the hook's options out of the arguments (the rest stay) or, when
// absent there, from the environment.
TestHookOptions TakeTestHookOptions(std::vector<std::string>& args);

// Before the first window: message boxes are recorded and answered from
// then on (the libraries may report at load).
void InstallTestHook(const TestHookOptions& options);
// Starts running the script once the frame is up.
void StartTestHook(CMainFrame& frame);

// Whether a step of the script failed (the program then ends with status 3).
bool TestHookFailed();

// Writes the frame's state as JSON.
std::string DumpFrameState(CMainFrame& frame);
