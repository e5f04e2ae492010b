// The export texts of the averaged coordinates (kept apart from the
// observation file's headers, whose week constant differs in type).
#include "tools/AverageCoordinates.h"

#include <cmath>

#include "core/Gga.h"
#include "core/GnssTime.h"
#include "core/Satellites.h"
#include "platform/Text.h"

namespace {

constexpr double kDegPerRad = 180 / 3.141592653589793;
constexpr double kWeekS = 604800.0;

void DateAndTime(int week, double sow, std::string& date, std::string& time) {
    GpsDateTime t;
    t.SetGpsTime(week, sow);
    date = platform::Format("%04d-%02d-%02d", t.year, t.month, t.day);
    time = platform::Format("%02d:%02d:%06.3lf", t.hour, t.minute, t.second);
}

}  // namespace

std::string CAverageCoordinates::CsvText(const AverageSnapshot& s) {
    std::string text =
        "No., UTC date, UTC time, BeiJing date, BeiJing time, Marker, Solution, rms, Sat.N, latitude, longitude, "
        "height, Ant.H, Speed X, Speed Y, Speed Z, speed E, speed N, speed U, speed EN, GPS, BD2, GLONASS, Leaps\r\n";
    const int leap = SatFrequencyTable::Instance().LeapSeconds();
    NEH previous;
    double previousSow = 0.0;
    for (size_t i = 0; i < s.epochs.size(); ++i) {
        const AveragedEpoch& e = s.epochs[i];
        int week = e.gpsWeek;
        double utc = e.secondOfWeek - leap;
        if (utc < 0) {
            utc += kWeekS;
            --week;
        }
        int bjWeek = week;
        double bj = utc + 28800;
        if (bj > kWeekS) {
            bj -= kWeekS;
            ++bjWeek;
        }
        std::string utcDate, utcTime, bjDate, bjTime;
        DateAndTime(week, utc, utcDate, utcTime);
        DateAndTime(bjWeek, bj, bjDate, bjTime);
        const BLH p(e.markerXyz);
        NEH grid;
        grid.GeodeticToGrid(p.B, p.L, p.H);
        double vE = 0, vN = 0, vU = 0;
        if (i > 0) {
            double dt = e.secondOfWeek - previousSow;
            if (dt < 0) dt += kWeekS;
            if (dt != 0) {
                vE = (grid.E - previous.E) / dt;
                vN = (grid.N - previous.N) / dt;
                vU = (grid.H - previous.H) / dt;
            }
        }
        previous = grid;
        previousSow = e.secondOfWeek;
        text += platform::Format(
            "%d, %s, %s, %s, %s, %s, %s, %6.3lf, %2d, %.10lf, %.10lf, %10.3lf, %10.3lf, %s, %s, %s, %10.3lf, "
            "%10.3lf, %10.3lf, %10.3lf, %2d, %2d, %2d, %2d, %2d\r\n",
            static_cast<int>(i), utcDate.c_str(), utcTime.c_str(), bjDate.c_str(), bjTime.c_str(), "", "Single",
            e.sigma0M, e.satsUsed, p.B * kDegPerRad, p.L * kDegPerRad, p.H, s.antennaHeightM, "", "", "", vE, vN, vU,
            std::sqrt(vE * vE + vN * vN), e.gpsObserved, e.bdsObserved, e.gloObserved, e.galObserved, leap);
    }
    return text;
}

std::string CAverageCoordinates::GgaText(const AverageSnapshot& s) {
    std::string text;
    for (const AveragedEpoch& e : s.epochs) {
        const BLH p(e.markerXyz);
        text += FormatGga(e.gpsWeek, e.secondOfWeek, p.B, p.L, p.H, 1, e.satsUsed, 0.0);
    }
    return text;
}

std::string CAverageCoordinates::KmlText(const AverageSnapshot& s) {
    std::string k = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\" "
                    "xmlns:atom=\"http://www.w3.org/2005/Atom\" xmlns:xal=\"urn:oasis:names:tc:ciq:xsdschema:xAL:2.0\">\n"
                    "\t<Folder>\n"
                    "\t\t<Style id=\"red\">\n"
                    "\t\t\t<IconStyle>\n\t\t\t\t<color>FF0000FF</color>\n\t\t\t\t<colorMode>normal</colorMode>\n"
                    "\t\t\t\t<scale>0.4</scale>\n\t\t\t\t<heading>0.0</heading>\n\t\t\t\t<Icon>\n"
                    "\t\t\t\t\t<href>http://maps.google.com/mapfiles/kml/shapes/shaded_dot.png</href>\n"
                    "\t\t\t\t\t<refreshInterval>0.0</refreshInterval>\n\t\t\t\t\t<viewRefreshTime>0.0</viewRefreshTime>\n"
                    "\t\t\t\t\t<viewBoundScale>0.0</viewBoundScale>\n\t\t\t\t</Icon>\n\t\t\t</IconStyle>\n"
                    "\t\t\t<BalloonStyle>\n\t\t\t\t<bgColor>FFFFEFEF</bgColor>\n\t\t\t\t<textColor>FF800000</textColor>\n"
                    "\t\t\t</BalloonStyle>\n"
                    "\t\t</Style>\n"
                    "\t\t<Placemark>\n\t\t\t<open>1</open>\n\t\t\t<description>\n";
    const size_t n = s.epochs.size();
    std::string line;
    for (size_t i = 0; i < n; ++i) {
        const BLH p(s.epochs[i].markerXyz);
        const double lat = p.B * kDegPerRad, lon = p.L * kDegPerRad;
        k += platform::Format("LongiTude%.10f\nLatiTude%.10f\nHight%.10f\n", lon, lat, p.H);
        k += "</description>\n\t\t\t<name><![CDATA[]]></name>\n\t\t\t<styleUrl>#red</styleUrl>\n\t\t\t<Point>\n";
        k += platform::Format("\t\t\t\t<coordinates>%.10f,%.10f</coordinates>\n", lon, lat);
        k += "\t\t\t</Point>\n\t\t\t</Placemark>\n\t\t\t<Placemark>\n\t\t\t\t<open>1</open>\n";
        if (i + 1 < n) k += "\t\t\t\t<description>\n";
        line += platform::Format("%.10f,%.10f ", lon, lat);
    }
    if (n > 0) k += "\t\t\t\t<LineString>\n\t\t\t\t\t<coordinates>" + line + "</coordinates>\n\t\t\t\t</LineString>\n";
    else k += "</description>\n";  // no epoch: the open description still closes
    k += "\t\t\t</Placemark>\n\t</Folder>\n"
         "\t<KmlSimpleExtensionGroup xmlns:ns5=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "ns5:type=\"BalloonStyleType\">\n"
         "\t\t<bgColor>FFFFEFEF</bgColor>\n\t\t<textColor>FF800000</textColor>\n"
         "\t</KmlSimpleExtensionGroup>\n</kml>\n";
    return k;
}

