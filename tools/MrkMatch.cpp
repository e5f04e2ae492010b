/*
 * Joins shutter events, the photos beside them and a trajectory into camera positions.
 * SelectFolder comes first: it turns the events into points labelled with their numbers and has
 * the trajectory attach epochs. Rows and WriteOutput then walk those points, find the event and
 * photo again through the label, and compute the position with CameraPosition. StartOutput runs
 * WriteOutput on a worker that reads the same members without a lock, so no other folder may be
 * selected until that worker has ended.
 */
#include "tools/MrkMatch.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/GnssTime.h"
#include "model/CollectPoint.h"
#include "model/Record.h"
#include "platform/Text.h"
#include "reports/ReportText.h"
#include "tools/AtoiText.h"
#include "tools/ExifGeotag.h"
#include "tools/MatchMessages.h"

namespace fs = std::filesystem;

namespace {

constexpr double kDegPerRad = 180 / 3.141592653589793;
constexpr const char* kExifComment = "VESTREL KELDGNSS";

// The first ".mrk" file of the folder in name order (any case of the extension).
std::string FirstEventFile(const std::string& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(folder), ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code lets an entry whose type cannot be read be skipped without ending
        // the walk.
        std::error_code typeError;
        if (it->is_regular_file(typeError) && platform::EqualsNoCase(it->path().extension().string(), ".mrk"))
            found.push_back(it->path());
    }
    if (found.empty()) return {};
    return std::min_element(found.begin(), found.end())->string();
}

// Reverses the "%d" label SelectFolder gives each point: event 42 becomes label "42" and reads
// back as 42, the key for both the event and the photo lookup.
int PointNumber(const CCollectPoint& point) { return AtoiText(point.GetLabel()); }

}  // namespace

bool CameraPosition(const CCollectPoint& point, const CStation* start, const CItemMRK& event, double& latDeg,
                    double& lonDeg, double& heightM) {
    BLH antenna;
    if (!point.GetMeanPosition(start, kCoordGeodetic, antenna.B, antenna.L, antenna.H)) return false;
    // The file gives millimetres, the coordinates are metres: a northMm of -26 becomes -0.026.
    const XYZ offsetNeu(event.northMm / 1000.0, event.eastMm / 1000.0, event.verticalMm / 1000.0);
    XYZ camera;
    // North, east and up depend on the place, so the offset is turned into ECEF axes at the
    // antenna's own latitude and longitude, added there, and the sum converted back to geodetic.
    camera.FromBLH(antenna);
    camera += NeuToXyz(antenna, offsetNeu);
    const BLH position(camera);
    latDeg = position.B * kDegPerRad;
    lonDeg = position.L * kDegPerRad;
    heightM = position.H;
    return true;
}

CMrkMatch::~CMrkMatch() { WaitOutput(); }

int CMrkMatch::SelectFolder(const std::string& folder) {
    // Read into new lists: a folder that fails its checks leaves the match
    // shown before (its rows, photos and events) as it was.
    CFilePicDJ photos;
    if (!photos.Load(folder)) return kMsgInvalidPhotoFolder;
    const std::string eventFile = FirstEventFile(folder);
    if (eventFile.empty()) return kMsgNoMrkFile;
    MrkEventList events;
    if (!events.Load(eventFile)) return kMsgMrkUnreadable;
    // Only the counts are compared here; photos pair with events by number.
    if (events.GetCount() != photos.GetCount()) return kMsgPhotoCountMismatch;

    m_folder = folder;
    m_photos = photos;
    m_events = events;
    // From here the earlier match is gone. If no point survives the attaching, the new folder,
    // photos and events stay but the point list is empty, and CheckOutput then refuses the output.
    m_points.Clear();
    CItemMRK e;
    for (bool ok = m_events.GetFirst(e); ok; ok = m_events.GetNext(e))
        m_points.AddCollectPoint(platform::Format("%d", e.index), e.week, e.second, e.week, e.second, 0.0);
    // Event times are GPS time as the drone wrote them: no leap seconds, no zone.
    m_track.BuildCollectPoints(m_points);
    return m_points.GetPointCount() == 0 ? kMsgMrkTimeMismatch : 0;
}

std::vector<MrkMatchRow> CMrkMatch::Rows() const {
    std::vector<MrkMatchRow> rows;
    for (int i = 0; i < m_points.GetPointCount(); ++i) {
        const CCollectPoint& point = *m_points.GetPointAt(i);
        CItemMRK event;
        double lat = 0, lon = 0, h = 0;
        if (!m_events.Lookup(PointNumber(point), event) ||
            !CameraPosition(point, m_track.GetStartStation(), event, lat, lon, h))
            continue;
        MrkMatchRow row;
        // Numbered by rows kept, not by point index, so a skipped point leaves no gap in the list.
        row.num = platform::Format("%d", static_cast<int>(rows.size()) + 1);
        // Equal counts do not mean equal numbers: with events 1 and 2 and photos 1 and 3, event 2
        // is listed under its label "2", while WriteOutput skips it because Matched needs a photo
        // too.
        if (!m_photos.Lookup(event.index, row.picture)) row.picture = point.GetLabel();
        std::string date;
        FormatGpsDateTime(point.GetWeek(1), point.GetStartOrShiftedEnd(1), date, row.time);
        row.height = platform::Format("%.4lf", h);
        row.lat = platform::Format("%.10lf", lat);
        row.lon = platform::Format("%.10lf", lon);
        rows.push_back(row);
    }
    return rows;
}

int CMrkMatch::CheckOutput() const {
    return (m_folder.empty() || m_points.GetPointCount() == 0) ? kMsgChooseFolderFirst : 0;
}

std::string CMrkMatch::ReportFolder(const std::string& projectFolder) {
    return (fs::path(projectFolder) / "Report" / "Match").string() + "/";
}

