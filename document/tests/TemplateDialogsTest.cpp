/*
 * Exercises the logic behind the template dialogs without any windows: page values are set on an
 * editor, and the results are read back from the editor, the template store, the manager or a
 * project. A template travels from the editor's values through Apply into the store, the manager
 * is then told about it, and a document can finally take it over. Each test starts with an empty
 * store and a datum library of two systems. Message boxes go to a handler that records their text,
 * so refusals can be compared word for word. The time system is shared state outside the fixture,
 * so it is saved before each test and restored after it.
 */
#include "document/TemplateEditing.h"

#include <gtest/gtest.h>

#include <deque>

#include "LibraryTestSupport.h"
#include "TimeSystemSupport.h"
#include "core/TorvinDatum.h"
#include "document/DatumLib.h"
#include "document/ProjectTemplate.h"
#include "document/VestrelDoc.h"
#include "processing/Geodetic.h"
#include "model/VestrelConfig.h"

namespace {

// The store and datum library of one test; message boxes are recorded and
// questions answered from a queue (OK when it is empty).
class TemplateDialogs : public LibraryFolderTest {
protected:
    // The base class goes first because the store and the library are both built from its folders.
    void SetUp() override {
        LibraryFolderTest::SetUp();
        // Taken before any test can apply a template to a document, since that changes the time
        // system for the whole process.
        m_saved = doctest::CurrentTimeState();
        // Each box is recorded before it is answered. A box that does not ask OK or Cancel returns
        // OK without using up a queued answer, so a test queues answers for its questions alone,
        // in the order they are asked.
        platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            m_messages.push_back(r.text);
            if (!r.askOkCancel || m_answers.empty()) return platform::kMessageBoxOk;
            const bool ok = m_answers.front();
            m_answers.pop_front();
            return ok ? platform::kMessageBoxOk : platform::kMessageBoxCancel;
        });
        m_store = std::make_unique<CProjectTemplate>(m_folders);
        m_datums = std::make_unique<CDatumLib>(m_folders);
        for (const char* name : {"CGCS2000 114E", "北京54 117E"}) {
            TORVIN_DATUM datum;
            datum.name = name;
            // Takes the three digits before the final letter, counted in bytes from the end, so
            // the multi-byte characters at the front of a name do not matter: both names are 13
            // bytes in UTF-8, and offset 9 gives "114" and "117".
            datum.centralMeridianText = std::string(name).substr(std::string(name).size() - 4, 3);
            datum.projectionType = 0;
            // Stored with its folder, while the editor page is expected to show the file name
            // alone.
            datum.geoidModel = "geoid/egm96.ggf";
            m_datums->AddAndSave(datum);
        }
    }
    void TearDown() override {
        // Both objects go before the base class tears down the folders they were built on.
        m_store.reset();
        m_datums.reset();
        doctest::RestoreTimeState(m_saved);
        LibraryFolderTest::TearDown();
    }

    // Stores a template whose numbers differ from the page defaults, so a value read back cannot
    // be a default by accident. The store's units are not the page's: zone 575 is 5:45 in
    // hundredths of an hour, and 15000 is the sampling interval in milliseconds, shown as 15
    // seconds. A failed assertion here leaves this helper but not the calling test.
    void AddSample(const std::string& name) {
        ASSERT_TRUE(m_store->Add(name, "V30 RTK", "北京54 117E", 2, 575, 17, 15000, 20, 30, 8, 7, 6.0, 1.5, 1, 0));
    }

    std::unique_ptr<CProjectTemplate> m_store;
    std::unique_ptr<CDatumLib> m_datums;
    std::deque<bool> m_answers;
    doctest::TimeState m_saved;
};

