#include "controls/UiThread.h"

#include <wx/app.h>
#include <wx/thread.h>

#include <future>

void RunOnUiThread(const std::function<void()>& action) {
    if (wxIsMainThread()) {
        action();
        return;
    }
    std::promise<void> done;
    wxTheApp->CallAfter([&] {
        action();
        done.set_value();
    });
    done.get_future().get();
}
