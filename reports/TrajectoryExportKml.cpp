// The trajectory as a KML 2.2 document for Google Earth.
#include <fstream>
#include <string>
#include <vector>

#include "model/CollectPoint.h"
#include "model/Record.h"
#include "platform/Text.h"
#include "reports/TrajectoryExport.h"
#include "platform/AsideFile.h"

namespace {

// Builds a KML document with one labelled placemark per item and a line through them all. The two
// public writers first collect KmlItem values in radians, which is the only part the progress
// covers, and WriteKml then writes the document in one go. The opening and closing tags are spread
// over WriteHead, the item loop and WriteTail: each leaves a placemark open for the next, so a
// change to one of them has to be matched in the others.
constexpr double kDegreesPerRadian = 57.29577951308232;

// Only indents and ends lines. It neither balances tags nor escapes text, so both are up to the
// caller. It keeps a reference, and the stream must outlive it.
class KmlLines {
public:
    explicit KmlLines(std::ofstream& file) : m_file(file) {}
    // Tabs, the text and the CR LF line end the documents always had.
    void Line(int tabs, const std::string& text) { m_file << std::string(tabs, '\t') << text << "\r\n"; }

private:
    std::ofstream& m_file;
};

// Ends inside an open description, which WriteKml must close with or without items.
void WriteHead(KmlLines& k) {
    k.Line(0, R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)");
    k.Line(0, R"(<kml xmlns="http://www.opengis.net/kml/2.2" xmlns:gx="http://www.google.com/kml/ext/2.2" )"
              R"(xmlns:atom="http://www.w3.org/2005/Atom" xmlns:xal="urn:oasis:names:tc:ciq:xsdschema:xAL:2.0">)");
    k.Line(1, "<Folder>");
    // The placemarks point to this id as "#red"; change both together.
    k.Line(2, R"(<Style id="red">)");
    k.Line(3, "<IconStyle>");
    // KML orders colours as alpha, blue, green, red, so this is opaque red.
    k.Line(4, "<color>FF0000FF</color>");
    k.Line(4, "<colorMode>normal</colorMode>");
    k.Line(4, "<scale>0.4</scale>");
    k.Line(4, "<heading>0.0</heading>");
    k.Line(4, "<Icon>");
    k.Line(5, "<href>http://maps.google.com/mapfiles/kml/pal2/icon18.png</href>");
    k.Line(5, "<refreshInterval>0.0</refreshInterval>");
    k.Line(5, "<viewRefreshTime>0.0</viewRefreshTime>");
    k.Line(5, "<viewBoundScale>0.0</viewBoundScale>");
    k.Line(4, "</Icon>");
    k.Line(3, "</IconStyle>");
    k.Line(3, "<BalloonStyle>");
    k.Line(4, "<bgColor>FFFFEFEF</bgColor>");
    k.Line(4, "<textColor>FF800000</textColor>");
    k.Line(3, "</BalloonStyle>");
    k.Line(2, "</Style>");
    k.Line(2, "<Placemark>");
    k.Line(3, "<open>1</open>");
    k.Line(3, "<description>");
}

// Begins by closing a placemark, so exactly one must be open when it is called.
void WriteTail(KmlLines& k) {
    k.Line(3, "</Placemark>");
    k.Line(1, "</Folder>");
    k.Line(1, R"(<KmlSimpleExtensionGroup xmlns:ns5="http://www.w3.org/2001/XMLSchema-instance" )"
              R"(ns5:type="BalloonStyleType">)");
    k.Line(2, "<bgColor>FFFFEFEF</bgColor>");
    k.Line(2, "<textColor>FF800000</textColor>");
    k.Line(1, "</KmlSimpleExtensionGroup>");
    k.Line(0, "</kml>");
}

// A label from a file as CDATA content: a "]]>" inside would end the
// section early, so it is split across two sections.
std::string CdataText(const std::string& text) {
    std::string out;
    for (size_t at = 0;;) {
        const size_t hit = text.find("]]>", at);
        if (hit == std::string::npos) return out + text.substr(at);
        // For "a]]>b" the result is "a]]]]><![CDATA[>b": the first section holds "a]]", the second
        // ">b", and a reader joins them to the original text.
        out += text.substr(at, hit - at) + "]]]]><![CDATA[>";
        // Steps over the whole mark in the input. The inserted text is never searched, so the loop
        // always moves forward and ends.
        at = hit + 3;
    }
}

// WriteRecordKml fills this by position, so the order of name, latitude, longitude and height must
// stay.
struct KmlItem {
    std::string name;
    double latRad = 0.0, lonRad = 0.0, heightM = 0.0;
};

// Each item fills the placemark and description the step before opened,
// then opens the next placemark; the last one holds the track. Without any
// item the head's placemark gets an empty description, so the document is
// well formed whatever the data.
bool WriteKml(const std::string& path, const std::vector<KmlItem>& items) {
    platform::AsideFile aside(path);
    if (!aside.IsOpen()) return false;
    std::ofstream& file = aside.Stream();
    KmlLines k(file);
    WriteHead(k);
    std::string track;
    for (size_t i = 0; i < items.size(); ++i) {
        const double lonDeg = items[i].lonRad * kDegreesPerRadian, latDeg = items[i].latRad * kDegreesPerRadian;
        // The words run straight into the number, as in "LongiTude113.5000000000", and become the
        // text of the description.
        k.Line(0, platform::Format("LongiTude%.10f", lonDeg));
        k.Line(0, platform::Format("LatiTude%.10f", latDeg));
        k.Line(0, platform::Format("Hight%.10f", items[i].heightM));
        k.Line(0, "</description>");
        // CDATA lets a label contain "&" or "<" without breaking the XML.
        k.Line(3, "<name><![CDATA[" + CdataText(items[i].name) + "]]></name>");
        k.Line(3, "<styleUrl>#red</styleUrl>");
        k.Line(3, "<Point>");
        // KML puts longitude before latitude. The height is left out here and appears only in the
        // description.
        k.Line(4, platform::Format("<coordinates>%.10f,%.10f</coordinates>", lonDeg, latDeg));
        k.Line(3, "</Point>");
        k.Line(3, "</Placemark>");
        k.Line(3, "<Placemark>");
        k.Line(4, "<open>1</open>");
        // The last placemark gets no description because the track goes into it. Two items
        // therefore make three placemarks.
        if (i + 1 < items.size()) k.Line(4, "<description>");
        // The space separates the tuples, as a KML coordinate list needs.
        track += platform::Format("%.10f,%.10f ", lonDeg, latDeg);
    }
    if (!items.empty()) {
        k.Line(4, "<LineString>");
        k.Line(5, "<coordinates>" + track + "</coordinates>");
        k.Line(4, "</LineString>");
    } else {
        k.Line(0, "</description>");
    }
    WriteTail(k);
    return aside.Commit();
}

}  // namespace

bool TrajectoryExporter::WriteRecordKml(ITrajectoryProgress& progress, const std::string& path,
                                        const TrajectorySource& source) {
    const int count = static_cast<int>(source.records.size());
    progress.SetRange(0, count);
    std::vector<KmlItem> items;
    for (int i = 0; i < count; ++i) {
        progress.SetPos(i);
        const BLH p = source.records[i].record->GetPositionRecord();
        // The name is the track index as it stands, while the CSV prints it plus one: placemark
        // "0" is the CSV's No. 1.
        items.push_back({std::to_string(source.records[i].trackIndex), p.B, p.L, p.H});
    }
    return WriteKml(path, items);
}

bool TrajectoryExporter::WritePointKml(ITrajectoryProgress& progress, const std::string& path,
                                       const TrajectorySource& source, int heightType) {
    const int count = static_cast<int>(source.points.size());
    progress.SetRange(0, count);
    std::vector<KmlItem> items;
    for (int i = 0; i < count; ++i) {
        progress.SetPos(i);
        const CCollectPoint& point = *source.points[i];
        // Sets only the name; the position keeps its zeros until the call below fills it.
        KmlItem item{point.GetLabel()};
        if (!point.GetMeanPosition(source.baseStation, kCoordGeodetic, item.latRad, item.lonRad, item.heightM))
            continue;  // a point without records has no place
        // A height type other than 0 takes the undulation off: 50.0 with an undulation of 12.5
        // becomes 37.5. This changes the described height, not the place on the map.
        if (heightType != 0) item.heightM -= source.endUndulation;
        items.push_back(item);
    }
    return WriteKml(path, items);
}
