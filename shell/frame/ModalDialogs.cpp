/*
 * Keeps a stack of modal dialogs, fed by the toolkit's modal hook: Enter pushes, Exit removes, and
 * InnermostModalDialog searches from the newest entry back, then falls back on the top-level
 * windows.
 */
#include "shell/frame/ModalDialogs.h"

#include <wx/dialog.h>
#include <wx/modalhook.h>

#include <algorithm>
#include <vector>

namespace {

class ModalDialogStack final : public wxModalDialogHook {
public:
    std::vector<wxDialog*> open;

protected:
    int Enter(wxDialog* dialog) override {
        open.push_back(dialog);
        // Any other value would become the result of ShowModal, and the dialog would not appear.
        return wxID_NONE;  // the dialog shows as usual
    }
    void Exit(wxDialog* dialog) override {
        const auto found = std::find(open.rbegin(), open.rend(), dialog);
        // Turns the reverse iterator into a forward one to the same element: with {A, B} and B
        // found, next(found) stands at A, and its base() is B.
        if (found != open.rend()) open.erase(std::next(found).base());
    }
};

ModalDialogStack* g_stack = nullptr;

}  // namespace

void TrackModalDialogs() {
    if (g_stack) return;
    g_stack = new ModalDialogStack;  // lives as long as the program
    g_stack->Register();
}

wxDialog* InnermostModalDialog() {
    if (g_stack)
        for (auto it = g_stack->open.rbegin(); it != g_stack->open.rend(); ++it)
            if ((*it)->IsModal()) return *it;
    // Dialogs shown before the watch began.
    for (auto* node = wxTopLevelWindows.GetLast(); node; node = node->GetPrevious())
        if (auto* dialog = dynamic_cast<wxDialog*>(node->GetData()); dialog && dialog->IsModal()) return dialog;
    return nullptr;
}
