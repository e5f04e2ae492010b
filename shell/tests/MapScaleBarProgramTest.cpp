// The map's scale bar in the running program measures as the map does: two
// stations drawn on one parallel, their distance known from WGS-84
// (GeographicLib), and the bar's red and green halves read from a
// screenshot of the window.
#include "controls/testing/WxTestEnvironment.h"
#include "document/tests/DocumentTestSupport.h"
#include "shell/tests/ProgramTestSupport.h"

#include <GeographicLib/Geocentric.hpp>
#include <gtest/gtest.h>

#include <wx/image.h>

#include <cmath>
#include <map>
#include <regex>

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;

constexpr double kDegree = 3.14159265358979323846 / 180.0;

// The left and right ends of the drawn bar: a row of pure red pixels left of
// pure green ones (the legend's circle and line cross it in black), with
// the black edges at either end. Zero width when there is none.
struct BarPixels {
    int left = 0, right = -1;
    int Width() const { return right - left + 1; }
};

BarPixels FindBar(const wxImage& image) {
    const auto is = [&image](int x, int y, int r, int g, int b) {
        return x >= 0 && x < image.GetWidth() && image.GetRed(x, y) == r && image.GetGreen(x, y) == g &&
               image.GetBlue(x, y) == b;
    };
    BarPixels best;
    for (int y = 0; y < image.GetHeight(); ++y) {
        int firstRed = -1, lastRed = -1, firstGreen = -1, lastGreen = -1;
        for (int x = 0; x < image.GetWidth(); ++x) {
            if (is(x, y, 255, 0, 0)) {
                if (firstRed < 0) firstRed = x;
                lastRed = x;
            } else if (is(x, y, 0, 255, 0)) {
                if (firstGreen < 0) firstGreen = x;
                lastGreen = x;
            }
        }
        if (firstRed < 0 || firstGreen < 0 || lastRed > firstGreen) continue;
        BarPixels bar{firstRed, lastGreen};
        if (is(firstRed - 1, y, 0, 0, 0)) --bar.left;
        if (is(lastGreen + 1, y, 0, 0, 0)) ++bar.right;
        if (bar.Width() > best.Width()) best = bar;
    }
    return best;
}

// Metres of a full-length label ("2Km", "500m").
double LabelMetres(const std::string& label) {
    static const std::map<std::string, double> kUnits = {{"Km", 1000.0}, {"m", 1.0}, {"dm", 0.1}, {"cm", 0.01}};
    std::smatch match;
    if (!std::regex_match(label, match, std::regex(R"(([0-9,.]+)(Km|m|dm|cm))"))) return 0.0;
    std::string number = match[1].str();
    std::erase(number, ',');
    return std::stod(number) * kUnits.at(match[2].str());
}

TEST(MapScaleBarProgram, TheBarMeasuresAsTheStationsOnOneParallel) {
    const fs::path dir = wxtest::MakeScratchFolder("vestrel-scale-bar");
    const fs::path folder = dir / "project";
    fs::create_directories(folder);
    const fs::path project = folder / "parallel.vtj";
    // Station 3040 is moved onto 0759's parallel, 0.04 degrees east of it.
    const double latitude = 36.1 * kDegree, longitude = 140.1 * kDegree, height = 50.0;
    const double east = longitude + 0.04 * kDegree;
    {
        CVestrelDoc doc;
        if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
        CStation* base = doc.FindStationByName("0759");
        CStation* other = doc.FindStationByName("3040");
        ASSERT_TRUE(base && other);
        base->SetPosition(latitude, longitude, height);
        other->SetPosition(latitude, east, height);
        ASSERT_TRUE(doc.SaveProjectFile(project.string()));
    }
    // Their distance, the chord between the two points on WGS-84.
    const GeographicLib::Geocentric& wgs = GeographicLib::Geocentric::WGS84();
    double x1, y1, z1, x2, y2, z2;
    wgs.Forward(latitude / kDegree, longitude / kDegree, height, x1, y1, z1);
    wgs.Forward(latitude / kDegree, east / kDegree, height, x2, y2, z2);
    const double metres = std::hypot(x2 - x1, y2 - y1, z2 - z1);

    const fs::path picture = dir / "map.png";
    ProgramRun program(dir);
    // The map's tab brought to the front by a real click on the outlook bar.
    const std::string state = program.Run(
        {"click-tab outlook 1", "click-tab outlook 0", "screenshot " + picture.string(),
         "screenshot " + (progtest::ArtefactFolder() / "map-scale-bar.png").string()},
        {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;

    std::smatch match;
    ASSERT_TRUE(std::regex_search(state, match, std::regex(R"(station 0759 (-?\d+),(-?\d+)\\n)"))) << state;
    const int x0759 = std::stoi(match[1]), y0759 = std::stoi(match[2]);
    ASSERT_TRUE(std::regex_search(state, match, std::regex(R"(station 3040 (-?\d+),(-?\d+)\\n)"))) << state;
    const int x3040 = std::stoi(match[1]), y3040 = std::stoi(match[2]);
    EXPECT_EQ(y0759, y3040) << "one parallel, one row";
    const double pixelsPerMetre = (x3040 - x0759) / metres;
    ASSERT_GT(pixelsPerMetre, 0.0) << state;

    ASSERT_TRUE(std::regex_search(state, match, std::regex(R"(scalebar (\S+) (\d+)\\n)"))) << state;
    const double barMetres = LabelMetres(match[1].str());
    ASSERT_GT(barMetres, 0.0) << match[1];

    wxInitAllImageHandlers();
    wxImage image;
    ASSERT_TRUE(image.LoadFile(wxString::FromUTF8(picture.string()), wxBITMAP_TYPE_PNG));
    const BarPixels bar = FindBar(image);
    ASSERT_GT(bar.Width(), 10) << "no scale bar in the picture";
    // The stations' distance on the map and the bar agree (a pixel of
    // truncation at either end of each).
    EXPECT_NEAR(bar.Width(), barMetres * pixelsPerMetre, 3.0)
        << "the bar of " << match[1] << " spans " << bar.Width() << " pixels; " << metres << " m span "
        << (x3040 - x0759);
    EXPECT_NEAR(std::stoi(match[2]), bar.Width(), 2.0) << "the dumped length is the drawn one";
    // The bar is the longest of 1, 2 and 5 times a power of ten under 500
    // units: the next longer one would not fit.
    const double leading = barMetres / std::pow(10.0, std::floor(std::log10(barMetres) + 1e-9));
    const double next = barMetres * (std::fabs(leading - 2.0) < 1e-6 ? 2.5 : 2.0);
    EXPECT_GE(next * pixelsPerMetre, 497.0) << next << " m would fit";
    fs::remove_all(dir);
}

}  // namespace
