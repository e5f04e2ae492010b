#include "controls/testing/WxTestEnvironment.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/init.h>
#include <wx/window.h>

#include <cstdlib>
#include <vector>

namespace {

// A failed wx assertion fails the test instead of opening a dialog that
// nobody answers.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "wx assertion " << cond.utf8_string() << " in " << func.utf8_string() << ": "
        << msg.utf8_string();
}

class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Windows that remember things (recent files, the look, a dialog's
        // choices) write the user's settings file: the tests' own goes into
        // a folder of this run, never the person's.
        if (!std::getenv("VESTREL_CONFIG_DIR")) {
            m_config = wxtest::MakeScratchFolder("vestrel-gui-settings");
            setenv("VESTREL_CONFIG_DIR", m_config.c_str(), 1);
        }
        static int argc = 1;
        static char name[] = "vestrel-gui-tests";
        static char* argv[] = {name, nullptr};
        wxSetAssertHandler(FailOnAssert);
        wxApp::SetInstance(new wxApp);
        // ctest starts every GUI test program on an X server of its own
        // (scripts/with-own-display.sh); run by hand, it needs a DISPLAY.
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(wxEntryStart(argc, argv))
            << "cannot open the display '" << (display ? display : "") << "' (by hand: xvfb-run -a <test program>)";
        ASSERT_TRUE(wxTheApp->CallOnInit());
    }
    void TearDown() override {
        wxEntryCleanup();
        if (!m_config.empty()) {
            unsetenv("VESTREL_CONFIG_DIR");
            std::error_code error;
            std::filesystem::remove_all(m_config, error);
        }
    }

private:
    std::filesystem::path m_config;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new WxEnvironment);

}  // namespace

namespace wxtest {

void PumpEvents(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
}

void WhenModal(std::function<void()> action) { wxTheApp->CallAfter(std::move(action)); }

void ClickButton(wxWindow* window, int id) {
    auto* button = wxDynamicCast(window->FindWindow(id), wxButton);
    ASSERT_NE(button, nullptr) << "no button " << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

void PressEscape(wxWindow* window) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_ESCAPE;
    key.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(key);
}

std::filesystem::path MakeScratchFolder(const std::string& tag) {
    std::string pattern = "/tmp/" + tag + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) ADD_FAILURE() << "cannot make a folder like " << pattern;
    return name.data();
}

}  // namespace wxtest
