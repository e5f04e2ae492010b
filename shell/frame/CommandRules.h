// When a command of the menus and toolbar can run: one table of rules over
// what the program holds at the moment. A command without a rule runs
// whenever it has a handler (and a project, when it needs one).
#pragma once

#include <functional>
#include <span>

class CVestrelDoc;

namespace commands {

enum class Rule {
    Vectors,         // the project holds at least one static vector
    Baselines,       // ... at least one kinematic baseline
    AcceptedVector,  // ... a vector with an accepted solution
    Undo,            // something deleted can be brought back
    Project,         // a project is open, nothing more
    ViewOpen,        // a view of the project is open
    ActiveView,      // the active view takes the command and can run it now
    Never,           // no handler in this program (the reason is in the table)
};

struct Entry {
    int command;
    Rule rule;
    const char* why;  // for Never: why nothing can run it
};

std::span<const Entry> Rules();
// The rule of a command; null when it has none.
const Entry* RuleOf(int command);

// What the rules look at.
struct State {
    bool project = false;
    int vectors = 0;
    int baselines = 0;
    bool acceptedVector = false;
    bool canUndo = false;
    bool viewOpen = false;
    // Whether the active view takes the command and can run it now.
    std::function<bool(int)> viewCanRun;
};

// `handled`: the frame has a handler; `needsProject`: the handler needs a project.
bool IsEnabled(int command, bool handled, bool needsProject, const State& state);

// While an import runs it adds files, stations, vectors and baselines to the
// project: the commands (of the menus, the toolbar and the views' popups)
// and the outlook bar's tasks that read or change those sets are refused,
// as the processing is, with the document's busy message. True when it
// refused (and said so).
bool ConflictsWithImport(int command);
bool TaskConflictsWithImport(int taskCode);
bool RefusedDuringImport(const CVestrelDoc* doc, int command);
bool TaskRefusedDuringImport(const CVestrelDoc* doc, int taskCode);

}  // namespace commands