// The datum passed to SetCurrent carries a name and nothing else, so the meridian and geoid
// expected below have to come from the library's own record of that name.
TEST_F(TemplateDialogs, NewTemplateStartsFromThePageDefaults) {
    TORVIN_DATUM current;
    current.name = "北京54 117E";
    ASSERT_TRUE(m_datums->SetCurrent(current));
    CTemplateEditor editor(true, "", *m_store, m_datums.get(), "8:00");
    const TemplatePageValues& v = editor.Values();
    EXPECT_EQ(v.name, "");
    EXPECT_EQ(v.device, " ");
    EXPECT_EQ(v.surveyor, "未知");
    EXPECT_EQ(v.processor, "未知");
    EXPECT_EQ(v.verticalDatum, "None");
    // The library's current coordinate system is shown.
    EXPECT_EQ(v.datumName, "北京54 117E");
    EXPECT_EQ(v.centralMeridian, "117");
    EXPECT_EQ(v.geoid, "egm96.ggf");
    EXPECT_TRUE(editor.HasShownDatum());
    EXPECT_EQ(v.timeSystem, 0);
    // The zone list is off for time system 0 and on for system 2, as the next test shows. The zone
    // text still holds what the constructor was given.
    EXPECT_FALSE(editor.ZoneListEnabled());
    EXPECT_EQ(v.zoneText, "8:00");
    EXPECT_EQ(v.leapSeconds, 18);
    EXPECT_EQ(v.timeFormat, 0);
    EXPECT_EQ(v.angleFormat, 0);
    EXPECT_DOUBLE_EQ(v.samplingSeconds, 5.0);
    EXPECT_EQ(v.minDurationMin, 5);
    EXPECT_DOUBLE_EQ(v.maxDistanceKm, 100.0);
    EXPECT_EQ(v.stationDistanceM, 5);
    EXPECT_EQ(v.grade, 14);
    EXPECT_DOUBLE_EQ(v.fixedErrorMm, 5.0);
    EXPECT_DOUBLE_EQ(v.scaleErrorPpm, 3.0);
}

// The constructor again receives "8:00", but the stored zone wins: 575 hundredths are 5 hours and
// 0.75 of an hour, hence "5:45".
TEST_F(TemplateDialogs, ChangingModeShowsTheStoredTemplate) {
    AddSample("静态控制");
    CTemplateEditor editor(false, "静态控制", *m_store, m_datums.get(), "8:00");
    const TemplatePageValues& v = editor.Values();
    EXPECT_EQ(v.device, "V30 RTK");
    EXPECT_EQ(v.datumName, "北京54 117E");
    EXPECT_EQ(v.timeSystem, 2);
    EXPECT_TRUE(editor.ZoneListEnabled());
    EXPECT_EQ(v.zoneText, "5:45");
    EXPECT_EQ(v.leapSeconds, 17);
    EXPECT_DOUBLE_EQ(v.samplingSeconds, 15.0);
    EXPECT_EQ(v.minDurationMin, 20);
    EXPECT_DOUBLE_EQ(v.maxDistanceKm, 30.0);
    EXPECT_EQ(v.stationDistanceM, 8);
    EXPECT_EQ(v.grade, 7);
    EXPECT_DOUBLE_EQ(v.fixedErrorMm, 6.0);
    EXPECT_EQ(v.timeFormat, 1);
}

TEST_F(TemplateDialogs, ZoneListAndZoneValues) {
    const std::vector<std::string> zones = TemplateZoneTexts();
    ASSERT_EQ(zones.size(), 49u);
    EXPECT_EQ(zones.front(), "-11:00");
    EXPECT_EQ(zones.back(), "12:30");
    const auto five = std::find(zones.begin(), zones.end(), "5:30");
    // Stops the test before the iterator is dereferenced. The neighbour check that follows proves
    // that the list has quarter-hour zones as well as half-hour ones.
    ASSERT_NE(five, zones.end());
    EXPECT_EQ(*(five + 1), "5:45");
    const struct {
        const char* text;
        int stored;
    } cases[] = {{"5:45", 575}, {"-3:30", -350}, {"8:00", 800}, {"-11:00", -1100}, {"5:30", 550}, {"0:00", 0}};
    // Minutes become hundredths of an hour, so 5:45 is 500 + 75 = 575. The sign covers the hours
    // and minutes together: -3:30 is -(300 + 50) = -350, not -300 + 50 = -250.
    for (const auto& c : cases) EXPECT_EQ(ZoneTextToHundredths(c.text), c.stored) << c.text;
}

