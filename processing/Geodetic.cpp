/*
 * Keeps a project's datum together with the results of its adjustments, and carries both to and
 * from the archive. The datum holds the values as entered, some angles as text; on loading, the
 * parsed members are worked out from it and the resulting coordinate system is installed. The
 * local and WGS-84 systems handed out later draw on both, so a changed datum has to be applied
 * first. The same routines store and load, which makes the order of their calls the file layout.
 */
#include "processing/Geodetic.h"

#include "model/ArchiveFields.h"
#include "platform/Archive.h"

VESTREL_IMPLEMENT_SERIAL(CGeodetic, CMyObject, 2, platform::SchemaPolicy::Versionable)

namespace {

using modelarchive::Reserved;
using modelarchive::Value;

constexpr double kWgs84A = 6378137.0;
constexpr double kWgs84F = 1.0 / 298.2572235634;

void Text(platform::Archive& ar, CDatumText& text) {
    if (ar.IsStoring()) {
        ar << text.Str();
        return;
    }
    std::string s;
    ar >> s;
    text = s;
}

// The list order is the order in the file, for storing and loading alike.
void Doubles(platform::Archive& ar, std::initializer_list<double*> fields) {
    for (double* f : fields) Value(ar, *f);
}

void Ints(platform::Archive& ar, std::initializer_list<int32_t*> fields) {
    for (int32_t* f : fields) Value(ar, *f);
}

void Texts(platform::Archive& ar, std::initializer_list<CDatumText*> fields) {
    for (CDatumText* f : fields) Text(ar, *f);
}

}  // namespace

void CGeodetic::Serialize(platform::Archive& ar) {
    const int schema = ar.IsStoring() ? StaticRuntimeClass().Schema() : ar.GetObjectSchema();
    // A block of another schema has a layout this program does not know:
    // skipping it would misread everything that follows in the file.
    if (schema != 1 && schema != 2)
        throw platform::ArchiveError(platform::ArchiveError::Cause::BadSchema,
                                     "CGeodetic: unknown schema " + std::to_string(schema) + ", expected 1 or 2");
    SerializeDatumHead(ar, schema);
    SerializeResults(ar);
    // Loading thus changes the installed coordinate system as well as this object; storing leaves
    // both alone.
    if (ar.IsLoading()) ApplyDatum();
}

void CGeodetic::SerializeDatumHead(platform::Archive& ar, int schema) {
    TORVIN_DATUM& d = m_datum;
    // Schema 1 blocks begin at the integers below, and localHeightShift then keeps the value it
    // had.
    if (schema == 2) Value(ar, d.localHeightShift);
    // The carried integers stand in file order, not number order; sorting them would swap their
    // values in existing files.
    Ints(ar, {&d.carriedInt1, &d.northFlag, &d.eastFlag, &d.carriedInt2, &d.obliqueFlag, &d.carriedInt3});
    Doubles(ar, {&d.centralLineAzimuth, &d.gridRotationDegrees, &d.gridScalePpm});
    Texts(ar, {&d.rotationCentreLatitudeText, &d.rotationCentreLongitudeText, &d.carriedText1});
    Value(ar, d.utmZone);
    Text(ar, d.geoidModel);
    Ints(ar, {&d.southernHemisphere, &d.carriedInt5});
    Text(ar, d.ellipsoidName);
    Ints(ar, {&d.carriedInt4, &d.projectionType});
    Texts(ar, {&d.point1LatitudeText, &d.point1LongitudeText, &d.point2LatitudeText, &d.point2LongitudeText,
               &d.carriedAngleText});
    Doubles(ar, {&d.dX, &d.dY, &d.dZ, &d.rX, &d.rY, &d.rZ, &d.m});
    Text(ar, d.meanLatitudeText);
}

void CGeodetic::SerializeResults(platform::Archive& ar) {
    TORVIN_DATUM& d = m_datum;
    Ints(ar, {&freeDegreesOfFreedom, &freeChiSquarePassed});
    // An unused slot still has to be passed, or the fields after it would be read from the wrong
    // place.
    Reserved<int32_t>(ar);
    Ints(ar, {&model2D, &heightModel});
    Text(ar, d.name);
    Value(ar, heightReferenceStation);
    for (double& c : heightCoefficients) Value(ar, c);
    Reserved<int32_t>(ar);
    // On loading, the first five are replaced by ApplyDatum, but they still have to be read to
    // reach the datum fields behind them.
    Doubles(ar, {&m_a, &m_f, &m_scale, &m_originLatitude, &m_centralMeridian, &d.semiMajorAxis,
                 &d.inverseFlattening, &d.scale, &d.projectionHeight, &d.falseEasting, &d.falseNorthing});
    Texts(ar, {&d.originLatitudeText, &d.centralMeridianText});
    Value(ar, originStationOff);
    Value(ar, originStationName);
    Doubles(ar, {&originStationLatitude, &originStationLongitude, &originStationHeight});
    // The 3D flag comes before the 2D one in the file.
    Ints(ar, {&freeDone, &done3D, &done2D, &heightCoefficientCount});
    Doubles(ar, {&originShift.X, &originShift.Y, &originShift.Z, &translationNorth2D, &translationEast2D, &scale2D,
                 &rotation2D});
    for (AdjustmentRun* run : {&freeRun, &run3D, &run2D, &heightRun}) {
        Value(ar, run->iterations);
        Value(ar, run->sigma);
        Reserved<double>(ar);
    }
}

