// The running program with project and settings files it cannot use as
// they stand: a project in a folder it cannot write opens all the same and
// its Save offers Save As; files of another kind under a project's name, and
// a settings file that is a FIFO, a link to /dev/zero or 2 GB large, are each
// refused at once with a message while the program runs on; a navigation
// file that became a FIFO is named and the project opens.
#include "controls/testing/WxTestEnvironment.h"
#include "document/VestrelDoc.h"
#include "document/tests/DocumentTestSupport.h"
#include "model/VestrelConfig.h"
#include "platform/Programs.h"
#include "obsio/ObsFile.h"
#include "platform/testing/ReadOnlyFolder.h"
#include "platform/testing/WatchedFifo.h"
#include "shell/frame/MenuResources.h"
#include "shell/tests/ProjectFixtures.h"
#include "shell/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <functional>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using progtest::Count;
using progtest::ProgramRun;
using progtest::ReadText;

// The part of a dumped state from the key to its line's end.
std::string Part(const std::string& state, const std::string& key) {
    const size_t at = state.find("\"" + key + "\": ");
    return at == std::string::npos ? std::string() : state.substr(at, state.find('\n', at) - at);
}

struct SpecialFile {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;  // in the message
};

const std::vector<SpecialFile>& SpecialFiles() {
    static const std::vector<SpecialFile> files = {
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "不是普通文件"},
        {"zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "不是普通文件"},
        {"huge",
         [](const fs::path& p) {
             std::ofstream(p, std::ios::binary) << "[Software\\Keldgnss VX]\n";
             fs::resize_file(p, std::uintmax_t{2} << 30);
         },
         "2147483648 字节"},
    };
    return files;
}

class ProjectFilesProgramTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-project-files"); }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

// Given on the command line, a project in a folder that cannot be written
// opens without a message box; the output pane says once that it cannot be
// saved there. Ctrl+S (real keys) then says why the save failed and offers
// Save As, whose dialog opens.
TEST_F(ProjectFilesProgramTest, AProjectInAReadOnlyFolderOpensAndItsSaveOffersSaveAs) {
    // The pair on the shipped default template, as a project made in the
    // program is: opening applies the template again and saves.
    const fs::path project = m_dir / "readonly" / "readonly.vtj";
    fs::create_directories(project.parent_path());
    {
        CVestrelDoc doc;
        if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
        doc.GetConfig()->SetTemplateName("默认模板");
        ASSERT_TRUE(doc.SaveProjectFile(project.string()));
    }
    const std::string before = ReadText(project);
    const fs::path opened = m_dir / "opened.json", offered = m_dir / "offered.json";
    ProgramRun program(m_dir / "program");
    std::string final;
    {
        vtest::ReadOnlyFolder readOnly(project.parent_path());
        if (!readOnly.Holds()) GTEST_SKIP() << "no read-only folder here: " << readOnly.WhyNot();
        // The save's error is acknowledged, the offer of Save As taken.
        final = program.Run({"dump " + opened.string(), "answer ok", "answer ok", "key Ctrl+S", "wait-dialog",
                             "dump " + offered.string()},
                            {project.string()});
    }
    ASSERT_EQ(program.ExitCode(), 0) << final;
    const std::string open = ReadText(opened);
    EXPECT_NE(Part(open, "project").find(project.string()), std::string::npos) << Part(open, "project");
    EXPECT_NE(open.find("\"messages\": []"), std::string::npos) << "a message box at the open:\n" << Part(open, "messages");
    EXPECT_EQ(Count(open, "不能在此保存"), 1) << Part(open, "output");
    const std::string offer = ReadText(offered);
    const std::string messages = Part(offer, "messages");
    EXPECT_NE(messages.find("无法创建!"), std::string::npos) << messages;
    EXPECT_NE(messages.find("是否另存为"), std::string::npos) << messages;
    // The toolkit's Save As chooser is open.
    EXPECT_NE(Part(offer, "dialogs").find("\"class\": \"wxFileDialog\", \"modal\": true"), std::string::npos)
        << Part(offer, "dialogs") << "\n" << messages << "\n" << Part(final, "errors");
    EXPECT_EQ(ReadText(project), before);
}

