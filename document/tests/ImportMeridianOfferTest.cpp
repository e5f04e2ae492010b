// The offer made when imported data lie far from the project's central
// meridian: it proposes the data's own 3-degree zone and changes the
// project only, never the library's coordinate system new projects start from.
#include "document/tests/ScenarioFixture.h"

#include "core/Angle.h"
#include "model/Station.h"
#include "processing/Geodetic.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using doctest::RecordingProgress;

class ImportMeridianOffer : public doctest::ScenarioTest {
protected:
    // A project on a coordinate system around 120E, the GEONET pair (139.6E)
    // imported into it, the offer answered; returns the offer's text.
    std::string ImportAndAnswer(CVestrelDoc& doc, bool accept) {
        AddTemplateOnMeridian("CN", "WGS-84 120E", "120:00:00.00000E");
        doc.SetLibraries(m_templates.get(), m_datums.get(), nullptr);
        EXPECT_TRUE(doc.OnOpenDocument((m_project / "p.vtj").string(), true));
        EXPECT_TRUE(doc.ApplyProjectTemplate("CN", *m_templates, *m_datums));
        std::string offer;
        const auto previous = platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& r) {
            if (r.text.find("中央子午线") != std::string::npos) offer = r.text;
            return accept || !r.askOkCancel ? platform::kMessageBoxOk : platform::kMessageBoxCancel;
        });
        RecordingProgress progress;
        Import(doc, {Pair("07590920.05o"), Pair("30400920.05o")}, progress);
        platform::SetMessageBoxHandler(previous);
        return offer;
    }

    // A template on a transverse Mercator system of WGS-84 with that meridian.
    void AddTemplateOnMeridian(const char* templateName, const char* systemName, const char* meridian) {
        TORVIN_DATUM datum;
        datum.name = systemName;
        datum.centralMeridianText = meridian;
        datum.scale = 1.0;
        datum.falseEasting = 500000.0;
        m_datums->AddAndSave(datum);
        EXPECT_TRUE(m_templates->Add(templateName, "Trimble", systemName, doctest::kGps, 900, 14, 30000, 10, 100, 5, 0,
                                     5.0, 1.0, 0, 0));
    }

    // 141E, the meridian of the pair's 3-degree zone, as the project writes it.
    static std::string ZoneText() {
        LONGITUDE zone;
        zone.SetValue(141.0 * M_PI / 180.0);
        return zone.Format(5);
    }

    std::string LibraryMeridian() {
        TORVIN_DATUM query, found;
        query.name = "WGS-84 120E";
        EXPECT_TRUE(m_datums->GetDatum(query, found));
        return found.centralMeridianText.Str();
    }
};

TEST_F(ImportMeridianOffer, AcceptedTheProjectTakesTheDatasZone) {
    CVestrelDoc doc;
    const std::string offer = ImportAndAnswer(doc, true);
    EXPECT_NE(offer.find("120:00:00"), std::string::npos) << offer;
    EXPECT_NE(offer.find(ZoneText()), std::string::npos) << offer;
    EXPECT_EQ(doc.GetGeodetic()->GetDatum().centralMeridianText.Str(), ZoneText());
    EXPECT_NEAR(doc.GetGeodetic()->GetCentralMeridian(), 141.0 * M_PI / 180.0, 1e-9);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(LibraryMeridian(), "120:00:00.00000E") << "new projects start from the library as it was";
    doc.OnCloseDocument();
}

