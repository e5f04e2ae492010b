// Opening a project whose observation file is no longer a readable file
// where the project says: the open fails with the path and the message,
// and it never waits on something that is not a regular file. A navigation
// or orbit file that became a pipe is named, and the project opens.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "document/VestrelDoc.h"
#include "document/tests/ScenarioFixture.h"
#include "obsio/ObsFile.h"
#include "obsio/ObsFileDialogs.h"
#include "platform/testing/WatchedFifo.h"

namespace fs = std::filesystem;

namespace {

using doctest::RecordingListener;
using doctest::RecordingProgress;
using doctest::ScenarioTest;

TEST_F(ScenarioTest, AnObservationPathThatIsNoRegularFileFailsTheOpen) {
    struct Case {
        const char* what;
        void (*replace)(const fs::path&);
    };
    const Case cases[] = {
        {"removed", [](const fs::path& p) { fs::remove(p); }},
        {"a folder", [](const fs::path& p) {
             fs::remove(p);
             fs::create_directory(p);
         }},
        // A FIFO opened for reading would wait for a writer for ever.
        {"a FIFO", [](const fs::path& p) {
             fs::remove(p);
             ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path folder = m_root / ("case" + std::to_string(n++));
        fs::create_directories(folder);
        const fs::path path = folder / "p.vtj";
        const fs::path copy = folder / "copy.05o";
        fs::copy_file(Pair("07590920.05o"), copy);
        fs::copy_file(Pair("07590920.05n"), folder / "copy.05n");
        {
            CVestrelDoc doc;
            NewProject(doc, path);
            RecordingProgress progress;
            Import(doc, {copy.string()}, progress);
            ASSERT_EQ(doc.GetObsFileCount(), 1) << c.what;
            ASSERT_TRUE(doc.OnSaveDocument(path.string())) << c.what;
            doc.OnCloseDocument();
        }
        c.replace(copy);
        CVestrelDoc doc;
        RecordingListener listener;
        doc.SetListener(&listener);
        m_messages.clear();
        EXPECT_FALSE(doc.OnOpenDocument(path.string())) << c.what;
        ASSERT_FALSE(m_messages.empty()) << c.what;
        EXPECT_EQ(m_messages.back(), "没有找到工程所需的原始观测文件，请检查！") << c.what;
        ASSERT_GE(listener.lines.size(), 2u) << c.what;
        EXPECT_EQ(listener.lines[listener.lines.size() - 2].second, copy.string()) << c.what;
        EXPECT_EQ(listener.lines.back().second, "观测文件路径错误") << c.what;
        doc.SetListener(nullptr);
        doc.OnCloseDocument();
    }
}

// The ephemeris dialog: its rows start from the file's list, the files
// given are added, and its OK makes the rows the file's list.
class EphemerisChoice : public RecordingListener {
public:
    bool EditEphemerisFiles(CVestrelDoc&, CObsFile& file, bool&) override {
        CEphemerisEditor dialog(&file);
        for (const std::string& n : nav) dialog.Add(n);
        return dialog.Accept();
    }
    std::vector<std::string> nav;
};

// 0759's broadcast or precise orbit file, chosen under 星历管理, became a
// FIFO after the save: the project opens with its files and vector, without
// opening the FIFO, keeps the name and says why the file is not read.
TEST_F(ScenarioTest, ANavigationOrOrbitFileThatBecameAPipeIsNamedAndTheProjectOpens) {
    for (const size_t replaced : {0, 1}) {
        const fs::path folder = m_root / ("nav" + std::to_string(replaced));
        const std::vector<fs::path> chosen = doctest::CopyChosenNavigationFiles(folder);
        if (chosen.empty()) GTEST_SKIP() << "the SP3 file of the shared data is missing";
        const fs::path pipe = chosen[replaced];
        SCOPED_TRACE(pipe);
        const fs::path path = folder / "p.vtj";
        std::string obsPath;
        {
            CVestrelDoc doc;
            EphemerisChoice chooser;
            chooser.nav = {chosen[0].string(), chosen[1].string()};
            doc.SetListener(&chooser);
            NewProject(doc, path);
            RecordingProgress progress;
            Import(doc, {Pair("07590920.05o"), Pair("30400920.05o")}, progress);
            ASSERT_EQ(doc.GetVectorCount(), 1);
            obsPath = doc.GetObsFile(0)->GetFilePath();
            doc.EditEphemerisFiles(doc.GetObsFile(0));
            ASSERT_TRUE(doc.OnSaveDocument(path.string()));
            doc.SetListener(nullptr);
            doc.OnCloseDocument();
        }
        fs::remove(pipe);
        vtest::WatchedFifo fifo(pipe);

        CVestrelDoc doc;
        RecordingListener listener;
        doc.SetListener(&listener);
        EXPECT_TRUE(doc.OnOpenDocument(path.string()));
        EXPECT_FALSE(fifo.WasOpened());
        EXPECT_EQ(doc.GetObsFileCount(), 2);
        EXPECT_EQ(doc.GetVectorCount(), 1);
        const CObsFile* file = doc.FindObsFileByName(obsPath);
        ASSERT_NE(file, nullptr);
        const std::vector<std::string> kept = file->GetNavFileNames();
        EXPECT_EQ(std::count(kept.begin(), kept.end(), pipe.string()), 1) << "the name stays";
        const std::pair<int, std::string> said{2, kNavFileNotReadText + pipe.string() + " (不是普通文件（管道、设备或套接字）)"};
        EXPECT_EQ(std::count(listener.lines.begin(), listener.lines.end(), said), 1);
        doc.SetListener(nullptr);
        doc.OnCloseDocument();
    }
}

}  // namespace
