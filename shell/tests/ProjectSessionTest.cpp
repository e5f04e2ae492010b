/*
 * Checks how a project session creates, opens, saves and closes project files, and what it leaves
 * alone when one of these does not go through. The fixture puts two projects on disk in folders of
 * their own and leaves the first one open and unmodified. The tests then drive the session with
 * scripted answers in place of a user. After each step they compare the result with the session's
 * document and path, and with the project folder, which is read through a free function outside
 * the session.
 */
#include "shell/app/ProjectSession.h"

#include "controls/testing/WxTestEnvironment.h"
#include "document/ProjectLog.h"
#include "document/VestrelDoc.h"
#include "document/tests/DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using Answer = CProjectSession::SaveAnswer;
using Result = CProjectSession::OpenResult;

class ProjectSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = wxtest::MakeScratchFolder("vestrel-session");
        fs::create_directories(m_dir / "a");
        fs::create_directories(m_dir / "b");
        m_a = (m_dir / "a" / "first.vtj").string();
        m_b = (m_dir / "b" / "second.vtj").string();
        // A new project starts modified: it is given up for the next.
        const auto discard = [](const std::string&) { return Answer::Discard; };
        // Order matters: creating the second project gives up the first, and reopening the first
        // from disk gives the tests an unmodified document while second.vtj stays ready to be
        // opened.
        ASSERT_EQ(m_session.Create(m_a, discard), Result::Opened);
        ASSERT_EQ(m_session.Create(m_b, discard), Result::Opened);
        ASSERT_EQ(m_session.Open(m_a, discard), Result::Opened);
    }
    void TearDown() override {
        m_session.Close([](const std::string&) { return Answer::Discard; });
        // The folder setting does not belong to the session, so it is reset here rather than left
        // pointing into the scratch folder removed next.
        SetProjectFolder("");
        fs::remove_all(m_dir);
    }

    // Answers every question the same way and counts them.
    CProjectSession::AskSave Answering(Answer answer) {
        // The callback holds the fixture's pointer and adds to one counter, so the count runs on
        // over all the calls of a test.
        return [this, answer](const std::string&) {
            ++m_asked;
            return answer;
        };
    }

    fs::path m_dir;
    std::string m_a, m_b;
    CProjectSession m_session;
    int m_asked = 0;
};

TEST_F(ProjectSessionTest, OpeningNamesTheProjectItsFolderAndLog) {
    ASSERT_NE(m_session.Document(), nullptr);
    EXPECT_EQ(m_session.Document()->GetProjectName(), "first");
    EXPECT_EQ(GetProjectFolder(), (m_dir / "a").string() + "/");
    EXPECT_EQ(m_session.Document()->GetLogPath(), (m_dir / "a" / "first.log").string());
    EXPECT_FALSE(m_session.Document()->IsModified());
}

// The windows that show the project's objects close while the document
// still holds them, and only once the user has let the project go: a
// refused close keeps them.
TEST_F(ProjectSessionTest, TheWindowsCloseBeforeTheDocumentFreesItsObjects) {
    // This pointer is good only until a close succeeds; after that, the test looks only at what
    // the callback recorded.
    CVestrelDoc* first = m_session.Document();
    if (!doctest::FillWithPair(*first)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    first->SetModifiedFlag(true);
    int closed = 0;
    bool documentWhole = false;
    const auto closeWindows = [&] {
        ++closed;
        // Evaluated during the close, because once it returns the document is already null.
        documentWhole = m_session.Document() == first && first->GetVectorCount() == 1 && first->GetObsFileCount() == 2;
    };
    EXPECT_FALSE(m_session.Close(Answering(Answer::Cancel), closeWindows));
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(m_session.Close(Answering(Answer::Discard), closeWindows));
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(documentWhole);
    EXPECT_EQ(m_session.Document(), nullptr);
}

// A modified project is let go only when saved or given up: Cancel, or a
// save that fails, keeps it open and aborts the open.
TEST_F(ProjectSessionTest, CancelOrAFailedSaveKeepsTheModifiedProject) {
    CVestrelDoc* first = m_session.Document();
    first->SetModifiedFlag(true);
    EXPECT_EQ(m_session.Open(m_b, Answering(Answer::Cancel)), Result::Kept);
    EXPECT_EQ(m_session.Document(), first);
    EXPECT_TRUE(first->IsModified());

    // Its folder is gone: the save fails and the project stays.
    fs::remove_all(m_dir / "a");
    EXPECT_EQ(m_session.Open(m_b, Answering(Answer::Save)), Result::Kept);
    EXPECT_EQ(m_session.Document(), first);
    EXPECT_FALSE(m_session.Close(Answering(Answer::Save)));
    EXPECT_EQ(m_session.Document(), first);
    // One question for each refused attempt: Cancel on the open, Save on the open, Save on the
    // close.
    EXPECT_EQ(m_asked, 3);

    // Only folder "a" was removed, so second.vtj can still be opened.
    EXPECT_EQ(m_session.Open(m_b, Answering(Answer::Discard)), Result::Opened);
    EXPECT_EQ(m_session.Document()->GetProjectName(), "second");
}

TEST_F(ProjectSessionTest, SavingBeforeTheOpenWritesTheProject) {
    m_session.Document()->SetModifiedFlag(true);
    const auto before = fs::last_write_time(m_a);
    EXPECT_EQ(m_session.Open(m_b, Answering(Answer::Save)), Result::Opened);
    EXPECT_EQ(m_asked, 1);
    // Equal times are accepted, since both writes can fall within one step of the file system's
    // clock.
    EXPECT_GE(fs::last_write_time(m_a), before);
    // An unmodified project is not asked about.
    EXPECT_EQ(m_session.Open(m_a, Answering(Answer::Cancel)), Result::Opened);
    EXPECT_EQ(m_asked, 1);
}

TEST_F(ProjectSessionTest, AnUnreadableFileLeavesTheOpenProjectAsItWas) {
    CVestrelDoc* first = m_session.Document();
    const std::string damaged = (m_dir / "b" / "damaged.vtj").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // open.
    std::ofstream(damaged) << "not a project";
    for (const std::string& path : {damaged, (m_dir / "b" / "absent.vtj").string()}) {
        EXPECT_EQ(m_session.Open(path, Answering(Answer::Discard)), Result::Unreadable) << path;
        // The same pointer shows that the document was neither replaced nor loaded anew.
        EXPECT_EQ(m_session.Document(), first);
        EXPECT_EQ(m_session.Path(), m_a);
        EXPECT_EQ(GetProjectFolder(), (m_dir / "a").string() + "/");
    }
}

TEST_F(ProjectSessionTest, SaveAsMovesTheProjectToItsNewPath) {
    const std::string moved = (m_dir / "b" / "moved.vtj").string();
    // Name, log and folder all follow the new path: b/moved.vtj gives "moved", b/moved.log and
    // "b/".
    ASSERT_TRUE(m_session.SaveAs(moved));
    EXPECT_EQ(m_session.Path(), moved);
    EXPECT_EQ(m_session.Document()->GetProjectName(), "moved");
    EXPECT_EQ(m_session.Document()->GetLogPath(), (m_dir / "b" / "moved.log").string());
    EXPECT_EQ(GetProjectFolder(), (m_dir / "b").string() + "/");
    // The folder "absent" was never created, so this save fails and the session must keep the last
    // good path.
    EXPECT_FALSE(m_session.SaveAs((m_dir / "absent" / "x.vtj").string()));
    EXPECT_EQ(m_session.Path(), moved);
}

}  // namespace
