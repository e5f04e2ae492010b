// The offer made when imported data lie far from the project's central
// meridian: it proposes the data's own 3-degree zone and changes the
// project only, never the library's coordinate system new projects start from.
#include "document/tests/ScenarioFixture.h"

#include "core/Angle.h"
#include "processing/Geodetic.h"

#include <cmath>

namespace {

using doctest::RecordingProgress;

class ImportMeridianOffer : public doctest::ScenarioTest {
protected:
    // A project on a coordinate system around 120E, the GEONET pair (139.6E)
    // imported into it, the offer answered; returns the offer's text.
    std::string ImportAndAnswer(CVestrelDoc& doc, bool accept) {
        TORVIN_DATUM datum;
        datum.name = "WGS-84 120E";
        datum.centralMeridianText = "120:00:00.00000E";
        datum.scale = 1.0;
        datum.falseEasting = 500000.0;
        m_datums->AddAndSave(datum);
        EXPECT_TRUE(m_templates->Add("CN", "Trimble", "WGS-84 120E", doctest::kGps, 900, 14, 30000, 10, 100, 5, 0,
                                     5.0, 1.0, 0, 0));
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

TEST_F(ImportMeridianOffer, DeclinedTheProjectKeepsItsMeridian) {
    CVestrelDoc doc;
    const std::string offer = ImportAndAnswer(doc, false);
    EXPECT_FALSE(offer.empty());
    EXPECT_EQ(doc.GetGeodetic()->GetDatum().centralMeridianText.Str(), "120:00:00.00000E");
    EXPECT_EQ(LibraryMeridian(), "120:00:00.00000E");
    doc.OnCloseDocument();
}

}  // namespace
