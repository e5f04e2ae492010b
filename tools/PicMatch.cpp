/*
 * Pairs a rover file's markers with photos purely by order: the k-th marker in use gets the photo
 * with the k-th smallest number. Initialise comes first and builds the rows; SelectFolder and
 * ToggleRow both end in AssignPhotos, which pairs everything anew. WriteReport repeats that walk
 * for the CSV file, so the table shows the same pairs as the list.
 */
#include "tools/PicMatch.h"

#include <filesystem>
#include <fstream>

#include "core/GnssTime.h"
#include "model/Record.h"
#include "platform/Text.h"
#include "reports/ReportText.h"
#include "reports/ReportText.h"
#include "tools/MatchMessages.h"

namespace fs = std::filesystem;

namespace {

constexpr double kDegPerRad = 180 / 3.141592653589793;
constexpr const char* kNoPhoto = "--";

}  // namespace

void CPicMatch::Initialise() {
    m_rows.clear();
    m_used.clear();
    m_pointOfRow.clear();
    m_track.CopyEndFilePoints(m_markers);
    // Must follow the copy, which refills the log, and precede the loop: attaching drops points
    // outside the trajectory, and the indexes stored below count what remains.
    m_track.BuildCollectPoints(m_markers);
    for (int i = 0; i < m_markers.GetPointCount(); ++i) {
        const CCollectPoint& point = *m_markers.GetPointAt(i);
        double B = 0, L = 0, H = 0;
        // A point without a position gets no row, so row and point indexes can part: if point 0 is
        // skipped, row 0 stands for point 1. m_pointOfRow keeps that link for WriteReport.
        if (!point.GetMeanPosition(m_track.GetStartStation(), kCoordGeodetic, B, L, H)) continue;
        PicMatchRow row;
        row.picture = kNoPhoto;
        row.used = "√";
        row.marker = point.GetLabel();
        std::string date;
        FormatGpsDateTime(point.GetWeek(1), point.GetStartOrShiftedEnd(1), date, row.time);
        row.solution = point.GetSolutionTypeName();
        row.height = platform::Format("%.4lf", H);
        row.lat = platform::Format("%.10lf", B * kDegPerRad);
        row.lon = platform::Format("%.10lf", L * kDegPerRad);
        m_rows.push_back(row);
        m_used.push_back(1);
        m_pointOfRow.push_back(i);
    }
    m_photoCountText = "0";
}

std::string CPicMatch::MarkerCountText() const {
    int used = 0;
    // The flags are 1 or 0, so their sum is the count: three rows with one switched off give
    // "2/3".
    for (int u : m_used) used += u;
    return platform::Format("%d/%d", used, static_cast<int>(m_used.size()));
}

int CPicMatch::SelectFolder(const std::string& folder) {
    CFilePicDSC photos;
    // Loaded into a local list, so a folder without usable photos leaves the present photos and
    // pairs alone.
    if (!photos.Load(folder)) return kMsgInvalidPhotoFolder;
    m_photos = photos;
    m_folder = folder;
    AssignPhotos();
    m_photoCountText = platform::Format("%d", m_photos.GetCount());
    return 0;
}

void CPicMatch::ToggleRow(int row) {
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
    int& used = m_used[static_cast<size_t>(row)];
    used = used ? 0 : 1;
    m_rows[static_cast<size_t>(row)].used = used ? "√" : "×";
    AssignPhotos();
}

void CPicMatch::AssignPhotos() {
    // Counts used rows only, so switching one off moves the later photos up: with photos A, B, C
    // and the second of three rows off, the first gets A, the second "--" and the third B.
    int n = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        m_rows[i].picture = kNoPhoto;
        if (!m_used[i]) continue;
        int number = 0;
        if (!m_photos.GetAt(n++, number, m_rows[i].picture)) m_rows[i].picture = kNoPhoto;
    }
}

std::string CPicMatch::ReportFolder(const std::string& projectFolder) {
    return (fs::path(projectFolder) / "Report" / "Dynamic Baseline").string() + "/";
}

int CPicMatch::WriteReport(const std::string& projectFolder, std::string& csvPath) const {
    // Cleared first, so an empty path beside a return of 0 tells the caller that no report was
    // written.
    csvPath.clear();
    if (m_photos.GetCount() == 0) return kMsgChoosePhotosFirst;
    // The baseline's name comes from the project: one file-name component.
    const fs::path path = fs::path(ReportFolder(projectFolder)) / (ToFileComponent(m_track.GetName()) + " Pic.csv");
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return 0;  // nothing written, nothing said
    platform::CrLfWriter out(file);
    int n = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (!m_used[i]) continue;
        double B = 0, L = 0, H = 0;
        // Computed again from the point, as the row holds only rounded text. Initialise made rows
        // only for points that gave a position.
        m_markers.GetPointAt(m_pointOfRow[i])->GetMeanPosition(m_track.GetStartStation(), kCoordGeodetic, B, L, H);
        int number = 0;
        std::string photo;
        if (!m_photos.GetAt(n, number, photo)) break;  // more used markers than photos
        out.Printf("%-5s, %.10lf, %.10lf, %.4lf\n", EscapeCsv(photo).c_str(), B * kDegPerRad, L * kDegPerRad, H);
        ++n;
    }
    csvPath = path.string();
    return 0;
}