// Files of other kinds chosen in the Open dialog: each is refused with its
// reason and the program goes on (the next is opened in the same run).
TEST_F(ProjectFilesProgramTest, FilesThatAreNoProjectsAreRefusedWithTheirReason) {
    const fs::path rinex = doctest::PairFile("07590920.05o");
    if (!fs::exists(rinex)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const fs::path folder = m_dir / "files";
    fs::create_directories(folder);
    std::vector<std::string> script;
    for (const SpecialFile& kind : SpecialFiles()) {
        kind.make(folder / (std::string(kind.name) + ".vtj"));
        script.insert(script.end(), {"files " + (folder / (std::string(kind.name) + ".vtj")).string(),
                                     std::to_string(cmd::kOpen)});
    }
    fs::copy_file(rinex, folder / "rinex.vtj");
    script.insert(script.end(), {"files " + (folder / "rinex.vtj").string(), std::to_string(cmd::kOpen)});
    ProgramRun program(m_dir / "program");
    program.SetTimeLimit(120);  // a hang ends the run instead of the test suite
    const std::string state = program.Run(script);
    ASSERT_EQ(program.ExitCode(), 0) << state;
    const std::string messages = Part(state, "messages");
    for (const SpecialFile& kind : SpecialFiles()) {
        const std::string told = "无法读取项目文件“" + (folder / (std::string(kind.name) + ".vtj")).string() + "”：";
        const size_t at = messages.find(told);
        ASSERT_NE(at, std::string::npos) << kind.name << "\n" << messages;
        EXPECT_NE(messages.find(kind.reason, at), std::string::npos) << kind.name << "\n" << messages;
    }
    EXPECT_NE(messages.find("rinex.vtj”不是Vestrel项目文件，或文件已损坏"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("新版本"), std::string::npos) << messages;
    EXPECT_EQ(Part(state, "project").rfind("\"project\": null", 0), 0u) << Part(state, "project");
}

// A project whose navigation file or precise orbit file, chosen under
// 星历管理, became a FIFO after the save opens at once: the output pane
// names the file and why, and the project keeps its files and vector.
TEST_F(ProjectFilesProgramTest, ANavigationOrOrbitFileThatBecameAPipeIsNamedAndTheProjectOpens) {
    for (const size_t replaced : {0, 1}) {
        const fs::path folder = m_dir / ("nav" + std::to_string(replaced));
        const std::vector<fs::path> chosen = doctest::CopyChosenNavigationFiles(folder);
        if (chosen.empty()) GTEST_SKIP() << "the GEONET pair or the SP3 file of the shared data is missing";
        const fs::path pipe = chosen[replaced];
        SCOPED_TRACE(pipe);
        const fs::path project = folder / "pipes.vtj";
        {
            CVestrelDoc doc;
            ASSERT_TRUE(doctest::FillWithPair(doc));
            CObsFile* file = doc.GetObsFile(0);
            file->ClearNavigationFiles();
            for (const fs::path& nav : chosen) ASSERT_TRUE(file->AddNavigationFile(nav.string()));
            ASSERT_TRUE(doc.SaveProjectFile(project.string()));
        }
        fs::remove(pipe);
        vtest::WatchedFifo fifo(pipe);
        ProgramRun program(folder / "program");
        program.SetTimeLimit(120);
        const std::string state = program.Run({"open " + project.string()});
        EXPECT_FALSE(fifo.WasOpened());
        ASSERT_EQ(program.ExitCode(), 0) << state;
        EXPECT_EQ(Count(state, "星历文件未能读取: " + pipe.string() + " (不是普通文件（管道、设备或套接字）)"), 1)
            << state;
        EXPECT_NE(Part(state, "project").find("\"obsFiles\": 2, \"vectors\": 1,"), std::string::npos)
            << Part(state, "project");
    }
}

// A settings file the program cannot read as one: the window shows, the
// program runs on the defaults and says why once; the file stays as it was.
TEST_F(ProjectFilesProgramTest, ASettingsFileThatCannotBeReadLeavesTheProgramOnItsDefaults) {
    for (const SpecialFile& kind : SpecialFiles()) {
        SCOPED_TRACE(kind.name);
        ProgramRun program(m_dir / kind.name);
        kind.make(program.SettingsFile());
        const auto type = fs::symlink_status(program.SettingsFile()).type();
        program.SetTimeLimit(120);
        const std::string state = program.Run({std::to_string(cmd::kAbout)});
        ASSERT_EQ(program.ExitCode(), 0) << state;
        const std::string output = Part(state, "output");
        EXPECT_EQ(Count(output, "设置文件"), 1) << output;
        EXPECT_NE(output.find(kind.reason), std::string::npos) << output;
        EXPECT_EQ(fs::symlink_status(program.SettingsFile()).type(), type);
    }
}

// The titles of the windows the window manager manages, bottom first.
std::vector<std::string> ManagedWindowsBottomFirst(Display* display) {
    std::vector<std::string> titles;
    const Atom stacking = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* list = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), stacking, 0, 4096, False, XA_WINDOW, &type, &format,
                           &count, &after, &list) != Success || !list)
        return titles;
    const auto* windows = reinterpret_cast<const Window*>(list);
    for (unsigned long i = 0; i < count; ++i) {
        unsigned long items = 0;
        unsigned char* text = nullptr;
        if (XGetWindowProperty(display, windows[i], name, 0, 1024, False, utf8, &type, &format, &items, &after,
                               &text) == Success && text) {
            titles.emplace_back(reinterpret_cast<char*>(text), items);
            XFree(text);
        }
    }
    XFree(list);
    return titles;
}

