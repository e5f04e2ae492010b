// What the observation file does with the static solver: its ephemerides
// and precise orbits, its station facts, single point positions and the
// azimuth/elevation tracks of its satellites.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/CoordSys.h"
#include "core/Satellites.h"
#include "model/ProjectGeodesy.h"
#include "obsio/FileRinex.h"
#include "obsio/GpsWeekTime.h"
#include "obsio/ObsFile.h"
#include "obsio/ObsFileServices.h"
#include "obsio/Orbit.h"

namespace {

// Loads the ephemerides of an observation file, hands copies of them and any precise orbit blocks
// to the solver, and uses that solver for positions and satellite tracks. The records come from
// the attached navigation files or, when none are attached, from the file's own reader. A run goes
// from OpenPositioning, which fills and opens the solve record, through SendEphemerides to
// CloseSolverRun; OpenRun joins the first two steps and loads the records if that has not happened
// yet. Changing the attached files clears the loaded flag, so the next load reads again.
constexpr int kMaxNavFilesInStation = 8;
// Without an averaging page, reading stops beyond this many epochs, provided an approximate
// position is set by then.
constexpr int kPositionEpochLimit = 1000;
constexpr int kPositionSuccessLimit = 20;
// A stored position this close to the new mean is left as it is.
constexpr double kPositionKeptWithinM = 100.0;
constexpr double kTrackStepS = 60.0;

// The precise orbit of the attached SP3 files: one for the program, made on
// the first load that finds navigation files.
COrbit& ProgramOrbit() {
    static COrbit orbit;
    return orbit;
}

// Cuts the text to the field (NUL included).
template <size_t N>
void CopyText(char (&field)[N], const std::string& text, size_t maxChars) {
    // N - 1 keeps a byte for the terminator, so a limit larger than the array cannot overrun it. A
    // 300-character path with a limit of 259 in a 260-byte field keeps 259 characters.
    const size_t n = std::min({text.size(), maxChars, N - 1});
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// All three components must differ from zero, so a position with only some of them filled counts
// as missing.
bool IsSet(const XYZ& p) { return std::fabs(p.X) > 1e-20 && std::fabs(p.Y) > 1e-20 && std::fabs(p.Z) > 1e-20; }

// The two ephemeris walks: each array has its own cursor.
template <class Record>
bool FirstRecord(const std::vector<Record>& records, size_t& cursor, Record* out) {
    // An empty array leaves both the cursor and the output untouched.
    if (records.empty()) return false;
    cursor = 0;
    *out = records[0];
    return true;
}

template <class Record>
bool NextRecord(const std::vector<Record>& records, size_t& cursor, Record* out) {
    // The cursor stops at the size, so repeated calls past the end keep returning false. With
    // three records, the calls after FirstRecord give records 1 and 2, then the cursor stays at 3.
    if (cursor < records.size()) ++cursor;
    if (cursor >= records.size()) return false;
    *out = records[cursor];
    return true;
}

}  // namespace

// ---- ephemerides ----

int CObsFile::LoadEphemerides(bool send, StaticSolverPort* solver) {
    int result = 0;
    // A repeated call reads nothing and returns the number of records held, but it still takes the
    // date and can still send.
    if (m_ephemeridesLoaded) {
        result = GetGloEphemerisCount() + GetEphemerisCount();
    } else {
        // Set before reading, so a file that yields no records is not read again until its
        // navigation files change.
        m_ephemeridesLoaded = true;
        m_ephemerides.clear();
        m_gloEphemerides.clear();
        m_unreadNavFiles.clear();
        if (m_navFiles.GetFileCount() == 0) {
            result = m_reader ? m_reader->ReadEphemerides(&m_ephemerides, &m_gloEphemerides) : 0;
            // A RINEX file's navigation files lie beside it; other readers
            // read their own file, and one without ephemerides gets the
            // import's question for navigation files instead.
            if (const auto* rinex = dynamic_cast<const CFileRinex*>(m_reader.get()))
                m_unreadNavFiles = rinex->GetUnreadNavFiles();
        } else {
            result = m_navFiles.LoadEphemerides(&m_ephemerides, &m_gloEphemerides);
            m_unreadNavFiles = m_navFiles.GetUnreadFiles();
        }
    }
    TakeDateFromEphemerides();
    // Only this path keeps the refusal text in the member; the run openers below pass null and
    // leave it as it was.
    if (send && solver) SendEphemerides(solver, &m_preciseOrbitRefusal);
    return result;
}

// Precise orbit blocks go first, then the broadcast records. The returned count is of the
// broadcast records held, including those skipped as invalid, and OpenRun's callers take zero as
// nothing to solve with.
int CObsFile::SendEphemerides(StaticSolverPort* solver, std::string* preciseOrbitRefusal) const {
    std::string refusal;
    if (m_navFiles.GetFileCount() > 0) {
        COrbit& orbit = ProgramOrbit();
        // The orbit outlives this call, so the refusal of an earlier read has to go before this
        // one.
        orbit.ClearRefusal();
        const int preciseEpochs = m_navFiles.ReadPreciseOrbits(&orbit);
        if (preciseEpochs == 0 && !orbit.Refusal().empty())
            refusal = "精密星历未被采用, 仍用广播星历: " + orbit.Refusal();
        if (preciseEpochs > 0 && orbit.Covers(m_firstSecond, m_lastSecond) > 0) {
            int sent = 0;
            for (int i = 0; i < orbit.EpochCount(); ++i) {
                const tagEpochOrbit& block = orbit.Block(i);
                // Blocks off the kOrbitBlockSeconds grid are skipped, while the index passed on
                // counts only the blocks sent and so has no gaps. If blocks 0, 3 and 6 lie on the
                // grid, the solver gets them as 0, 1 and 2.
                if (static_cast<int>(block.time) % kOrbitBlockSeconds != 0) continue;
                solver->SendEpochOrbit(sent++, orbit.SatelliteCount(), orbit.SatelliteList().data(), &block);
            }
        }
    }
    // The solver is handed copies: the records stay the file's.
    for (tag_ServerEphemeris eph : m_ephemerides) {
        if (eph.valid == 0) continue;
        solver->AddEphemeris(&eph);
        SatFrequencyTable::Instance().SetReferenceTime(eph.week, static_cast<int>(eph.toe));
    }
    for (tag_TeshGloEphemeris eph : m_gloEphemerides) solver->AddEphemerisGLO(&eph);
    // An empty text is handed over too, which clears the caller's refusal from an earlier send.
    if (preciseOrbitRefusal) *preciseOrbitRefusal = std::move(refusal);
    return GetGloEphemerisCount() + GetEphemerisCount();
}

bool CObsFile::GetFirstEphemeris(tag_ServerEphemeris* eph) {
    return FirstRecord(m_ephemerides, m_ephemerisCursor, eph);
}

bool CObsFile::GetNextEphemeris(tag_ServerEphemeris* eph) { return NextRecord(m_ephemerides, m_ephemerisCursor, eph); }

bool CObsFile::GetFirstGloEphemeris(tag_TeshGloEphemeris* eph) {
    return FirstRecord(m_gloEphemerides, m_gloEphemerisCursor, eph);
}

bool CObsFile::GetNextGloEphemeris(tag_TeshGloEphemeris* eph) {
    return NextRecord(m_gloEphemerides, m_gloEphemerisCursor, eph);
}

// ---- navigation files ----

bool CObsFile::AddNavigationFile(const std::string& path) {
    // Without this the next load would keep the records of the earlier set. The flag is cleared
    // even when AddFile returns false.
    m_ephemeridesLoaded = false;
    return m_navFiles.AddFile(path);
}

void CObsFile::ClearNavigationFiles() {
    m_ephemeridesLoaded = false;
    m_navFiles.Clear();
}

bool CObsFile::CopyNavigationFilesFrom(const CObsFile& other) {
    // The names are taken first: the other file may be this one.
    const std::vector<std::string> names = other.GetNavFileNames();
    // With no names to take over, the present list stays.
    if (names.empty()) return false;
    ClearNavigationFiles();
    for (const std::string& n : names) m_navFiles.AddFile(n);
    return true;
}

bool CObsFile::GetFirstNavFileName(std::string* name) {
    // List or reader is chosen anew at each call, here and in GetNextNavFileName, so the attached
    // list must not change in the middle of a walk.
    if (m_navFiles.GetFileCount() == 0) return m_reader && m_reader->GetFirstDataFile(name);
    return m_navFiles.GetFirstName(name);
}

bool CObsFile::GetNextNavFileName(std::string* name) {
    if (m_navFiles.GetFileCount() == 0) return m_reader && m_reader->GetNextDataFile(name);
    return m_navFiles.GetNextName(name);
}

// Falls back on the same reader calls as the first/next walk above, so the two should not be
// interleaved.
std::vector<std::string> CObsFile::GetNavFileNames() const {
    if (m_navFiles.GetFileCount() > 0) return m_navFiles.GetNames();
    std::vector<std::string> names;
    std::string name;
    if (m_reader)
        for (bool ok = m_reader->GetFirstDataFile(&name); ok; ok = m_reader->GetNextDataFile(&name))
            names.push_back(name);
    return names;
}

std::vector<std::string> CObsFile::GetUnreadNavFiles() const {
    std::vector<std::string> files = m_navFiles.GetRefusedFiles();
    files.insert(files.end(), m_unreadNavFiles.begin(), m_unreadNavFiles.end());
    // A raw file's data set is the file itself, and the ephemeris dialog
    // starts from that list: the observation file then stands among its
    // navigation files, and what it lacks as one is no navigation file's fault.
    const std::string own = GetFilePath();
    // Comparing text alone would miss another spelling of the same path, so the file system is
    // asked too. With an error code the call reports failure as false instead of throwing, and a
    // name that cannot be found stays in the list.
    std::erase_if(files, [&own](const std::string& name) {
        std::error_code ec;
        return name == own || std::filesystem::equivalent(name, own, ec);
    });
    return files;
}

bool CObsFile::HasPreciseOrbitFile() const {
    for (std::string name : GetNavFileNames()) {
        // Upper-casing lets ".sp3" match as well, and unsigned char is needed because toupper is
        // undefined for negative values. The search looks anywhere in the path, so "orbit.sp3.gz"
        // counts too.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
        if (name.find(".SP3") != std::string::npos) return true;
    }
    return false;
}

// ---- solver runs ----

void CObsFile::FillStationInfo(tag_SolveStation* station) const {
    // Gives the unused name slots and every field not set below a defined value.
    std::memset(station, 0, sizeof *station);
    station->readerType = m_fileType;
    station->brandIndex = m_brand;
    station->receiverCode = m_headerCode;
    station->receiverCode2 = m_headerCode;
    station->frequencyClass = m_frequencyClass;
    station->one64 = 1;
    station->one68 = 1;
    station->zero4180 = 0;
    station->zero4184 = 0;
    // The value is a day count whatever the field is called: BuildSatelliteTracks divides the same
    // member by 7 to get the week.
    station->firstWeek = m_firstDay;
    station->firstWeek2 = m_firstDay;
    station->firstSecond = m_firstSecond;
    station->lastSecond = m_lastSecond;
    // The record has room for eight names; further files are left out
    // rather than written over the path that follows them.
    int count = 0;
    for (const std::string& name : GetNavFileNames()) {
        if (count == kMaxNavFilesInStation) break;
        CopyText(station->navFiles[count++], name, 259);
    }
    station->navFileCount = count;
    CopyText(station->obsPath, GetFilePath(), 259);
    CopyText(station->markerName, m_markerName, 255);
    CopyText(station->receiverId, m_receiverId, 255);
    CopyText(station->antennaType, m_antennaType, 255);
    station->intervalMs = m_intervalMs;
    station->antennaHeightM = m_antennaHeight;
    const XYZ xyz = GetXyz();
    station->markerXyzM[0] = xyz.X;
    station->markerXyzM[1] = xyz.Y;
    station->markerXyzM[2] = xyz.Z;
    station->satCountValue = m_epochCount;
    station->epochsL1 = m_bandCounts[0];
    station->epochsL2 = m_bandCounts[1];
    station->epochsL5 = m_bandCounts[2];
}

// Loads nothing itself: it sends what an earlier LoadEphemerides left, whereas OpenRun loads when
// needed. The caller ends the run with CloseSolverRun.
int CObsFile::OpenSolverRun(const SolveSettings& settings, StaticSolverPort* solver) const {
    OpenPositioning(settings, solver, RunOptions{});
    return SendEphemerides(solver, nullptr);
}

void CObsFile::OpenPositioning(const SolveSettings& settings, StaticSolverPort* solver,
                               const RunOptions& options) const {
    // The order matters: the solver initialises the record, the settings fill it, and the run's
    // options come last so that a given mask overrides the settings. A null option leaves the
    // value already there. The record is freed on return.
    auto info = std::make_unique<tagSOLVEINFO>();
    solver->InitSolveInfo(info.get());
    settings.FillSolveInfo(info.get(), 0);
    FillStationInfo(&info->base);
    info->maxEpochs = options.epochLimit;
    if (options.systemMask) info->systemMask = *options.systemMask;
    if (options.elevationMaskRad) info->elevationCutoffRad = *options.elevationMaskRad;
    solver->OpenForPositioning(info.get());
}

int CObsFile::OpenRun(const SolveSettings& settings, StaticSolverPort* solver, const RunOptions& options) {
    OpenPositioning(settings, solver, options);
    // The tools' workers find the ephemerides their dialogs loaded; a file
    // of the import's own, or one its owner runs on its own thread, loads
    // them here.
    if (!m_ephemeridesLoaded) LoadEphemerides(false, nullptr);
    return SendEphemerides(solver, nullptr);
}

void CObsFile::CloseSolverRun(StaticSolverPort* solver) { solver->RemoveBaseline(); }

// Starts from approx if it is set, otherwise from the file's antenna position. On success approx
// becomes the solved position, so a caller passing the same variable along starts each epoch from
// the last solution; on failure approx and the receiver state stay unchanged.
int CObsFile::PositionEpoch(CEpoch* epoch, tag_SinglePosition* result, XYZ& approx, StaticSolverPort* solver) {
    const XYZ start = IsSet(approx) ? approx : GetAntennaXyz();
    tag_StaticEpoch& record = epoch->Record();
    record.approxXyzM[0] = start.X;
    record.approxXyzM[1] = start.Y;
    record.approxXyzM[2] = start.Z;
    const int r = solver->SinglePosition(epoch, result);
    if (r > 0) {
        approx = XYZ(result->xyzM[0], result->xyzM[1], result->xyzM[2]);
        for (int k = 0; k < 4; ++k) record.receiverState[k] = result->clockS[k];
    }
    return r;
}

// Averages single point positions into one marker position. Returns 0 without ephemerides, 1 with
// a mean and -1 when no epoch was usable. With a page, reading goes on to the end or a cancel and
// the mean goes to the page; without one, the limits at the top end it early and m_position may be
// updated.
int CObsFile::ComputeSinglePointPositions(const SolveSettings& settings, StaticSolverPort* solver,
                                          AveragingPage* page) {
    // Positioning without an averaging page uses GPS and BDS only.
    const uint32_t gpsAndBds = 0x80800000u;
    if (OpenRun(settings, solver, RunOptions{0, page ? nullptr : &gpsAndBds, nullptr}) <= 0) {
        // The run was opened even though there were no ephemerides to send, so this path has to
        // close it too.
        CloseSolverRun(solver);
        return 0;
    }
    // The conversions take the project's WGS-84 ellipsoid itself: the import
    // positions files on its worker while the windows use the current system.
    const COORDSYS_PARAM wgs84 = ProjectWgs84();
    const XYZ reference = GetAntennaXyz();
    XYZ approx = reference;
    XYZ sum;
    int successes = 0;
    int epochs = 0;
    CEpoch epoch;
    auto solution = std::make_unique<tag_SinglePosition>();
    for (bool ok = ReadFirstEpoch(&epoch); ok; ok = ReadNextEpoch(&epoch)) {
        const tag_StaticEpoch& record = epoch.Record();
        // Epochs of this reader type carry a position of their own: the first one that is set
        // serves as the mean, and nothing is solved.
        if (m_fileType == kReaderSingleDifference) {
            const XYZ own(record.receiverXyzM[0], record.receiverXyzM[1], record.receiverXyzM[2]);
            if (!IsSet(own)) continue;
            sum = own;
            successes = 1;
            break;
        }
        ++epochs;
        if (page) {
            // A cancel only ends the reading; the epochs solved so far still give a mean.
            if (page->IsCancelled()) break;
            page->SetProgress(epochs);
        } else if (epochs > kPositionEpochLimit && IsSet(approx)) {
            break;
        }
        epoch.Record().approxXyzM[0] = approx.X;
        epoch.Record().approxXyzM[1] = approx.Y;
        epoch.Record().approxXyzM[2] = approx.Z;
        std::memset(solution.get(), 0, sizeof *solution);
        if (solver->SinglePosition(&epoch, solution.get()) <= 0) continue;
        const double* x = solution->xyzM;
        // A single NaN would spoil the whole sum and, through approx, the start of later epochs.
        if (std::isnan(x[0]) || std::isnan(x[1]) || std::isnan(x[2])) continue;
        BLH marker;
        marker.FromXYZ(XYZ(x[0], x[1], x[2]), wgs84.a, wgs84.f);
        // Lowers the solved antenna point to the marker: a height of 52.0 m with a 1.5 m antenna
        // becomes 50.5 m. The lowered point is also the next epoch's start.
        marker.H -= m_antennaHeight;
        approx.FromBLH(marker, wgs84.a, wgs84.f);
        sum += approx;
        ++successes;
        if (page) {
            const tag_SinglePosition& r = *solution;
            page->AddEpoch({r.satsUsed, r.gpsObserved, r.bdsObserved, r.gloObserved, r.galObserved, approx,
                            r.clockS[0], r.secondOfWeek, r.sigma0M, r.gpsWeek});
        } else if (successes >= kPositionSuccessLimit) {
            break;
        }
    }
    int result = -1;
    if (successes > 0) {
        result = 1;
        XYZ mean = sum;
        mean /= successes;
        // A stored position gives way only if it is all zero or the mean lies more than 100 m from
        // the reference: a mean 30 m off leaves it, one 250 m off replaces it.
        const bool unset = m_position.B == 0 && m_position.L == 0 && m_position.H == 0;
        if (page)
            page->SetResult(mean, m_antennaHeight);
        else if (unset || (mean - reference).Length() > kPositionKeptWithinM)
            m_position.FromXYZ(mean, wgs84.a, wgs84.f);
    }
    CloseSolverRun(solver);
    return result;
}

// Tracks already present are kept, and the first satellite that has one is returned without a
// solver run. Otherwise the new tracks are left in m_satellites and the return is null.
CSatellite* CObsFile::BuildSatelliteTracks(const SolveSettings& settings, StaticSolverPort* solver) {
    for (CSatellite* s = m_satellites.GetFirst(); s; s = m_satellites.GetNext())
        if (!s->Track().empty()) return s;
    if (OpenRun(settings, solver, RunOptions{10, nullptr, nullptr}) > 0) {
        const int week = m_firstDay / 7;
        const GpsWeekTime start(week, m_firstSecond);
        // A last second far below the first means the file runs over the week's end: 600000 to
        // 3000 differs by 597000, more than half a week, so the end lies in the next week.
        const int endWeek = m_firstSecond - m_lastSecond > static_cast<int>(kHalfWeek) ? week + 1 : week;
        const XYZ marker = GetXyz();
        for (CSatellite* s = m_satellites.GetFirst(); s; s = m_satellites.GetNext()) {
            for (GpsWeekTime t = start; !t.IsAfter(endWeek, m_lastSecond); t.Add(kTrackStepS)) {
                double xyz[3] = {0, 0, 0};
                const int r = solver->GetSatellitePos(s->GetId(), t.Week(), t.Second(), xyz);
                // Zero concerns this instant only, so the next minute is tried; a negative result
                // or a zero vector ends this satellite's track.
                if (r == 0) continue;
                if (r < 0 || XYZ(xyz[0], xyz[1], xyz[2]).Length() == 0) break;
                RAET sample;
                // The vector from marker to satellite is turned into the local frame at
                // m_position, which gives the elevation. Samples at or below the horizon are
                // dropped, so a track can have gaps in time.
                sample.Set(XyzToNeu(m_position, XYZ(xyz[0], xyz[1], xyz[2]) - marker));
                sample.time = t.Second();
                if (sample.elevation > 0) s->Track().push_back(sample);
            }
        }
    }
    CloseSolverRun(solver);
    return nullptr;
}