// The project is saved and opened again the way the program opens a
// project (its template applied once more): the accepted zone stays, and so
// do the grid coordinates of its stations.
TEST_F(ImportMeridianOffer, TheAcceptedZoneSurvivesSavingAndOpeningAgain) {
    const std::string path = (m_project / "p.vtj").string();
    double north = 0.0;
    {
        CVestrelDoc doc;
        ImportAndAnswer(doc, true);
        ASSERT_GT(doc.GetStationCount(), 0);
        double B, L, h, E, H;
        doc.GetStation(0)->ComputeGridCoordinates(doc.GetProjectGeodesy(), B, L, h, north, E, H);
        ASSERT_TRUE(doc.OnSaveDocument(path));
        doc.OnCloseDocument();
    }
    CVestrelDoc reopened;
    reopened.SetLibraries(m_templates.get(), m_datums.get(), nullptr);
    ASSERT_TRUE(reopened.OnOpenDocument(path));
    ASSERT_TRUE(reopened.ApplyOwnTemplateOnOpen(*m_templates, *m_datums));
    EXPECT_EQ(reopened.GetGeodetic()->GetDatum().centralMeridianText.Str(), ZoneText());
    EXPECT_NEAR(reopened.GetGeodetic()->GetCentralMeridian(), 141.0 * M_PI / 180.0, 1e-9);
    double B, L, h, N, E, H;
    reopened.GetStation(0)->ComputeGridCoordinates(reopened.GetProjectGeodesy(), B, L, h, N, E, H);
    EXPECT_NEAR(N, north, 1e-6);
    EXPECT_EQ(LibraryMeridian(), "120:00:00.00000E");
    // The template's application saved the file: a third reading still has the zone.
    CVestrelDoc third;
    third.SetLibraries(m_templates.get(), m_datums.get(), nullptr);
    ASSERT_TRUE(third.OnOpenDocument(path));
    EXPECT_EQ(third.GetGeodetic()->GetDatum().centralMeridianText.Str(), ZoneText());
    reopened.OnCloseDocument();
    third.OnCloseDocument();
}

// Another template, chosen later, brings its own system whole.
TEST_F(ImportMeridianOffer, AnotherTemplateBringsItsOwnMeridian) {
    CVestrelDoc doc;
    ImportAndAnswer(doc, true);
    AddTemplateOnMeridian("JP", "WGS-84 135E", "135:00:00.00000E");
    ASSERT_TRUE(doc.ApplyProjectTemplate("JP", *m_templates, *m_datums));
    EXPECT_EQ(doc.GetGeodetic()->GetDatum().centralMeridianText.Str(), "135:00:00.00000E");
    doc.OnCloseDocument();
}

// Where the data of each case lie, the zone offered: the zone of the file
// being imported, whatever the project held before; none where the file lies
// within 1.5 degrees of the project's meridian, measured the short way round.
// Longitudes from the files' APPROX POSITION XYZ (atan2 of Y and X); the
// GEONET file 0759 stands in, its header turned about the Earth's axis, for
// data at a zone boundary and beside the 180th meridian.
class ImportMeridianZones : public ImportMeridianOffer {
protected:
    // 0759 at another longitude (degrees), latitude and height kept, with
    // its navigation file, in a folder of its own.
    std::string TurnedGeonetFile(double longitudeDeg) {
        const std::string rinex = ReadFile(Pair("07590920.05o"));
        const char* const line = " -3976219.5082  3382372.5671  3652512.9849                  APPROX POSITION XYZ";
        const size_t at = rinex.find(line);
        EXPECT_NE(at, std::string::npos);
        const double x = -3976219.5082, y = 3382372.5671, z = 3652512.9849;
        const double r = std::hypot(x, y), l = longitudeDeg * M_PI / 180.0;
        char turned[81];
        std::snprintf(turned, sizeof turned, "%14.4f%14.4f%14.4f%18s%s", r * std::cos(l), r * std::sin(l), z, "",
                      "APPROX POSITION XYZ");
        std::string text = rinex;
        if (at != std::string::npos) text.replace(at, std::string(line).size(), turned);
        const fs::path folder = m_root / ("turned" + std::to_string(++m_turned));
        WriteFile(folder / "07590920.05o", text);
        WriteFile(folder / "07590920.05n", ReadFile(Pair("07590920.05n")));
        return (folder / "07590920.05o").string();
    }

    // The meridian that each offer proposed, without the blanks before it.
    std::vector<std::string> Proposals() const {
        std::vector<std::string> proposals;
        const std::string mark = "3度带的中央子午线: ";
        for (const std::string& text : m_messages) {
            const size_t at = text.find(mark);
            if (at == std::string::npos) continue;
            const size_t from = text.find_first_not_of(' ', at + mark.size());
            proposals.push_back(text.substr(from, text.find(" (", from) - from));
        }
        return proposals;
    }