bool CMrkMatch::Matched(const CCollectPoint& point, CItemMRK& event, std::string& photo) const {
    return m_events.Lookup(PointNumber(point), event) && m_photos.Lookup(event.index, photo);
}

namespace {

// A fresh tagged copy of the photo in the report folder: tagged under a
// temporary name and renamed over any copy of an earlier output, so the
// tags are written once into the camera's own bytes.
bool WriteTaggedCopy(const fs::path& source, const fs::path& target, double lat, double lon, double h) {
    // Kept in the target's folder so that the rename does not cross file systems: "a.jpg" is built
    // as ".a.jpg.part".
    const fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".part");
    std::error_code ec;
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
    bool ok = !ec && WriteGpsExif(temporary.string(), lat, lon, h) &&
              WriteExifComment(temporary.string(), kExifComment);
    if (ok) fs::rename(temporary, target, ec);
    ok = ok && !ec;
    // The outcome is already settled in ok, so reusing ec for the clean-up cannot change the
    // answer.
    if (!ok) fs::remove(temporary, ec);
    return ok;
}

}  // namespace

// The report folder must exist beforehand: neither opening the table nor copying a photo creates a
// directory. Points without an event, photo or position are passed over and do not count as
// failures.
MrkOutputResult CMrkMatch::WriteOutput(const std::string& reportFolder, bool csv, bool exif,
                                       const std::function<void(int, int)>& progress) const {
    MrkOutputResult result;
    result.reportFolder = reportFolder;
    // The baseline's name comes from the project: one file-name component.
    const std::string name = ToFileComponent(m_track.GetName());
    const fs::path csvPath = fs::path(reportFolder) / (name + " Mrk.csv");
    // The table grows under this name and is renamed at the end, so a table from an earlier output
    // stays whole until the new one is complete.
    const fs::path csvPart = fs::path(reportFolder) / ("." + name + " Mrk.csv.part");
    std::ofstream csvFile;
    bool writeCsv = csv;
    if (csv) {
        csvFile.open(csvPart, std::ios::binary | std::ios::trunc);
        if (!csvFile) {
            writeCsv = false;  // the photos are still tagged
            result.error = "无法创建! " + csvPath.string();
        }
    }
    platform::CrLfWriter out(csvFile);
    int failedPhotos = 0;
    const int n = m_points.GetPointCount();
    for (int i = 0; i < n; ++i) {
        // Called before the point is checked, so skipped points move the progress too.
        progress(i, n);
        const CCollectPoint& point = *m_points.GetPointAt(i);
        CItemMRK event;
        std::string photo;
        double lat = 0, lon = 0, h = 0;
        if (!Matched(point, event, photo) || !CameraPosition(point, m_track.GetStartStation(), event, lat, lon, h))
            continue;
        if (writeCsv)
            out.Printf("%-5s, %-18s, %.10lf, %.10lf, %.4lf\n", EscapeCsv(point.GetLabel()).c_str(),
                       EscapeCsv(photo).c_str(), lat, lon, h);
        if (exif) {
            if (WriteTaggedCopy(fs::path(m_folder) / photo, fs::path(reportFolder) / photo, lat, lon, h))
                ++result.photosTagged;
            else
                ++failedPhotos;
        }
    }
    // Also reached with no points at all, so progress is called at least once.
    progress(n, n);
    if (writeCsv) {
        // Closing flushes the last buffered bytes, so a full disk may show only now; the stream
        // state is therefore tested after it, and the rename happens only when both writer and
        // stream are good.
        csvFile.close();
        std::error_code ec;
        if (out.Good() && !csvFile.fail()) fs::rename(csvPart, csvPath, ec);
        if (!out.Good() || csvFile.fail() || ec) {
            fs::remove(csvPart, ec);
            result.error = "写入失败! " + csvPath.string();
        }
    }
    if (failedPhotos > 0) {
        // A table failure may already be noted; the photo count goes on a line of its own below
        // it.
        if (!result.error.empty()) result.error += "\r\n";
        result.error += platform::Format("%d 张图片无法写入 Exif", failedPhotos);
    }
    return result;
}

bool CMrkMatch::StartOutput(const MrkOutputRequest& request, platform::MessageTarget& dialog) {
    if (!request.csv && !request.exif) return false;
    if (!m_idle) return false;
    // The last worker may have finished but not been joined, and assigning to a std::thread that
    // is still joinable ends the program.
    WaitOutput();
    // Idle ends before the thread exists, so a close in between is refused too.
    m_idle = false;
    // The request is copied because the caller's may be gone while the thread runs; the dialog and
    // this object are only referred to and must stay alive.
    m_worker = std::thread([this, request, &dialog] {
        const std::string folder = ReportFolder(request.projectFolder);
        bool rangeSent = false;
        const MrkOutputResult result = WriteOutput(folder, request.csv, request.exif, [&](int i, int n) {
            // The number of points is known only inside WriteOutput, so the first progress call
            // posts the range ahead of its position.
            if (!rangeSent) {
                dialog.Post(kMsgMrkOutput, kMrkProgressRange, n);
                rangeSent = true;
            }
            dialog.Post(kMsgMrkOutput, kMrkProgressPosition, i);
        });
        // Set before the end is sent, so a dialog handling that message already gets 0 from
        // CloseRequest. Send returns only after the handling, which keeps the local result valid
        // for it.
        m_idle = true;
        dialog.Send(kMsgMrkOutput, kMrkOutputEnded, reinterpret_cast<intptr_t>(&result));
    });
    return true;
}

void CMrkMatch::WaitOutput() {
    // Not joinable before the first output or after an earlier join, so repeated calls do nothing.
    if (m_worker.joinable()) m_worker.join();
}
