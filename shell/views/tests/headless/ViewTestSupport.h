// A main frame stand-in that records what the views ask of it, and a
// message box that answers from a script and keeps the questions.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/ui/MessageBoxHandler.h"
#include "shell/views/ViewBus.h"

namespace viewtest {

struct RecordingHost : views::ViewHost {
    struct Change {
        CMyObject* object;
        int select;
        int hint;
    };
    std::vector<Change> changes;
    std::vector<std::string> output;
    std::vector<int> shownViews;
    CMyObject* current = nullptr;

    void OnObjectChanged(CVestrelDoc*, CMyObject* object, int select, int hint) override {
        changes.push_back({object, select, hint});
        if (select) current = object;
    }
    void WriteOutput(const std::string& text) override { output.push_back(text); }
    void SetStatusText(const std::string&) override {}
    void ShowReport(const std::string&) override {}
    CMyObject* CurrentObject() const override { return current; }
    void ShowView(int kind) override { shownViews.push_back(kind); }
};

// Records the hints a view broadcast (it is another view on the bus).
struct HintRecorder : views::ViewReceiver {
    std::vector<std::pair<int, CMyObject*>> hints;
    void OnUpdate(int hint, CMyObject* object) override { hints.emplace_back(hint, object); }
    void ForgetProject() override {}
};

// Installs itself as the message box; answers OK or Cancel in turn from
// `answers` (OK once they run out) and restores the previous handler.
class ScriptedMessageBox {
public:
    explicit ScriptedMessageBox(std::deque<int> answers = {}) : m_answers(std::move(answers)) {
        m_previous = platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            asked.push_back(r.text);
            if (m_answers.empty()) return platform::kMessageBoxOk;
            const int a = m_answers.front();
            m_answers.pop_front();
            return a;
        });
    }
    ~ScriptedMessageBox() { platform::SetMessageBoxHandler(m_previous); }
    std::vector<std::string> asked;

private:
    std::deque<int> m_answers;
    platform::MessageBoxHandler m_previous;
};

}  // namespace viewtest
