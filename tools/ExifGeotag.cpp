#include "tools/ExifGeotag.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "platform/Text.h"

// Exiv2 0.27 hands its images over in std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace {

// An EXIF rational holds 32-bit unsigned parts: a value beyond them (or
// NaN, which has no integer at all) cannot be written as a tag.
bool FitsExifRational(double value, double scale) {
    return std::isfinite(value) &&
           std::fabs(value) * scale <= static_cast<double>(std::numeric_limits<uint32_t>::max());
}

Exiv2::Image::AutoPtr OpenImage(const std::string& path) {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
    if (image.get()) image->readMetadata();
    return image;
}

}  // namespace

std::string FormatExifDms(double degrees) {
    const double a = std::fabs(degrees);
    const double d = std::trunc(a);
    const double m = (a - d) * 60;
    const double whole = std::trunc(m);
    const double s = std::trunc((m - whole) * 60 * 1000);
    return platform::Format("%lld/1 %lld/1 %lld/1000", static_cast<long long>(d), static_cast<long long>(whole),
                            static_cast<long long>(s));
}

std::string FormatExifAltitude(double metres) {
    const long long tenthsOfMm = std::llabs(static_cast<long long>(std::trunc(metres * 10000)));
    return platform::Format("%lld/10000", tenthsOfMm);
}

bool WriteGpsExif(const std::string& path, double latitude, double longitude, double height) {
    if (!FitsExifRational(latitude, 1.0) || !FitsExifRational(longitude, 1.0) ||
        !FitsExifRational(height, 10000.0))
        return false;
    try {
        Exiv2::Image::AutoPtr image = OpenImage(path);
        if (!image.get()) return false;
        Exiv2::ExifData exif = image->exifData();
        exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string(latitude > 0 ? "N" : "S");
        exif["Exif.GPSInfo.GPSLatitude"] = FormatExifDms(latitude);
        exif["Exif.GPSInfo.GPSLongitudeRef"] = std::string(longitude > 0 ? "E" : "W");
        exif["Exif.GPSInfo.GPSLongitude"] = FormatExifDms(longitude);
        exif["Exif.GPSInfo.GPSAltitudeRef"] = std::string(height < 0 ? "1" : "0");
        exif["Exif.GPSInfo.GPSAltitude"] = FormatExifAltitude(height);
        image->setExifData(exif);
        image->writeMetadata();
        return true;
    } catch (...) {  // Exiv2::Error and whatever the file system throws
        return false;
    }
}

bool WriteExifComment(const std::string& path, const std::string& text) {
    try {
        Exiv2::Image::AutoPtr image = OpenImage(path);
        if (!image.get()) return false;
        Exiv2::ExifData exif = image->exifData();
        exif["Exif.Photo.UserComment"] = "charset=Ascii " + text;
        image->setExifData(exif);
        image->writeMetadata();
        return true;
    } catch (...) {
        return false;
    }
}

#pragma GCC diagnostic pop