TEST_F(TemplateDialogs, BasePageRefusalsKeepTheSheetOpen) {
    AddSample("静态控制");
    const struct {
        bool creating;
        const char* name;
        const char* message;  // "" when accepted
    } cases[] = {
        {true, "", "请输入模板名称"},
        {true, "   ", ""},  // blanks are a name the store keeps
        {true, "静态控制", "模板名称“静态控制”已经存在，请重新输入！"},
        {true, "动态", ""},
        {false, "静态控制", ""},  // changing keeps its own name
    };
    for (const auto& c : cases) {
        // The constructor gets a name only when changing, because that is the template to load.
        // The typed name is set afterwards, as the user would type it, and an empty result from
        // the check means accepted.
        CTemplateEditor editor(c.creating, c.creating ? "" : c.name, *m_store, m_datums.get(), "8:00");
        editor.Values().name = c.name;
        EXPECT_EQ(editor.CheckBasePage(), c.message) << c.name;
    }
    // Emptied so that the count of one below belongs to Apply alone.
    m_messages.clear();
    CTemplateEditor editor(true, "", *m_store, m_datums.get(), "8:00");
    editor.Values().name = "静态控制";
    EXPECT_FALSE(editor.Apply());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "模板名称“静态控制”已经存在，请重新输入！");
    // The sample is still the single entry: a refused Apply adds nothing.
    EXPECT_EQ(m_store->GetCount(), 1);
}

// The page took 64 characters where the store keeps 63 bytes: a long name was
// stored cut while the dialog went on with the whole one, so the manager's
// list and every later look-up named a template that does not exist.
TEST_F(TemplateDialogs, NamesAreLimitedTo63BytesOnACharacterBoundary) {
    const struct {
        std::string typed;
        std::string kept;
    } cases[] = {
        {std::string(64, 'a'), std::string(63, 'a')},
        {std::string(63, 'a'), std::string(63, 'a')},
        // 22 Chinese characters are 66 bytes: 21 whole ones fit.
        {[] { std::string s; for (int i = 0; i < 22; ++i) s += "测"; return s; }(),
         [] { std::string s; for (int i = 0; i < 21; ++i) s += "测"; return s; }()},
        // 62 bytes and a 3-byte character: the character goes whole.
        {std::string(62, 'b') + "站", std::string(62, 'b')},
        {"短名", "短名"},
    };
    // The limit counts bytes but cuts between characters. With 62 letters and a 3-byte character
    // the text has 65 bytes; keeping 63 would split the character, so 62 remain.
    for (const auto& c : cases) EXPECT_EQ(LimitTemplateText(c.typed), c.kept) << c.typed;

    std::string longName;
    for (int i = 0; i < 22; ++i) longName += "测";
    CTemplateManager manager("", nullptr, *m_store, m_datums.get());
    CTemplateEditor editor = manager.MakeNewEditor();
    editor.Values().name = longName;
    ASSERT_TRUE(editor.Apply());
    // Apply writes the store, and Created then makes the manager take over the new template, so
    // this call has to follow a successful Apply.
    manager.Created(editor);
    // What the manager now names is what the store holds.
    EXPECT_EQ(manager.GetTemplateName(), LimitTemplateText(longName));
    EXPECT_TRUE(m_store->Exists(manager.GetTemplateName()));
    EXPECT_EQ(manager.SelectedRow(), 0);
    // The same long name again is refused as existing, not added twice.
    CTemplateEditor again = manager.MakeNewEditor();
    // 23 characters are 69 bytes, and the cut leaves the same first 21 as before. The duplicate
    // check therefore has to compare the shortened name, or this one would pass as new.
    again.Values().name = longName + "又";
    EXPECT_FALSE(again.Apply());
    EXPECT_EQ(m_store->GetCount(), 1);
}