    int m_turned = 0;
};

TEST_F(ImportMeridianZones, TheOfferIsTheZoneOfTheFileBeingImported) {
    const fs::path spirent = vtest::TestDataFile("kinematic/spirent_sim_noatmo_2023");
    const fs::path arl = vtest::TestDataFile("rinex/v3/test_input_rinex3_76193040.14o");
    VTEST_REQUIRE_DATA(spirent / "Base-static_MO_Spirent.obs");
    VTEST_REQUIRE_DATA(arl);
    const std::vector<std::string> spirentPair = {(spirent / "Base-static_MO_Spirent.obs").string(),
                                                  (spirent / "Rover-dynamic_MO_Spirent.obs").string()};
    // A receiver's pair in Japan, 3034 at 139.47 E and SEPT at 139.52 E (zone
    // 141 E), named after the pair at 9.17 E in the project's order of
    // names: held, its files come first.
    const fs::path japan = vtest::TestDataFile("static/cssrlib_sept_3034_2021");
    VTEST_REQUIRE_DATA(japan / "SEPT078M1.21O");
    const std::vector<std::string> japanesePair = {(japan / "3034078M1.21O").string(),
                                                   (japan / "SEPT078M1.21O").string()};
    struct Case {
        const char* what;
        const char* meridian;                // the project's
        std::vector<std::string> held;       // imported before, their offer declined
        std::vector<std::string> imported;
        const char* offered;                 // the zone offered at the import, or none
    };
    const std::vector<Case> cases = {
        // SEPT lies 1.52 degrees off 138 E: held, it once made the offer
        // name its own zone, 141 E, for the pair at 9.17 E.
        {"the pair at 9.17 E into a project on 138 E that holds Japanese data", "138:00:00.00000E", japanesePair,
         spirentPair, "9:00:00.00000E"},
        {"the same pair into a new project on 138 E", "138:00:00.00000E", {}, spirentPair, "9:00:00.00000E"},
        {"the pair at 9.17 E into a project on its own zone", "9:00:00.00000E", japanesePair, spirentPair, nullptr},
        {"the pair at 9.17 E into a project on 10.5 E, 1.33 degrees off", "10:30:00.00000E", {}, spirentPair,
         nullptr},
        {"ARL:UT at 97.73 W into a project on 138 E that holds Japanese data", "138:00:00.00000E", japanesePair,
         {arl.string()}, "99:00:00.00000W"},
        {"ARL:UT at 97.73 W into a project on 96 W", "96:00:00.00000W", {}, {arl.string()}, "99:00:00.00000W"},
        {"ARL:UT at 97.73 W into a project on its own zone", "99:00:00.00000W", {}, {arl.string()}, nullptr},
        {"data at 7.4999 E, west of the boundary of 6 E and 9 E, into a project on 3 E", "3:00:00.00000E", {},
         {TurnedGeonetFile(7.4999)}, "6:00:00.00000E"},
        {"data at 7.5001 E, east of that boundary, into a project on 3 E", "3:00:00.00000E", {},
         {TurnedGeonetFile(7.5001)}, "9:00:00.00000E"},
        {"data at 7.4999 E into a project on 6 E, within half a zone", "6:00:00.00000E", {},
         {TurnedGeonetFile(7.4999)}, nullptr},
        {"data at 7.5001 E into a project on 6 E, past half a zone", "6:00:00.00000E", {},
         {TurnedGeonetFile(7.5001)}, "9:00:00.00000E"},
        {"data at 7.4999 W, east of the boundary of 6 W and 9 W, into a project on 3 W", "3:00:00.00000W", {},
         {TurnedGeonetFile(-7.4999)}, "6:00:00.00000W"},
        {"data at 7.5001 W, west of that boundary, into a project on 3 W", "3:00:00.00000W", {},
         {TurnedGeonetFile(-7.5001)}, "9:00:00.00000W"},
        {"data at 179.5 W into a project on 180 E, half a degree off", "180:00:00.00000E", {},
         {TurnedGeonetFile(-179.5)}, nullptr},
        {"data at 178.4 W into a project on 180 E, 1.6 degrees off", "180:00:00.00000E", {},
         {TurnedGeonetFile(-178.4)}, "177:00:00.00000W"},
        {"data at 179.5 E into a project on 177 W, 3.5 degrees off", "177:00:00.00000W", {},
         {TurnedGeonetFile(179.5)}, "180:00:00.00000E"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "M" + std::to_string(++n);
        AddTemplateOnMeridian(name.c_str(), ("WGS-84 " + name).c_str(), c.meridian);
        CVestrelDoc doc;
        doc.SetLibraries(m_templates.get(), m_datums.get(), nullptr);
        ASSERT_TRUE(doc.OnOpenDocument((m_root / (name + ".vtj")).string(), true));
        ASSERT_TRUE(doc.ApplyProjectTemplate(name, *m_templates, *m_datums));
        RecordingProgress progress;
        if (!c.held.empty()) Import(doc, c.held, progress);
        const int held = doc.GetObsFileCount();
        ASSERT_EQ(held, int(c.held.size()));
        m_messages.clear();
        Import(doc, c.imported, progress);
        ASSERT_EQ(doc.GetObsFileCount(), held + int(c.imported.size()));
        const std::vector<std::string> proposals = Proposals();
        if (c.offered) {
            ASSERT_EQ(proposals.size(), 1u);
            EXPECT_EQ(proposals[0], c.offered);
        } else {
            EXPECT_TRUE(proposals.empty()) << proposals.front();
        }
        // Declined: the project keeps its meridian.
        EXPECT_EQ(doc.GetGeodetic()->GetDatum().centralMeridianText.Str(), c.meridian);
        doc.OnCloseDocument();
    }
}

// Accepted in a project on 138 E that holds Japanese data, the offer for the
// pair at 9.17 E gives the project 9 E.
TEST_F(ImportMeridianZones, AcceptedTheProjectTakesTheImportedFilesZone) {
    const fs::path spirent = vtest::TestDataFile("kinematic/spirent_sim_noatmo_2023");
    VTEST_REQUIRE_DATA(spirent / "Base-static_MO_Spirent.obs");
    AddTemplateOnMeridian("JP138", "WGS-84 138E", "138:00:00.00000E");
    CVestrelDoc doc;
    doc.SetLibraries(m_templates.get(), m_datums.get(), nullptr);
    ASSERT_TRUE(doc.OnOpenDocument((m_project / "p.vtj").string(), true));
    ASSERT_TRUE(doc.ApplyProjectTemplate("JP138", *m_templates, *m_datums));
    const fs::path japan = vtest::TestDataFile("static/cssrlib_sept_3034_2021");
    VTEST_REQUIRE_DATA(japan / "SEPT078M1.21O");
    RecordingProgress progress;
    Import(doc, {(japan / "3034078M1.21O").string(), (japan / "SEPT078M1.21O").string()}, progress);
    std::vector<std::string> offers;
    const auto previous = platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& r) {
        if (r.text.find("中央子午线") != std::string::npos) offers.push_back(r.text);
        return platform::kMessageBoxOk;
    });
    Import(doc, {(spirent / "Base-static_MO_Spirent.obs").string(), (spirent / "Rover-dynamic_MO_Spirent.obs").string()},
           progress);
    platform::SetMessageBoxHandler(previous);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_NE(offers[0].find("(138:00:00.00000E)"), std::string::npos) << offers[0];
    EXPECT_NE(offers[0].find(":   9:00:00.00000E (仅本项目)"), std::string::npos) << offers[0];
    EXPECT_NEAR(doc.GetGeodetic()->GetCentralMeridian(), 9.0 * M_PI / 180.0, 1e-12);
    doc.OnCloseDocument();
}

TEST_F(ImportMeridianOffer, DeclinedTheProjectKeepsItsMeridian) {
    CVestrelDoc doc;
    const std::string offer = ImportAndAnswer(doc, false);
    EXPECT_FALSE(offer.empty());
    EXPECT_EQ(doc.GetGeodetic()->GetDatum().centralMeridianText.Str(), "120:00:00.00000E");
    EXPECT_EQ(LibraryMeridian(), "120:00:00.00000E");
    doc.OnCloseDocument();
}

}  // namespace
