// EXIF geotagging: the rational texts, and tags written into copies of real
// photos, read back through Exiv2 and, when installed, through ExifTool.
#include "tools/ExifGeotag.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include "platform/testing/TestData.h"
#include "reports/tests/ReportTestSupport.h"

namespace fs = std::filesystem;
using reporttest::TempFolder;

namespace {

struct DmsCase {
    double degrees;
    const char* text;
};

class ExifDmsText : public ::testing::TestWithParam<DmsCase> {};

TEST_P(ExifDmsText, TruncatesEachPart) { EXPECT_EQ(FormatExifDms(GetParam().degrees), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Cases, ExifDmsText,
                         ::testing::Values(DmsCase{22.5, "22/1 30/1 0/1000"}, DmsCase{-22.5, "22/1 30/1 0/1000"},
                                           // seconds 35.452212 are cut to thousandths, not rounded
                                           DmsCase{114.04318117, "114/1 2/1 35452/1000"},
                                           DmsCase{0.0, "0/1 0/1 0/1000"},
                                           DmsCase{-36.41144502, "36/1 24/1 41202/1000"}));

struct AltitudeCase {
    double metres;
    const char* text;
};

class ExifAltitudeText : public ::testing::TestWithParam<AltitudeCase> {};

TEST_P(ExifAltitudeText, TenthsOfMillimetres) {
    EXPECT_EQ(FormatExifAltitude(GetParam().metres), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExifAltitudeText,
                         ::testing::Values(AltitudeCase{111.35678, "1113567/10000"},
                                           AltitudeCase{-3.2, "32000/10000"}, AltitudeCase{0.0, "0/10000"},
                                           AltitudeCase{-0.00001, "0/10000"}));

// A copy of a shared photo in a private folder; the shared file is never written.
fs::path CopyPhoto(const TempFolder& folder, const char* name) {
    const fs::path source = vtest::TestDataFile(fs::path("geotag/photos") / name);
    const fs::path copy = folder.Path() / name;
    fs::copy_file(source, copy);
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
    return copy;
}

Exiv2::ExifData ReadExif(const fs::path& path) {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    return image->exifData();
}

std::string Tag(const Exiv2::ExifData& exif, const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? std::string("<absent>") : it->toString();
}

struct PhotoCase {
    const char* photo;
    double lat, lon, height;
    const char* latRef;
    const char* lonRef;
    const char* altRef;
};

// The copy tagged as the camera event matching tags it: position, then comment.
fs::path TaggedCopy(const TempFolder& folder, const PhotoCase& c) {
    const fs::path copy = CopyPhoto(folder, c.photo);
    EXPECT_TRUE(WriteGpsExif(copy.string(), c.lat, c.lon, c.height));
    EXPECT_TRUE(WriteExifComment(copy.string(), "VESTREL KELDGNSS"));
    return copy;
}

class GpsTagsOnRealPhoto : public ::testing::TestWithParam<PhotoCase> {};

TEST_P(GpsTagsOnRealPhoto, ReadBackThroughExiv2) {
    const PhotoCase& c = GetParam();
    VTEST_REQUIRE_DATA(vtest::TestDataFile(fs::path("geotag/photos") / c.photo));
    TempFolder folder;
    const fs::path copy = TaggedCopy(folder, c);

    const Exiv2::ExifData exif = ReadExif(copy);
    EXPECT_EQ(Tag(exif, "Exif.GPSInfo.GPSLatitudeRef"), c.latRef);
    EXPECT_EQ(Tag(exif, "Exif.GPSInfo.GPSLatitude"), FormatExifDms(c.lat));
    EXPECT_EQ(Tag(exif, "Exif.GPSInfo.GPSLongitudeRef"), c.lonRef);
    EXPECT_EQ(Tag(exif, "Exif.GPSInfo.GPSLongitude"), FormatExifDms(c.lon));
    EXPECT_EQ(Tag(exif, "Exif.GPSInfo.GPSAltitudeRef"), c.altRef);
    EXPECT_EQ(Tag(exif, "Exif.GPSInfo.GPSAltitude"), FormatExifAltitude(c.height));
    EXPECT_EQ(Tag(exif, "Exif.Photo.UserComment"), "charset=Ascii VESTREL KELDGNSS");
    // The camera's own tags survive the rewrite.
    const Exiv2::ExifData before = ReadExif(vtest::TestDataFile(fs::path("geotag/photos") / c.photo));
    EXPECT_EQ(Tag(exif, "Exif.Image.Make"), Tag(before, "Exif.Image.Make"));
}

// ExifTool reads the tags on its own, as an independent decoder: decimal
// degrees with the sign from the Ref tags, truncated to thousandths of a second.
TEST_P(GpsTagsOnRealPhoto, ReadBackThroughExifTool) {
    const PhotoCase& c = GetParam();
    VTEST_REQUIRE_DATA(vtest::TestDataFile(fs::path("geotag/photos") / c.photo));
    TempFolder folder;
    const fs::path copy = TaggedCopy(folder, c);

    const auto run = reporttest::RunTool(
        "exiftool", "-n -s3 -GPSLatitude# -GPSLongitude# -GPSAltitude# -UserComment -GPSLatitudeRef", copy);
    if (!run) GTEST_SKIP() << "exiftool is not installed";
    ASSERT_EQ(run->status, 0) << run->output;
    double lat = 0, lon = 0, alt = 0;
    char comment[64] = {}, ref[8] = {};
    ASSERT_EQ(std::sscanf(run->output.c_str(), "%lf\n%lf\n%lf\n%63[^\n]\n%7s", &lat, &lon, &alt, comment, ref), 5)
        << run->output;
    constexpr double kThousandthSecondDeg = 1.0 / 3600 / 1000;
    EXPECT_NEAR(lat, c.lat, kThousandthSecondDeg);
    EXPECT_NEAR(lon, c.lon, kThousandthSecondDeg);
    EXPECT_NEAR(alt, c.height, 1e-4);  // altitude without its Ref sign
    EXPECT_STREQ(comment, "VESTREL KELDGNSS");
    EXPECT_STREQ(ref, c.latRef);
}

INSTANTIATE_TEST_SUITE_P(
    Photos, GpsTagsOnRealPhoto,
    ::testing::Values(
        // a photo with GPS tags of its own, replaced
        PhotoCase{"lund_01.jpg", -36.41144502, 174.63075195, 170.415, "S", "E", "0"},
        // a tiny photo with a full GPS IFD; western longitude, below the ellipsoid
        PhotoCase{"exiftool_GPS.jpg", 22.5, -114.04318117, -3.2, "N", "W", "1"},
        // a photo carrying EXIF, XMP and IPTC blocks; zero is south and west
        PhotoCase{"exiftool_ExifTool.jpg", 0.0, 0.0, 0.0, "S", "W", "0"}));

TEST(ExifGeotag, TextFileNamedJpgIsRefused) {
    TempFolder folder;
    const fs::path fake = folder.Path() / "not_a_photo.jpg";
    reporttest::WriteAll(fake, "just some text\n");
    EXPECT_FALSE(WriteGpsExif(fake.string(), 22.5, 114.5, 10.0));
    EXPECT_FALSE(WriteExifComment(fake.string(), "VESTREL KELDGNSS"));
    EXPECT_EQ(reporttest::ReadAll(fake), "just some text\n");
}

TEST(ExifGeotag, MissingFileIsRefused) {
    TempFolder folder;
    EXPECT_FALSE(WriteGpsExif((folder.Path() / "absent.jpg").string(), 22.5, 114.5, 10.0));
    EXPECT_FALSE(WriteExifComment((folder.Path() / "absent.jpg").string(), "x"));
}

TEST(ExifGeotag, ValuesNoRationalHoldsAreRefusedWithoutTouchingThePhoto) {
    const fs::path source = vtest::TestDataFile("geotag/photos/exiftool_GPS.jpg");
    VTEST_REQUIRE_DATA(source);
    TempFolder folder;
    const fs::path copy = CopyPhoto(folder, "exiftool_GPS.jpg");
    const std::string before = reporttest::ReadAll(copy);
    EXPECT_FALSE(WriteGpsExif(copy.string(), std::nan(""), 114.5, 10.0));
    EXPECT_FALSE(WriteGpsExif(copy.string(), 22.5, 114.5, 1e9));  // 1e13 tenths of mm
    EXPECT_EQ(reporttest::ReadAll(copy), before);
}

}  // namespace
