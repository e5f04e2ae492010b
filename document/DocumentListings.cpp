// The plain-text listings beside the project: brief results (.iss),
// detailed results (_detailed_report.txt) and the observation-file check
// (.ofc), all under one listing header. They are written in the text mode
// the format has always had (CR LF line ends).
#include <cmath>
#include <ctime>

#include "core/Angle.h"
#include "core/MessageBox.h"
#include "document/DocumentListener.h"
#include "document/ExportText.h"
#include "document/LibraryFiles.h"
#include "document/VestrelDoc.h"
#include "model/Station.h"
#include "obsio/ObsFile.h"
#include "platform/Text.h"
#include "processing/Geodetic.h"

namespace {

// Builds each listing as one string with bare line feeds, beginning with the header from
// MakeListingHeader, and passes it to WriteListing, which converts the line ends and saves it. A
// failed save ends in a message box and a false result; only after a good one is the listener, if
// there is one, given the path to show. The result listings walk the stations, while the
// observation-file check compares the files pair by pair on marker name and distance.
constexpr const char* kCannotCreateText = "无法创建!";

std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

std::string Rule() { return Repeat('*', 92) + "\n"; }

// The input must hold bare line feeds: a text that already had CR LF would come out as CR CR LF.
// The reserve allows for one line end in sixteen characters; a text with more of them merely
// reallocates.
std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

bool WriteListing(const std::string& path, const std::string& text) {
    if (SaveLibraryFile(path, WithCrLf(text))) return true;
    ShowMessageBox(path + " " + kCannotCreateText, 2, false, false);
    return false;
}

}  // namespace

// Replaces the time source of the listing header; an empty function brings the system time back.
void CVestrelDoc::SetListingClock(std::function<std::time_t()> clock) { m_listingClock = std::move(clock); }

std::string CVestrelDoc::MakeListingHeader(const std::string& title) const {
    const std::time_t now = m_listingClock ? m_listingClock() : std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char when[64];
    // strftime returns 0 when the text does not fit, and the buffer is then unspecified, so the
    // string is built from n and comes out empty in that case. A four-digit year takes 20
    // characters of the 64.
    const size_t n = std::strftime(when, sizeof when, "%Y-%m-%d  %H:%M:%S", &local);
    const std::string datum = m_objects.geodetic ? m_objects.geodetic->GetDatum().name.Str() : std::string();
    std::string out = "\n" + Repeat(' ', 33) + title + Repeat(' ', 32) + "\n" + Repeat(' ', 92) + "\n" + Rule() + "\n";
    out += "1.工程属性:\n";
    out += "        a.任务名: " + m_projectName + "\n";
    out += "        b.创建时间: " + std::string(when, n) + "\n";
    out += "        c.坐标系名: " + datum + "\n";
    out += "\n" + Rule() + "\n\n" + Rule() + "\n";
    return out;
}

std::string CVestrelDoc::ListingRule() { return Rule(); }

std::string CVestrelDoc::BriefResultsPath() const { return GetProjectPathName() + ".iss"; }
std::string CVestrelDoc::DetailedResultsPath() const { return GetProjectPathName() + "_detailed_report.txt"; }
std::string CVestrelDoc::ObsFileCheckPath() const { return GetProjectPathName() + ".ofc"; }

// Both result listings differ only in title, target path and the format argument of
// StationCoordinateText, where detailed passes 0 and brief passes 1.
bool CVestrelDoc::WriteResultsListing(bool detailed) {
    const ProjectGeodesy& project = *GetProjectGeodesy();
    std::string out = MakeListingHeader(detailed ? "详细报告结果" : "简明成果报告");
    out += "2.站点信息细节:\n";
    for (int i = 0; i < GetStationCount(); ++i)
        if (const CStation* s = GetStation(i))
            out += exporttext::StationCoordinateText(*s, detailed ? 0 : 1, &project);
    out += Rule();
    const std::string path = detailed ? DetailedResultsPath() : BriefResultsPath();
    if (!WriteListing(path, out)) return false;
    if (m_listener) m_listener->ShowReport(path);
    return true;
}

bool CVestrelDoc::OnBriefResults() { return WriteResultsListing(false); }
bool CVestrelDoc::OnDetailedResults() { return WriteResultsListing(true); }

// Reports two kinds of suspicious pair: the same marker more than 300 m apart, then different
// markers less than 100 m apart. Two files 200 m apart appear in neither part, whatever their
// markers.
bool CVestrelDoc::OnCheckObsFiles() {
    std::string out = MakeListingHeader("观测文件检测结果");
    struct Entry {
        std::string file, marker;
        XYZ position;
    };
    // The names are cleaned once here, so the marker comparisons below work on the same text that
    // is printed.
    std::vector<Entry> files;
    for (int i = 0; i < GetObsFileCount(); ++i)
        if (const CObsFile* f = GetObsFile(i))
            files.push_back({exporttext::CleanUtf8(f->GetFileName()), exporttext::CleanUtf8(f->GetMarkerName()),
                             f->GetXyz()});
    const auto line = [&](const Entry& a, const Entry& b, const char* what, double d) {
        return platform::Format(" %s: %s (%s: %s) %s %s %s (%s: %s) %s: %10.1fm!\n", "文件", a.file.c_str(), "站点",
                                a.marker.c_str(), "和", "文件", b.file.c_str(), "站点", b.marker.c_str(), what, d);
    };
    // Straight-line distance through space between the two XYZ positions, not a distance along the
    // ellipsoid.
    const auto distance = [](const XYZ& a, const XYZ& b) {
        return std::sqrt((b.X - a.X) * (b.X - a.X) + (b.Y - a.Y) * (b.Y - a.Y) + (b.Z - a.Z) * (b.Z - a.Z));
    };
    // Starting j after i visits each pair once and never compares a file with itself: three files
    // give (0,1), (0,2) and (1,2).
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = i + 1; j < files.size(); ++j) {
            const double d = distance(files[i].position, files[j].position);
            // The limit is exclusive: 300.0 m exactly is not reported, 300.1 m is.
            if (files[i].marker == files[j].marker && d > 300.0) out += line(files[i], files[j], "坐标异常，单点定位误差", d);
        }
    // Written even when the first part found nothing, so a reader can tell which part a line
    // belongs to.
    out += Repeat('-', 95) + "\n";
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = i + 1; j < files.size(); ++j) {
            const double d = distance(files[i].position, files[j].position);
            if (files[i].marker != files[j].marker && d < 100.0) out += line(files[i], files[j], "同一个点？单点定位误差", d);
        }
    const std::string path = ObsFileCheckPath();
    if (!WriteListing(path, out)) return false;
    if (m_listener) m_listener->ShowReport(path);
    return true;
}