void CGeodetic::ApplyDatum() {
    // The parsed angles and the projection's semi-major axis (enlarged by
    // the projection height at the mean latitude) are those of the system
    // the datum installs, so both come from one conversion.
    const COORDSYS_PARAM p = DatumToCoordSysParam(m_datum);
    m_centralMeridian = p.centralMeridian;
    m_originLatitude = p.originLatitude;
    m_falseNorthing = m_datum.falseNorthing;
    m_falseEasting = m_datum.falseEasting;
    m_scale = m_datum.scale;
    m_projectionType = m_datum.projectionType;
    m_a = p.a;
    // The conversion reads an inverse flattening of 0 as a sphere.
    m_f = p.f;
    m_latitude1 = p.latitude1;
    m_longitude1 = p.longitude1;
    m_latitude2 = p.latitude2;
    m_longitude2 = p.longitude2;
    m_datumTranslation = XYZ(m_datum.dX, m_datum.dY, m_datum.dZ);
    m_projectionA = p.projectionA;
    SetCoordinateSystem(p);
}

COORDSYS_PARAM CGeodetic::GetLocalCoordSys() const {
    COORDSYS_PARAM p;
    // The ellipsoid, angles and offsets come from the members ApplyDatum filled, the flags
    // straight from the datum. After a datum change without ApplyDatum the two halves would
    // describe different systems.
    p.a = m_a;
    p.projectionA = m_projectionA;
    p.f = m_f;
    p.projectionType = m_datum.projectionType;
    p.reservedInt1 = m_datum.carriedInt1;
    p.northFlag = m_datum.northFlag;
    p.eastFlag = m_datum.eastFlag;
    p.projectionIntParam = m_datum.obliqueFlag;
    // The numbers of the two sides do not correspond: carriedInt3 goes to reservedInt2,
    // carriedInt2 to reservedInt3 and carriedInt5 to reservedInt4.
    p.reservedInt2 = m_datum.carriedInt3;
    p.utmZone = m_datum.utmZone;
    p.hemisphere = m_datum.southernHemisphere;
    p.originLatitude = m_originLatitude;
    p.centralMeridian = m_centralMeridian;
    p.falseNorthing = m_falseNorthing;
    p.falseEasting = m_falseEasting;
    p.scale = m_scale;
    p.reservedInt3 = m_datum.carriedInt2;
    p.projectionValue = m_datum.centralLineAzimuth;
    p.latitude1 = m_latitude1;
    p.longitude1 = m_longitude1;
    p.latitude2 = m_latitude2;
    p.longitude2 = m_longitude2;
    p.reservedInt4 = m_datum.carriedInt5;
    return p;
}

COORDSYS_PARAM CGeodetic::GetWgs84CoordSys() const {
    COORDSYS_PARAM p = GetLocalCoordSys();
    p.a = kWgs84A;
    // Setting projectionA too drops the enlargement for the projection height; the rest of the
    // projection stays the project's.
    p.projectionA = kWgs84A;
    p.f = kWgs84F;
    return p;
}

COORDSYS_PARAM CGeodetic::MakeWgs84TmCoordSys(double originLatitude, double centralMeridian) {
    COORDSYS_PARAM p{};
    p.a = kWgs84A;
    p.projectionA = kWgs84A;
    p.f = kWgs84F;
    p.projectionType = 0;
    p.northFlag = 1;
    p.eastFlag = 1;
    p.reservedInt3 = 1;   // datum field 12
    p.reservedInt2 = 1;   // datum field 14
    p.reservedInt4 = 1;   // datum field 35
    p.utmZone = 51;
    p.scale = 1.0;
    p.originLatitude = originLatitude;
    p.centralMeridian = centralMeridian;
    return p;
}

// Joins the model name to the folder without looking whether the file exists. An empty result
// means no geoid: no model named, the name "0", or anything but a plain file name, such as "a/b".
std::string CGeodetic::GetGeoidFilePath(const std::filesystem::path& geoidFolder) const {
    const std::string model = m_datum.geoidModel.Str();
    if (model.empty() || model == "0") return {};
    // One plain name: no separator of either system, no drive, no "." or "..".
    if (model.find_first_of("/\\:") != std::string::npos || model == "." || model == "..") return {};
    return (geoidFolder / model).string();
}

// Only the flags and the count are reset. Sigmas, shifts and coefficients keep their old values,
// so readers have to test the flags first.
void CGeodetic::ClearAdjustmentResults() {
    freeDone = 0;
    done2D = 0;
    done3D = 0;
    heightCoefficientCount = 0;
}

// Defaults go into the datum and the parsed members, but the installed coordinate system stays as
// it was until ApplyDatum runs.
void CGeodetic::ResetToDefaults() {
    freeDegreesOfFreedom = 0;
    freeChiSquarePassed = 1;
    ClearAdjustmentResults();
    model2D = 0;
    heightModel = 2;
    originShift = XYZ(0.0, 0.0, 0.0);
    translationNorth2D = translationEast2D = scale2D = rotation2D = 0.0;
    m_originLatitude = m_centralMeridian = 0.0;
    originStationOff = 1;
    originStationName.clear();
    originStationLatitude = originStationLongitude = originStationHeight = 0.0;
    m_a = kWgs84A;
    m_f = kWgs84F;
    m_datumTranslation = XYZ(-0.396, -122.33, -54.717);
    TORVIN_DATUM& d = m_datum;
    d.semiMajorAxis = kWgs84A;
    d.inverseFlattening = 298.2572235634;
    d.projectionType = 0;
    d.falseNorthing = 0.0;
    d.falseEasting = 500000.0;
    d.scale = 1.0;
    d.projectionHeight = 0.0;
    // The origin texts have to agree with the zero angles set in the members above, because
    // ApplyDatum works those members out anew from the datum.
    for (CDatumText* t : {&d.originLatitudeText, &d.centralMeridianText, &d.point1LatitudeText,
                          &d.point1LongitudeText, &d.point2LatitudeText, &d.point2LongitudeText,
                          &d.meanLatitudeText})
        *t = "0";
}
