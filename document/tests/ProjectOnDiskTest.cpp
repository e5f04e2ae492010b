// A project opens wherever it can be read: in a folder that cannot be
// written the save that comes with its template fails, and the output pane
// says so once, without a message box. And an edit of what the file holds
// (an observation file's navigation list) marks the project changed.
#include "document/tests/ScenarioFixture.h"

#include "obsio/ObsFile.h"
#include "platform/testing/ReadOnlyFolder.h"

namespace {

namespace fs = std::filesystem;
using doctest::RecordingListener;
using doctest::RecordingProgress;

class ProjectOnDisk : public doctest::ScenarioTest {
protected:
    // The GEONET pair imported into a project of the GEONET template, saved.
    fs::path SavedPairProject() {
        const fs::path path = m_project / "pair.vtj";
        CVestrelDoc doc;
        NewProject(doc, path);
        RecordingProgress progress;
        Import(doc, {Pair("07590920.05o"), Pair("30400920.05o")}, progress);
        EXPECT_TRUE(doc.OnSaveDocument(path.string()));
        doc.OnCloseDocument();
        return path;
    }
};

TEST_F(ProjectOnDisk, TheProjectOpensAndTheOutputPaneSaysOnceThatItCannotBeSavedThere) {
    const fs::path path = SavedPairProject();
    const std::string before = ReadFile(path);
    vtest::ReadOnlyFolder readOnly(m_project);
    if (!readOnly.Holds()) GTEST_SKIP() << "no read-only folder here: " << readOnly.WhyNot();
    m_messages.clear();
    RecordingListener listener;
    CVestrelDoc doc;
    doc.SetListener(&listener);
    doc.SetLibraries(m_templates.get(), m_datums.get(), nullptr);
    ASSERT_TRUE(doc.OnOpenDocument(path.string()));
    ASSERT_TRUE(doc.ApplyOwnTemplateOnOpen(*m_templates, *m_datums));
    EXPECT_EQ(doc.GetObsFileCount(), 2);
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    int told = 0;
    for (const auto& [kind, text] : listener.lines)
        if (text.find("不能在此保存") != std::string::npos) {
            ++told;
            EXPECT_EQ(kind, 1);
            EXPECT_NE(text.find(path.string()), std::string::npos) << text;
            EXPECT_NE(text.find("项目另存"), std::string::npos) << text;
        }
    EXPECT_EQ(told, 1);
    EXPECT_EQ(ReadFile(path), before);
    doc.SetListener(nullptr);
    doc.OnCloseDocument();
}

// The navigation files chosen for one file alone are saved with it.
class OneFileNavigationListener : public RecordingListener {
public:
    bool EditEphemerisFiles(CVestrelDoc&, CObsFile& file, bool& applyToAll) override {
        file.AddNavigationFile(doctest::PairFile("30400920.05n").string());
        applyToAll = false;
        return true;
    }
};

TEST_F(ProjectOnDisk, ANavigationListEditedForOneFileMarksTheProject) {
    const fs::path path = SavedPairProject();
    OneFileNavigationListener listener;
    CVestrelDoc doc;
    doc.SetListener(&listener);
    doc.SetLibraries(m_templates.get(), m_datums.get(), nullptr);
    ASSERT_TRUE(doc.OnOpenDocument(path.string()));
    doc.SetModifiedFlag(false);
    doc.EditEphemerisFiles(doc.GetObsFile(0));
    EXPECT_TRUE(doc.IsModified());
    doc.SetListener(nullptr);
    doc.OnCloseDocument();
}

}  // namespace
