// Opening a project whose observation file is no longer a readable file
// where the project says: the open fails with the path and the message,
// and it never waits on something that is not a regular file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "document/VestrelDoc.h"
#include "document/tests/ScenarioFixture.h"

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

}  // namespace
