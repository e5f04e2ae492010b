// Photo matching without its window: the markers of a kinematic baseline's
// rover file, placed on its trajectory, paired in order with the photos of
// a folder in ascending photo number. Markers can be left out; the pairs
// are written as a CSV table. Everything runs on the caller's thread.
#pragma once

#include <string>
#include <vector>

#include "model/CollectPointLog.h"
#include "tools/MatchTrajectory.h"
#include "tools/PhotoList.h"

struct PicMatchRow {
    std::string picture, used, marker, time, solution, height, lat, lon;
};

class CPicMatch {
public:
    explicit CPicMatch(IMatchTrajectory& track) : m_track(track) {}

    // Takes the rover file's markers, gives each its trajectory epoch and
    // makes one used row per marker left (antenna positions, no offset).
    void Initialise();
    // Pairs the folder's photos with the used rows; 84 when it holds no
    // photo (folder, photos and rows stay as they were), else 0.
    int SelectFolder(const std::string& folder);
    // A used row becomes left out and the reverse; outside the rows nothing.
    void ToggleRow(int row);
    // 86 when no photo was chosen. Otherwise writes "<name> Pic.csv" into
    // the project's kinematic report folder and answers 0; csvPath is the
    // file written, empty when it could not be created.
    int WriteReport(const std::string& projectFolder, std::string& csvPath) const;
    static std::string ReportFolder(const std::string& projectFolder);

    const std::vector<PicMatchRow>& Rows() const { return m_rows; }
    const std::string& Folder() const { return m_folder; }
    std::string MarkerCountText() const;
    std::string PhotoCountText() const { return m_photoCountText; }

private:
    // Gives each used row, in order, the next photo by ascending number.
    void AssignPhotos();

    IMatchTrajectory& m_track;
    CollectPointLog m_markers;
    std::vector<int> m_used;  // one per row: 1 used, 0 left out
    std::vector<int> m_pointOfRow;
    std::vector<PicMatchRow> m_rows;
    CFilePicDSC m_photos;
    std::string m_folder;
    std::string m_photoCountText = "0";
};