// Sets nearly every page value away from its default and reads the record back in the store's
// units: 0.2 seconds becomes 200 milliseconds, and zone "-3:30" becomes -350.
TEST_F(TemplateDialogs, NewWritesEveryPageIntoTheStore) {
    CTemplateManager manager("", nullptr, *m_store, m_datums.get());
    EXPECT_TRUE(manager.Names().empty());
    CTemplateEditor editor = manager.MakeNewEditor();
    TemplatePageValues& v = editor.Values();
    v.name = "测区A";
    v.device = "GNSS V60";
    v.surveyor = "张三";  // kept by no template
    v.datumName = "CGCS2000 114E";
    v.timeSystem = 2;
    v.zoneText = "-3:30";
    v.leapSeconds = 18;
    v.timeFormat = 2;
    v.samplingSeconds = 0.2;
    v.minDurationMin = 30;
    v.maxDistanceKm = 25.9;
    v.stationDistanceM = 3;
    v.grade = 8;
    v.fixedErrorMm = 4.5;
    v.scaleErrorPpm = 2.0;
    ASSERT_TRUE(editor.Apply());
    manager.Created(editor);
    EXPECT_TRUE(manager.IsChanged());
    // The getters below describe the selected template, so the selection has to succeed first.
    ASSERT_TRUE(m_store->Select("测区A"));
    EXPECT_EQ(m_store->GetDevice(), "GNSS V60");
    EXPECT_EQ(m_store->GetDatumName(), "CGCS2000 114E");
    EXPECT_EQ(m_store->GetTimeSystem(), 2);
    EXPECT_EQ(m_store->GetTimeZone(), -350);
    EXPECT_EQ(m_store->GetSamplingInterval(), 200);
    EXPECT_EQ(m_store->GetMinDuration(), 30);
    EXPECT_EQ(m_store->GetMaxDistance(), 25);  // cut to whole kilometres
    EXPECT_EQ(m_store->GetStationDistance(), 3);
    EXPECT_EQ(m_store->GetGrade(), 8);
    EXPECT_DOUBLE_EQ(m_store->GetFixedError(), 4.5);
    EXPECT_DOUBLE_EQ(m_store->GetScaleError(), 2.0);
    EXPECT_EQ(m_store->GetTimeFormat(), 2);
    // Never set on the page above, so this is the default passing through to the store.
    EXPECT_EQ(m_store->GetAngleFormat(), 0);
}

TEST_F(TemplateDialogs, ChangeAndCancelAndDelete) {
    AddSample("静态控制");
    AddSample("动态");
    CVestrelConfig project;
    project.SetTemplateName("静态控制");
    CTemplateManager manager("动态", &project, *m_store, m_datums.get());
    // The name given to the constructor decides the selection, not the project's template: "动态"
    // was added second, so it is row 1.
    EXPECT_EQ(manager.SelectedRow(), 1);

    // Change: OK rewrites the template.
    CTemplateEditor editor = manager.MakeChangeEditor();
    EXPECT_FALSE(editor.IsCreating());
    editor.Values().leapSeconds = 19;
    ASSERT_TRUE(editor.Apply());
    manager.Changed(editor, true);
    ASSERT_TRUE(m_store->Select("动态"));
    EXPECT_EQ(m_store->GetLeapSeconds(), 19);
    EXPECT_EQ(m_store->GetCount(), 2);

    // Cancel leaves the store as it was.
    CTemplateEditor cancelled = manager.MakeChangeEditor();
    // Edits live in the editor's own values until Apply. Without that call the store keeps the 19
    // written before.
    cancelled.Values().leapSeconds = 11;
    ASSERT_TRUE(m_store->Select("动态"));
    EXPECT_EQ(m_store->GetLeapSeconds(), 19);

    // Deleting: the project's template, the question declined, then done.
    m_messages.clear();
    // The project's template is refused outright, without a question, so no answer is queued for
    // it.
    manager.Choose("静态控制");
    EXPECT_FALSE(manager.Delete());
    manager.Choose("动态");
    // One refusal is queued for the first attempt. The second attempt finds the queue empty and
    // gets OK, so the same call now deletes.
    m_answers = {false};
    EXPECT_FALSE(manager.Delete());
    EXPECT_TRUE(m_store->Exists("动态"));
    EXPECT_TRUE(manager.Delete());
    EXPECT_FALSE(m_store->Exists("动态"));
    EXPECT_EQ(manager.GetTemplateName(), "静态控制");  // the project's again
    // The last one stays.
    CTemplateManager alone("静态控制", nullptr, *m_store, m_datums.get());
    EXPECT_FALSE(alone.Delete());
    manager.Choose("");
    EXPECT_FALSE(manager.Delete());
    const std::vector<std::string> expected = {
        "当前项目正在使用的模板，禁止删除！", "可能会有项目使用该模板，确实要删除吗？",
        "可能会有项目使用该模板，确实要删除吗？", "最后一个模板，禁止删除！", "请选择一个项目模板"};
    // Five calls to Delete leave five texts, in call order: project's template, question declined,
    // question accepted, last template, nothing chosen.
    EXPECT_EQ(m_messages, expected);
}

