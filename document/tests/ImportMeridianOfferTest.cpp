// The offer made when imported data lie far from the project's central
// meridian: it proposes the data's own 3-degree zone and changes the
// project only, never the library's coordinate system new projects start from.
#include "document/tests/ScenarioFixture.h"

#include "core/Angle.h"
#include "model/Station.h"
#include "processing/Geodetic.h"

#include <cmath>

namespace {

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

TEST_F(ImportMeridianOffer, DeclinedTheProjectKeepsItsMeridian) {
    CVestrelDoc doc;
    const std::string offer = ImportAndAnswer(doc, false);
    EXPECT_FALSE(offer.empty());
    EXPECT_EQ(doc.GetGeodetic()->GetDatum().centralMeridianText.Str(), "120:00:00.00000E");
    EXPECT_EQ(LibraryMeridian(), "120:00:00.00000E");
    doc.OnCloseDocument();
}

}  // namespace