pid_t Spawn(const std::string& program, std::vector<std::string> args, const std::vector<std::string>& env) {
    args.insert(args.begin(), program);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = env;
    for (std::string& e : envCopy) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) == 0 ? pid : 0;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

// A message box the program shows while it starts (here: the file given on
// the command line is no project) stands in front of the main window, not
// behind it where the user cannot see what the program waits for. Only a
// window manager stacks the windows so (without one a window mapped later
// is always on top): the test runs one on its display.
TEST_F(ProjectFilesProgramTest, AMessageBoxShownAtStartStandsInFrontOfTheMainWindow) {
    const fs::path rinex = doctest::PairFile("07590920.05o");
    if (!fs::exists(rinex)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    if (platform::StartProgram("sh", {"-c", "command -v openbox >/dev/null"}, true).exitCode != 0)
        GTEST_SKIP() << "no window manager to stack the windows: openbox is not installed (scripts/install-deps.sh)";
    fs::copy_file(rinex, m_dir / "notes.vtj");
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no display";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("VESTREL_", 0) != 0) env.emplace_back(*e);
    const pid_t manager = Spawn("openbox", {}, env);
    ASSERT_GT(manager, 0);
    // The manager runs once it names itself on the root window.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    for (int round = 0; round < 3000; ++round) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* value = nullptr;
        XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format, &items,
                           &after, &value);
        if (value) XFree(value);
        if (items > 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The program as a user starts it: no test hook, so the box is shown.
    env.push_back("VESTREL_CONFIG_DIR=" + (m_dir / "config").string());
    env.push_back("VESTREL_DATA_DIR=" + (m_dir / "data").string());
    const pid_t program = Spawn(VESTREL_PROGRAM, {(m_dir / "notes.vtj").string()}, env);
    ASSERT_GT(program, 0);

    // Waits (a minute at most) until the box stands over the main window;
    // the program stops in the box until it is answered.
    std::vector<std::string> shown;
    const auto position = [&](const std::string& part) {
        const auto at = std::find_if(shown.begin(), shown.end(),
                                     [&](const std::string& t) { return t.find(part) != std::string::npos; });
        return at == shown.end() ? -1 : int(at - shown.begin());
    };
    for (int round = 0; round < 3000; ++round) {
        shown = ManagedWindowsBottomFirst(display);
        if (position("提示") >= 0 && position("Vestrel Solution") >= 0 &&
            position("提示") > position("Vestrel Solution"))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop(program);
    Stop(manager);
    XCloseDisplay(display);
    std::string order;
    for (const std::string& title : shown) order += "[" + title + "] ";
    ASSERT_GE(position("提示"), 0) << "no message box shown: " << order;
    ASSERT_GE(position("Vestrel Solution"), 0) << "no main window shown: " << order;
    EXPECT_GT(position("提示"), position("Vestrel Solution")) << "bottom first: " << order;
}

}  // namespace