TEST_F(TemplateDialogs, DatumEditResetsATemplateWhoseSystemWentAway) {
    AddSample("静态控制");
    CTemplateEditor editor(false, "静态控制", *m_store, m_datums.get(), "8:00");
    EXPECT_EQ(editor.Values().datumName, "北京54 117E");
    // The manager deletes the template's system and ends with Cancel.
    editor.EditDatum([this](const std::string& name, std::string&) {
        EXPECT_EQ(name, "北京54 117E");
        m_datums->RemoveAll();
        TORVIN_DATUM only;
        only.name = "WGS84 UTM";
        m_datums->AddAndSave(only);
        m_messages.clear();  // the library's own notes on the way
        return false;
    });
    ASSERT_EQ(m_messages.size(), 1u) << m_messages[0];
    EXPECT_EQ(m_messages[0], "项目模板使用的坐标系“北京54 117E”已经被删除，重新设置为坐标系“WGS84 UTM”，请确认参数！");
    EXPECT_EQ(editor.Values().datumName, "WGS84 UTM");
    // The replacement reaches the store at once, although Apply was not called on this editor.
    ASSERT_TRUE(m_store->Select("静态控制"));
    EXPECT_EQ(m_store->GetDatumName(), "WGS84 UTM");
    // A manager's OK shows its record.
    CTemplateEditor fresh(true, "", *m_store, m_datums.get(), "8:00");
    fresh.EditDatum([](const std::string&, std::string& chosen) {
        chosen = "WGS84 UTM";
        return true;
    });
    EXPECT_EQ(fresh.Values().datumName, "WGS84 UTM");
    // The new system was saved without a geoid model, which the page shows as "None".
    EXPECT_EQ(fresh.Values().geoid, "None");
}

TEST_F(TemplateDialogs, NetworkPageReferenceRows) {
    const struct {
        int grade;
        int shown;
        bool editable;
        const char* first;
        const char* third;
    } cases[] = {
        {0, 3, false, "固定误差(mm):", "相邻点间平均距离(km):"},
        {7, 3, true, "相邻点基线水平中误差(mm):", "相邻点间平均距离(km):"},
        {14, 4, false, "固定误差(mm):", "相邻点间平均距离(km):"},
        {30, 4, false, "固定误差(mm):", "基线方位中误差(\"):"},
        {38, 5, false, "固定误差(mm):", "基线方位中误差(\"):"},
    };
    // The labels sit in fixed slots and unused ones are empty, so counting the filled ones gives
    // the rows shown. Among these grades, only 7 lets the user edit the errors.
    for (const auto& c : cases) {
        const GradeReference ref = ReferenceOfGrade(c.grade);
        int shown = 0;
        for (const std::string& label : ref.labels) shown += label.empty() ? 0 : 1;
        EXPECT_EQ(shown, c.shown) << c.grade;
        EXPECT_EQ(ref.errorsEditable, c.editable) << c.grade;
        EXPECT_EQ(ref.labels[0], c.first) << c.grade;
        EXPECT_EQ(ref.labels[2], c.third) << c.grade;
    }
    EXPECT_EQ(ReferenceOfGrade(38).labels[3], "约束点间边长相对中误差(1/*):");
    CTemplateEditor editor(true, "", *m_store, m_datums.get(), "8:00");
    editor.Values().fixedErrorMm = 1;
    editor.Values().scaleErrorPpm = 1;
    // Brings both errors back to the values a new template starts with, 5 and 3.
    editor.ResetErrors();
    EXPECT_DOUBLE_EQ(editor.Values().fixedErrorMm, 5.0);
    EXPECT_DOUBLE_EQ(editor.Values().scaleErrorPpm, 3.0);
}

