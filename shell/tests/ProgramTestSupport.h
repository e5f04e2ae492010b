// Runs the real program Vestrel under the test's display through its test
// hook: a script of steps in, the state as JSON out. Each run has its own
// settings and library folders inside the test's scratch folder.
#pragma once

#include "platform/Programs.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace progtest {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline fs::path ArtefactFolder() {
    fs::path folder = VESTREL_ARTEFACT_DIR;
    std::error_code error;
    fs::create_directories(folder, error);
    return folder;
}

// One value of a dumped state, found by a pattern with one group; empty
// when the pattern is not found.
inline std::string Field(const std::string& state, const std::string& pattern) {
    std::smatch match;
    return std::regex_search(state, match, std::regex(pattern)) ? match[1].str() : std::string();
}

// The report view's text: its file, then what the page shows.
inline std::string ReportText(const std::string& state) {
    return Field(state, R"x("title": "报告", "active": (?:true|false), "columns": \[\], "rows": \[\], )x"
                        R"x("text": "((?:[^"\\]|\\.)*)")x");
}

// Counts the occurrences of a text in another.
inline int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The step that chooses a popup menu's n-th item (from 1) as a user does: a
// right click on the row of the active list, the arrow keys (which skip
// greyed items) and Enter, until the menu has sent its command. With a
// picture name the open popup is pictured.
inline std::vector<std::string> ChoosePopupItem(int row, int item, const std::string& picture = {}) {
    std::string step = "choose-popup " + std::to_string(row) + " " + std::to_string(item);
    if (!picture.empty()) step += " " + (ArtefactFolder() / (picture + ".png")).string();
    return {step};
}

class ProgramRun {
public:
    explicit ProgramRun(fs::path scratch) : m_scratch(std::move(scratch)) {
        fs::create_directories(ConfigDir());
        fs::create_directories(DataDir());
    }

    fs::path ConfigDir() const { return m_scratch / "config"; }
    fs::path DataDir() const { return m_scratch / "data"; }
    // The program's own settings file of this run, for values set beforehand.
    fs::path SettingsFile() const { return ConfigDir() / "settings.ini"; }

    // Runs the program with the arguments and the script; returns the dumped
    // state (empty when none was written) and keeps the exit status.
    std::string Run(const std::vector<std::string>& script, std::vector<std::string> args = {}) {
        const fs::path scriptFile = m_scratch / ("script" + std::to_string(++m_runs) + ".txt");
        const fs::path dumpFile = m_scratch / ("state" + std::to_string(m_runs) + ".json");
        {
            std::ofstream out(scriptFile);
            for (const std::string& step : script) out << step << "\n";
        }
        args.insert(args.end(), {"--test-script", scriptFile.string(), "--dump-state", dumpFile.string()});
        // The program reads its folders from the environment it inherits.
        const ScopedEnv config("VESTREL_CONFIG_DIR", ConfigDir().string());
        const ScopedEnv data("VESTREL_DATA_DIR", DataDir().string());
        // A run that outlasts its limit is ended by timeout(1), status 124:
        // a hang fails the test instead of holding the whole run.
        if (m_timeLimit > 0) args.insert(args.begin(), {"-k", "5", std::to_string(m_timeLimit), VESTREL_PROGRAM});
        const platform::ProgramRun run =
            platform::StartProgram(m_timeLimit > 0 ? "timeout" : VESTREL_PROGRAM, args, true);
        m_exitCode = run.exitCode;
        m_state = ReadText(dumpFile);
        if (!m_state.empty()) {
            // An independent parser checks that the state is well-formed JSON.
            const platform::ProgramRun check = platform::StartProgram(
                "python3", {"-c", "import json,sys; json.load(open(sys.argv[1], encoding='utf-8'))", dumpFile.string()},
                true);
            EXPECT_EQ(check.exitCode, 0) << "the dumped state is no JSON:\n" << m_state;
        }
        return m_state;
    }

    int ExitCode() const { return m_exitCode; }
    // Seconds a run may take before it is ended as hung (0: no limit).
    void SetTimeLimit(int seconds) { m_timeLimit = seconds; }

private:
    class ScopedEnv {
    public:
        ScopedEnv(const char* name, const std::string& value) : m_name(name) {
            if (const char* old = std::getenv(name)) m_old = old, m_had = true;
            setenv(name, value.c_str(), 1);
        }
        ~ScopedEnv() {
            if (m_had)
                setenv(m_name, m_old.c_str(), 1);
            else
                unsetenv(m_name);
        }

    private:
        const char* m_name;
        std::string m_old;
        bool m_had = false;
    };

    fs::path m_scratch;
    int m_runs = 0;
    int m_exitCode = -1;
    int m_timeLimit = 0;
    std::string m_state;
};

}  // namespace progtest
