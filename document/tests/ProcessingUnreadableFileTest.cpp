// Processing a line whose observation file was moved away or replaced
// while its project is open names that file and why, and says nothing
// more of that line (not the epoch count or span the run fell short of);
// static vectors and kinematic baselines alike.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "document/tests/ScenarioFixture.h"
#include "model/Vector.h"
#include "obsio/ObsFile.h"

namespace {

namespace fs = std::filesystem;
using doctest::RecordingListener;
using doctest::RecordingProgress;
using doctest::ScenarioTest;

TEST_F(ScenarioTest, ProcessingNamesAnObservationFileMovedOrReplacedSinceTheImport) {
    struct Case {
        const char* what;
        void (*replace)(const fs::path&);
        const char* why;
    };
    const Case cases[] = {
        {"moved away", [](const fs::path& p) { fs::rename(p, p.parent_path() / "elsewhere.05o"); }, "文件不存在"},
        {"overwritten with garbage", [](const fs::path& p) { WriteFile(p, std::string(5000, 'x') + "\n"); },
         "读不出观测历元, 文件已改变或损坏"},
        {"replaced by a folder",
         [](const fs::path& p) {
             fs::remove(p);
             fs::create_directory(p);
         },
         "是文件夹，不是普通文件"},
        // Its open would wait for a writer for ever.
        {"replaced by a FIFO",
         [](const fs::path& p) {
             fs::remove(p);
             ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
         },
         "不是普通文件（管道、设备或套接字）"},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (const bool kinematic : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (kinematic ? ", kinematic" : ", static"));
            const fs::path data = m_root / ("data" + std::to_string(n++));
            for (const char* name : {"07590920.05o", "07590920.05n", "30400920.05o", "30400920.05n"})
                WriteFile(data / name, ReadFile(Pair(name)));
            const fs::path gone = data / "30400920.05o";

            CVestrelDoc doc;
            RecordingListener listener;
            doc.SetListener(&listener);
            NewProject(doc, data / "p.vtj");
            doc.GetBlProcessConfig()->minDurationMin = 1;
            RecordingProgress progress;
            Import(doc, {(data / "07590920.05o").string()}, progress);
            doc.SetImportFiles({gone.string()});
            doc.StartImport(kImportRinex, kinematic, &progress);
            ASSERT_TRUE(doc.WaitForImport());
            ASSERT_EQ(kinematic ? doc.GetBaselineCount() : doc.GetVectorCount(), 1);

            c.replace(gone);
            listener.lines.clear();
            if (kinematic)
                doc.OnProcessKinematic();
            else
                doc.OnProcessStatic();
            const std::string said = "观测文件无法读取: " + gone.string() + " (" + c.why + ")";
            const auto saidAt = std::find(listener.lines.begin(), listener.lines.end(), std::pair(0, said));
            EXPECT_NE(saidAt, listener.lines.end()) << said;
            // The file is the run's last word: the epochs it lost say
            // nothing of the count or the span.
            ASSERT_NE(saidAt + 1, listener.lines.end());
            EXPECT_EQ(saidAt[1], std::pair(0, std::string("所有基线已经被处理！其中 1 条基线被拒绝解算")));
            doc.SetListener(nullptr);
            doc.OnCloseDocument();
        }
    }
}

}  // namespace