// Each block opens a new dialog on the same project. Accept records the outcome in the dialog and
// does not switch the project, so the third dialog still finds "静态控制" as the project's template.
TEST_F(TemplateDialogs, ProjectPropertiesReportWhatChanged) {
    AddSample("静态控制");
    AddSample("动态");
    CVestrelConfig project;
    project.SetProjectName("p1");
    project.SetTemplateName("静态控制");
    {
        CProjectProperties dialog(project, *m_store);
        EXPECT_EQ(dialog.ProjectName(), "p1");
        EXPECT_EQ(dialog.SelectedRow(), 0);
        dialog.Accept();  // OK without a choice
        EXPECT_FALSE(dialog.IsTemplateChanged());
        EXPECT_FALSE(dialog.IsTemplateEdited());
    }
    {
        CProjectProperties dialog(project, *m_store);
        dialog.Choose("动态");
        dialog.Accept();
        EXPECT_TRUE(dialog.IsTemplateChanged());
        EXPECT_EQ(dialog.GetSelectedTemplate(), "动态");
    }
    {
        // The manager edited templates: the project's own is chosen again.
        CProjectProperties dialog(project, *m_store);
        dialog.Choose("动态");
        // Comes after the choice on purpose: reporting edited templates discards "动态", so the
        // outcome is edited but not changed.
        dialog.TemplatesEdited(true);
        dialog.Accept();
        EXPECT_TRUE(dialog.IsTemplateEdited());
        EXPECT_FALSE(dialog.IsTemplateChanged());
        EXPECT_EQ(dialog.GetSelectedTemplate(), "静态控制");
    }
}

// A template made in the manager and then used for a new project gives the
// project its coordinate system, time system and display forms; the
// project properties dialog switches the project to another template.
TEST_F(TemplateDialogs, TemplateRoundTripIntoANewProject) {
    CTemplateManager manager("", nullptr, *m_store, m_datums.get());
    CTemplateEditor editor = manager.MakeNewEditor();
    TemplatePageValues& v = editor.Values();
    v.name = "往返";
    v.datumName = "北京54 117E";
    v.timeSystem = doctest::kUtc;
    v.leapSeconds = 17;
    v.timeFormat = 1;
    ASSERT_TRUE(editor.Apply());
    manager.Created(editor);

    // The folder has to exist before the document opens a new project in it.
    std::filesystem::create_directories(m_root / "project");
    CVestrelDoc doc;
    doc.SetLibraries(m_store.get(), m_datums.get(), nullptr);
    ASSERT_TRUE(doc.OnOpenDocument((m_root / "project" / "p.vtj").string(), true));
    doc.SetModifiedFlag(false);
    ASSERT_TRUE(doc.ApplyProjectTemplate(manager.GetTemplateName(), *m_store, *m_datums));
    EXPECT_EQ(doc.GetConfig()->GetTemplateName(), "往返");
    EXPECT_EQ(doc.GetGeodetic()->GetDatum().name.Str(), "北京54 117E");
    // The document sets the time system for the whole process, so it is read from there and not
    // from the document.
    const doctest::TimeState time = doctest::CurrentTimeState();
    EXPECT_EQ(time.mode, doctest::kUtc);
    EXPECT_EQ(time.leapSeconds, 17);
    EXPECT_EQ(time.timeForm, 1);

    // Another template chosen in the project properties.
    ASSERT_TRUE(m_store->Add("第二", " ", "CGCS2000 114E", 0, 800, 18, 5000, 5, 100, 5, 14, 5, 3, 2, 0));
    CProjectProperties properties(*doc.GetConfig(), *m_store);
    properties.Choose("第二");
    properties.Accept();
    doc.SetModifiedFlag(false);
    // The dialog only reports. This call makes the switch, using the dialog's two flags and the
    // chosen name.
    doc.ApplyProjectProperties(properties.IsTemplateChanged(), properties.GetSelectedTemplate(),
                               properties.IsTemplateEdited());
    EXPECT_EQ(doc.GetConfig()->GetTemplateName(), "第二");
    EXPECT_EQ(doc.GetGeodetic()->GetDatum().name.Str(), "CGCS2000 114E");
    EXPECT_EQ(doctest::CurrentTimeState().timeForm, 2);
    // The change marked the project modified and saved it.
    EXPECT_TRUE(std::filesystem::exists(m_root / "project" / "p.vtj"));
    // Cancel (nothing changed, nothing edited) leaves the project alone.
    doc.SetModifiedFlag(false);
    // The name differs from the project's current template, yet with both flags false it must be
    // ignored and the document must stay unmodified.
    doc.ApplyProjectProperties(false, "往返", false);
    EXPECT_EQ(doc.GetConfig()->GetTemplateName(), "第二");
    EXPECT_FALSE(doc.IsModified());
}

}  // namespace
