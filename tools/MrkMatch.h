// Camera event matching without its window: the events of a drone's ".mrk"
// file, the photos beside it and a kinematic trajectory joined into camera
// positions, shown as list rows and written as a CSV table and geotagged
// photo copies by one worker thread.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "model/CollectPointLog.h"
#include "platform/MessageTarget.h"
#include "tools/MatchTrajectory.h"
#include "tools/MrkEventFile.h"
#include "tools/PhotoList.h"

// The camera position of an event: the antenna position of the point's
// epoch (relative to the start station, or the epoch's own ECEF position
// without one) moved by the event's north, east and up offsets. Degrees and
// metres; false when the point has no epoch.
bool CameraPosition(const CCollectPoint& point, const CStation* start, const CItemMRK& event, double& latDeg,
                    double& lonDeg, double& heightM);

// One row of the result list.
struct MrkMatchRow {
    std::string num, picture, time, height, lat, lon;
};

// What the output wrote: the report folder, and the failures to tell the
// user (a CSV table that could not be written; photos that could not be
// copied or tagged), empty when everything was written.
struct MrkOutputResult {
    std::string reportFolder;
    std::string error;
    int photosTagged = 0;
};

// The worker's messages to the dialog: code kMsgMrkOutput, wParam one of
// the steps below. Progress range and position are posted (lParam the
// value); the end is sent, lParam the address of the MrkOutputResult,
// valid while the call runs: the dialog re-enables its four controls, shows
// the error, or message 444 with the folder, and opens the folder.
inline constexpr uint32_t kMsgMrkOutput = platform::kWmUser + 111;
inline constexpr uintptr_t kMrkProgressRange = 1;
inline constexpr uintptr_t kMrkProgressPosition = 2;
inline constexpr uintptr_t kMrkOutputEnded = 3;

struct MrkOutputRequest {
    std::string projectFolder;  // the open project's folder
    bool csv = true;
    bool exif = false;
};

class CMrkMatch {
public:
    explicit CMrkMatch(IMatchTrajectory& track) : m_track(track) {}
    // Waits for a running output.
    ~CMrkMatch();
    CMrkMatch(const CMrkMatch&) = delete;
    CMrkMatch& operator=(const CMrkMatch&) = delete;

    // Matches the folder's photos and first ".mrk" file to the trajectory.
    // 0 when points were matched, else the message number (84, 108, 97, 107,
    // 103); before 103 a failing folder leaves the earlier match as it was.
    int SelectFolder(const std::string& folder);
    // The result list, one row per matched point with an event.
    std::vector<MrkMatchRow> Rows() const;

    // 102 when no folder was matched or no point is left; else 0.
    int CheckOutput() const;
    // Starts the worker when either output is asked for; false otherwise
    // (nothing happens) or while one runs. The dialog target must outlive
    // the worker (WaitOutput, or this object's end, joins it).
    bool StartOutput(const MrkOutputRequest& request, platform::MessageTarget& dialog);
    // Joins a finished or running worker. The dialog's thread must keep
    // handling messages meanwhile (the worker sends its end).
    void WaitOutput();
    bool IsIdle() const { return m_idle; }
    // 109 while the output writes (the dialog stays open); else 0.
    int CloseRequest() const { return m_idle ? 0 : 109; }

    // Writes the CSV and the tagged photo copies into the report folder
    // (the worker's writing, callable on its own). The two outputs do not
    // depend on each other: a table that cannot be written is reported and
    // the photos are still tagged. A photo already in the report folder is
    // replaced by a fresh tagged copy. progress(i, n) is told of every point.
    MrkOutputResult WriteOutput(const std::string& reportFolder, bool csv, bool exif,
                                const std::function<void(int, int)>& progress) const;
    static std::string ReportFolder(const std::string& projectFolder);

    const CollectPointLog& Points() const { return m_points; }
    const MrkEventList& Events() const { return m_events; }
    const CFilePicDJ& Photos() const { return m_photos; }

private:
    // The matched point's event and photo; false when it lacks either.
    bool Matched(const CCollectPoint& point, CItemMRK& event, std::string& photo) const;

    IMatchTrajectory& m_track;
    std::string m_folder;
    CFilePicDJ m_photos;
    MrkEventList m_events;
    CollectPointLog m_points;
    std::atomic<bool> m_idle{true};
    std::thread m_worker;
};
