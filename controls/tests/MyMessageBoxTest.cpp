#include "controls/MyMessageBox.h"

#include "controls/Label.h"
#include "controls/MessageColours.h"
#include "controls/testing/WxTestEnvironment.h"
#include "core/MessageBox.h"
#include "platform/ui/MessageBoxHandler.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

namespace {

enum class Closing { Ok, Cancel, Escape, CloseBox };

// Opens a box and closes it the way the user would.
int RunAndClose(bool twoButtons, Closing how) {
    CMyMessageBox box(nullptr, "Message", 0, twoButtons);
    wxtest::WhenModal([&box, how] {
        switch (how) {
            case Closing::Ok: wxtest::ClickButton(&box, wxID_OK); break;
            case Closing::Cancel: wxtest::ClickButton(&box, wxID_CANCEL); break;
            case Closing::Escape: wxtest::PressEscape(&box); break;
            case Closing::CloseBox: box.Close(); break;
        }
    });
    return box.Run();
}

TEST(MyMessageBox, TwoButtonBoxAnswersOneOnlyForOk) {
    EXPECT_EQ(RunAndClose(true, Closing::Ok), 1);
    EXPECT_EQ(RunAndClose(true, Closing::Cancel), 2);
    EXPECT_EQ(RunAndClose(true, Closing::Escape), 2);
    EXPECT_EQ(RunAndClose(true, Closing::CloseBox), 2);
}

TEST(MyMessageBox, OneButtonBoxAnswersTwoHoweverItCloses) {
    EXPECT_EQ(RunAndClose(false, Closing::Cancel), 2);
    EXPECT_EQ(RunAndClose(false, Closing::Escape), 2);
    EXPECT_EQ(RunAndClose(false, Closing::CloseBox), 2);
}

TEST(MyMessageBox, OneButtonBoxShowsOnlyAConfirmingButton) {
    CMyMessageBox box(nullptr, "Message", 2, false);
    EXPECT_FALSE(box.OkButton()->IsShown());
    EXPECT_TRUE(box.CancelButton()->IsShown());
    EXPECT_EQ(box.CancelButton()->GetLabel().utf8_string(), "确定");
    EXPECT_EQ(box.GetTitle().utf8_string(), "提示");
}

TEST(MyMessageBox, TextIsColouredByKind) {
    for (int kind : {0, 1, 2, 7}) {
        CMyMessageBox box(nullptr, "Message", kind, true);
        EXPECT_EQ(box.MessageLabel()->GetForegroundColour(), MessageKindColour(kind)) << kind;
    }
    EXPECT_EQ(MessageKindColour(7), wxColour(0, 128, 64));
    EXPECT_EQ(MessageKindColour(1), wxColour(255, 128, 64));
    EXPECT_EQ(MessageKindColour(2), wxColour(255, 0, 128));
}

CMyMessageBox* OpenMessageBox() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* box = dynamic_cast<CMyMessageBox*>(w); box && box->IsModal()) return box;
    return nullptr;
}

// Keeps looking, from the event loop, for a message box to answer with OK.
void AnswerOkWhenShown() {
    wxTheApp->CallAfter([] {
        if (CMyMessageBox* box = OpenMessageBox()) {
            EXPECT_EQ(box->MessageLabel()->GetLabelText().utf8_string(), "Continue?");
            wxtest::ClickButton(box, wxID_OK);
        } else {
            AnswerOkWhenShown();
        }
    });
}

// The program-wide ShowMessageBox reaches the dialog once it is installed,
// also from a worker thread, which waits for the user's answer.
TEST(MyMessageBox, InstalledHandlerShowsTheDialogFromAnyThread) {
    // The dialog is installed for the whole process: the tests after this
    // one get back the handler they had.
    struct HandlerRestorer {
        platform::MessageBoxHandler previous = platform::SetMessageBoxHandler(nullptr);
        ~HandlerRestorer() { platform::SetMessageBoxHandler(std::move(previous)); }
    } restorer;
    InstallMessageBoxDialog();
    AnswerOkWhenShown();
    EXPECT_EQ(ShowMessageBox("Continue?", 1, true, false), 1);

    std::atomic<int> workerAnswer = 0;
    std::thread worker([&] { workerAnswer = ShowMessageBox("Continue?", 1, true, false); });
    AnswerOkWhenShown();
    while (workerAnswer == 0) wxtest::PumpEvents(1);
    worker.join();
    EXPECT_EQ(workerAnswer, 1);
}

}  // namespace
