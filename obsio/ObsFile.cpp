// The observation file object: opening, the epoch scan, epoch access and
// the pair walk of lines, times and header facts.
#include "obsio/ObsFile.h"

#include <cmath>
#include <filesystem>
#include <map>

#include "core/Angle.h"
#include "core/BuiltinGeoid.h"
#include "core/CoordSys.h"
#include "core/EnumTexts.h"
#include "model/ProjectGeodesy.h"
#include "obsio/FileNorvixSD.h"
#include "obsio/GpsDayTime.h"
#include "obsio/ObsFileServices.h"
#include "obsio/ReaderFactory.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"

VESTREL_IMPLEMENT_SERIAL(CObsFile, CMyObject, 6, platform::SchemaPolicy::Versionable)

void RegisterObsFileClasses() { (void)CObsFile::StaticRuntimeClass(); }

namespace {

constexpr int kSatelliteSlots = 801;
// Only the first reads of a file vote for its epoch interval.
constexpr int kIntervalVotes = 499;

constexpr const char* kNoEpochReadText = "读不出观测历元, 文件已改变或损坏";
constexpr const char* kDateUnknownText = "日期未知";
constexpr int kDaySeconds = 86400;

// What a readable file without a single observation epoch lacks, by reader.
std::string NoObservationsText(int readerType) {
    switch (readerType) {
    case kReaderRtcm:
        return "文件中没有可读的观测历元: 观测数据只读取 GPS、GLONASS、Galileo、BDS 的 MSM4、MSM5、MSM7 电文";
    case kReaderRaw: return "文件中没有观测数据 (只有星历、位置等其他记录)";
    default: return "文件中没有观测历元";
    }
}

double GpsSeconds(const CEpoch& epoch) {
    return epoch.Record().gpsWeek * static_cast<double>(kSecondsPerWeek) + epoch.GetSecondsOfWeek();
}

}  // namespace

// The project's WGS-84 system; plain WGS-84 for a file that belongs to no
// project yet.
COORDSYS_PARAM CObsFile::ProjectWgs84() const {
    if (m_project) return m_project->GetWgs84CoordSys();
    COORDSYS_PARAM p;
    p.a = 6378137.0;
    p.projectionA = 6378137.0;
    p.f = 1 / 298.2572235634;
    p.falseEasting = 500000.0;
    p.scale = 1.0;
    return p;
}


CObsFile::CObsFile()
    : m_expectedBySatellite(kSatelliteSlots, 0), m_observedBySatellite(kSatelliteSlots, 0) {
    SetObjectKind(kObjectTypeObsFile);
}

CObsFile::~CObsFile() = default;

const std::vector<std::string>& CObsFile::BrandNames() {
    static const std::vector<std::string> names = {"Unknown", "Keldgnss", "Trimble",    "Novatel",  "Leica",
                                                   "Topcon",  "Javad",    "Ashtect",    "Septentrio", "Meridian"};
    return names;
}

// A path stored by the Windows program separates with backslashes; its file name
// must still come out on its own, so the document can find the file again
// beside the project.
void CObsFile::SplitPath(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    m_folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    m_fileName = cut == std::string::npos ? path : path.substr(cut + 1);
}

int CObsFile::OpenFile(const std::string& path, int type, bool kinematic) {
    SplitPath(path);
    SetName(m_fileName);
    m_firstSecond = m_lastSecond = -1;
    m_spanS = -1;
    m_epochCount = 0;
    m_bandCounts = {};
    m_frequencyClass = 0;
    m_intervalMs = 0;
    m_position = BLH();
    m_kinematic = kinematic;
    m_fileType = type;
    m_openNote.clear();
    ReleaseParsedEpochs();

    m_fileMissing = !platform::RegularFileProblem(path).empty();
    m_reader = m_fileMissing ? nullptr : CreateReaderByType(NormalizeObsFileType(type), path);
    if (!m_reader) return kHeaderInvalid;

    m_markerName = "MARKER";
    m_receiverId = "Unknown";
    m_antennaType = "Unknown";
    double antennaHeight = 0.0;
    BLH position;
    const int status = m_reader->ReadHeaderInfo(&m_headerCode, &m_firstDay, &m_firstSecond, &m_lastSecond,
                                                &m_epochCount, &antennaHeight, &m_geoidUndulation, &position,
                                                &m_brand, &m_receiverId, &m_antennaType, &m_markerName, &m_points);
    m_openNote = m_reader->GetReadNote();
    // The header gives the antenna position; the object keeps the marker.
    m_position = BLH(position.B, position.L, position.H - antennaHeight);
    m_antennaHeight = antennaHeight;
    m_measuredAntennaHeight = antennaHeight;
    if (m_epochCount == 0) {
        // A file of ephemerides and positions only would otherwise stand
        // for a station with no epoch to solve.
        if (m_openNote.empty()) m_openNote = NoObservationsText(NormalizeObsFileType(type));
        return kHeaderInvalid;
    }
    return status;
}

int CObsFile::ScanEpochs(size_t keepBytes) {
    ReleaseParsedEpochs();
    std::unique_ptr<ParsedEpochs> kept;
    const auto sourceNow = [this] {
        return ParsedEpochs::SourceOf(m_reader->GetFileName(), m_reader->GetOption());
    };
    if (keepBytes > 0 && m_reader && m_reader->RepeatableEpochReads())
        if (const auto source = sourceNow()) kept = std::make_unique<ParsedEpochs>(*source, keepBytes);
    // Every epoch the reader delivers is kept, those the scan passes over
    // included; a set that outgrows its room is dropped whole.
    const auto keep = [&kept](const CEpoch& read) {
        if (kept && !kept->Add(read.Record())) kept.reset();
    };
    CEpoch epoch;
    // The header may count epochs that no read delivers (a single-difference
    // file's epoch messages that do not decode, a file changed since).
    if (!m_reader || !m_reader->ReadFirstEpoch(m_headerCode, &epoch)) {
        if (m_openNote.empty()) m_openNote = NoObservationsText(NormalizeObsFileType(m_fileType));
        return 0;
    }
    keep(epoch);
    const double firstS = GpsSeconds(epoch);
    double lastS = firstS;
    double previous = epoch.GetSecondsOfWeek();
    std::map<int, int> spacingVotes;
    int bestVotes = 0;
    double bestSpacing = 0.0;
    int reads = 0;
    // A failed read leaves the epoch undefined, so the walk stops before
    // its time is used.
    while (m_reader->ReadNextEpoch(&epoch)) {
        keep(epoch);
        lastS = GpsSeconds(epoch);
        const bool votes = reads < kIntervalVotes;
        ++reads;
        double dt = epoch.GetSecondsOfWeek() - previous;
        if (dt < -static_cast<double>(kHalfWeek)) dt += kSecondsPerWeek;
        if (dt <= 0) continue;
        if (votes) {
            const int count = ++spacingVotes[static_cast<int>(dt * 1000)];
            if (count > bestVotes) {
                bestVotes = count;
                bestSpacing = dt;
            }
        }
        m_satellites.AddEpoch(epoch.Record(), bestSpacing, m_bandCounts[0], m_bandCounts[1], m_bandCounts[2]);
        previous = epoch.GetSecondsOfWeek();
    }
    if (m_firstSecond > m_lastSecond) m_satellites.SetWeekCrossingAll();
    MeasureSpan(lastS - firstS);
    m_intervalMs = static_cast<int>(std::lround(bestSpacing * 1000));
    if (m_bandCounts[0] < 1 || m_bandCounts[1] < 1)
        m_frequencyClass = 0;
    else
        m_frequencyClass = m_bandCounts[2] < 1 ? 1 : 2;
    // A file written to while it was scanned is read again when walked.
    if (kept && sourceNow() == kept->GetSource()) {
        kept->Trim();
        m_parsedBytes = kept->Bytes();
        m_parsed = std::move(kept);
    }
    return reads + 1;
}

void CObsFile::ReleaseParsedEpochs() {
    m_parsedBytes = 0;
    m_parsed.reset();
    m_parsedWalk = false;
    m_parsedCursor = 0;
}

bool CObsFile::ParsedEpochsCurrent() {
    if (!m_parsed) return false;
    if (m_reader && ParsedEpochs::SourceOf(m_reader->GetFileName(), m_reader->GetOption()) == m_parsed->GetSource())
        return true;
    // Changed on disk since the scan, or the reader's option changes what
    // a read delivers: the file is read again.
    ReleaseParsedEpochs();
    return false;
}

bool CObsFile::NextParsedEpoch(CEpoch* epoch) {
    const size_t count = m_parsed ? m_parsed->Count() : 0;
    if (m_parsedCursor < count) {
        m_parsed->Restore(m_parsedCursor++, epoch->Record());
        return true;
    }
    // The read after the last one clears the record, later ones leave it
    // alone, as the reader's do once its stream has ended.
    if (m_parsedCursor == count) {
        epoch->Clear();
        ++m_parsedCursor;
    }
    return false;
}

// ---- epochs ----

bool CObsFile::ReadFirstEpoch(CEpoch* epoch) {
    m_parsedWalk = ParsedEpochsCurrent();
    if (m_parsedWalk) {
        m_parsedCursor = 0;
        return NextParsedEpoch(epoch);
    }
    return m_reader && m_reader->ReadFirstEpoch(m_headerCode, epoch);
}

std::string CObsFile::WhyEpochsUnreadable() {
    if (std::string why = platform::RegularFileProblem(GetFilePath()); !why.empty()) return why;
    CEpoch epoch;
    return ReadFirstEpoch(&epoch) ? std::string() : kNoEpochReadText;
}

bool CObsFile::ReadNextEpoch(CEpoch* epoch) {
    if (m_parsedWalk) return NextParsedEpoch(epoch);
    return m_reader && m_reader->ReadNextEpoch(epoch);
}

bool CObsFile::ReadFirstEpoch(__M919MesTotal* record) {
    CFileNorvixSD* sd = SdReader();
    return sd && sd->ReadFirstRecord(record);
}

bool CObsFile::ReadNextEpoch(__M919MesTotal* record) {
    CFileNorvixSD* sd = SdReader();
    return sd && sd->ReadNextRecord(record);
}

int64_t CObsFile::GetEpochTimeMs(const CEpoch& epoch) {
    const double seconds = epoch.Record().gpsWeek * static_cast<double>(kSecondsPerWeek) + epoch.GetSecondsOfWeek();
    return static_cast<int64_t>(seconds * 1000);
}

int64_t CObsFile::GetMsgTimeMs(const __M919MesTotal& record) {
    return static_cast<int64_t>((record.week * static_cast<double>(kSecondsPerWeek) + record.seconds) * 1000);
}

// The walk reads epochs as CEpoch records for every file type, the
// single-difference reader included (it converts its 919 records), so the
// times it compares are always where CEpoch keeps them.
int CObsFile::StartPairWalk(int64_t targetMs, CEpoch* current, CEpoch* next) {
    const CEpoch* pairNext = nullptr;
    const int result = StartPair(targetMs, pairNext);
    *current = m_pairCurrent;
    *next = *pairNext;
    return result;
}

int CObsFile::ReadNextEpochs(int64_t targetMs, CEpoch* current, CEpoch* next) {
    const int result = AdvancePair(targetMs);
    *current = m_pairCurrent;
    *next = m_pairNext;
    return result;
}

int CObsFile::StartPair(int64_t targetMs, const CEpoch*& next) {
    next = &m_pairNext;
    m_pairAhead.clear();
    m_pairAheadEnded = false;
    if (!ReadFirstEpoch(&m_pairCurrent)) {
        // Both epochs of the pair are cleared, never an epoch of an earlier
        // walk: the brackets that follow would otherwise find the target
        // between a cleared record and the last walk's epoch, and a line
        // solved before would take that epoch for this walk's.
        m_pairCurrent.Clear();
        m_pairNext.Clear();
        next = &m_pairCurrent;
        return kPairEndOfFile;
    }
    m_pairNext = m_pairCurrent;
    return AdvancePair(targetMs);
}

int CObsFile::AdvancePair(int64_t targetMs) {
    if (targetMs < GetEpochTimeMs(m_pairCurrent)) return kPairBeforeCurrent;
    if (targetMs < GetEpochTimeMs(m_pairNext)) return kPairFound;
    for (;;) {
        m_pairCurrent = m_pairNext;
        if (!ReadPairEpoch(&m_pairNext)) {
            // A failed read leaves the next record undefined; the pair
            // stays on the last epoch so later calls still see it.
            m_pairNext = m_pairCurrent;
            return kPairEndOfFile;
        }
        if (GetEpochTimeMs(m_pairNext) > targetMs) return kPairFound;
    }
}

bool CObsFile::ReadPairEpoch(CEpoch* epoch) {
    if (!m_pairAhead.empty()) {
        *epoch = m_pairAhead.front();
        m_pairAhead.pop_front();
        return true;
    }
    return !m_pairAheadEnded && ReadNextEpoch(epoch);
}

// ---- times ----

std::tm CObsFile::GetStartTime() const { return CalendarOfGpsDay(m_firstDay, m_firstSecond); }

// The end is the start and the span, not the first day and the last second
// of week: those cannot say how many weeks lie between them.
std::tm CObsFile::GetEndTime() const { return CalendarAfter(m_firstDay, m_firstSecond, GetDuration()); }

std::string CObsFile::GetStartTimeText() const {
    return IsDateKnown() ? FormatCalendarTime(GetStartTime()) : kDateUnknownText;
}

std::string CObsFile::GetEndTimeText() const {
    return IsDateKnown() ? FormatCalendarTime(GetEndTime()) : kDateUnknownText;
}

void CObsFile::TakeDateFromEphemerides() {
    if (!m_reader || !EphemeridesAreGiven() || !m_reader->DateFromEphemerides(m_ephemerides)) return;
    // Epochs kept from the scan carry the old date.
    ReleaseParsedEpochs();
    CEpoch first;
    if (!ReadFirstEpoch(&first)) return;
    // Records that told the day of data which did not know it (GLONASS of
    // an unknown day) move the header's seconds by whole days with the
    // first epoch.
    constexpr int week = kSecondsPerWeek;
    const int movedS = ((static_cast<int>(first.Record().secondOfWeek) - m_firstSecond) % week + week) % week;
    if (movedS % kDaySeconds == 0) {
        m_firstSecond = (m_firstSecond + movedS) % week;
        m_lastSecond = (m_lastSecond + movedS) % week;
    }
    // The header's first second is that of the first epoch the walk keeps.
    m_firstDay = first.Record().gpsWeek * 7 + m_firstSecond / kDaySeconds;
}

int CObsFile::GetDuration() const {
    if (m_spanS >= 0) return m_spanS;
    const int d = m_lastSecond - m_firstSecond;
    return d < 0 ? d + static_cast<int>(kSecondsPerWeek) : d;
}

void CObsFile::MeasureSpan(double readSpanS) {
    // The header's whole seconds of the first and last epoch, and as many
    // weeks between them as the epochs read first and last lie apart: the
    // reads and the header may differ by an epoch the reads cannot give,
    // never by half a week. Epochs that carry no week of their own (an
    // undated stream) give no weeks: the span stays within a week.
    const int withinWeekS = m_lastSecond - m_firstSecond;
    const double weeks = std::round((readSpanS - withinWeekS) / kSecondsPerWeek);
    const double span = weeks * kSecondsPerWeek + withinWeekS;
    m_spanS = weeks >= 0 && span >= 0 && span <= INT32_MAX ? static_cast<int>(span) : -1;
}

// ---- header facts ----

std::string CObsFile::GetFileTitle() const { return std::filesystem::path(m_fileName).stem().string(); }

float CObsFile::GetGlonassBias() const {
    switch (m_brand) {
    case 0: return m_glonassBias;
    case 1:
    case 3:
    case 4: return -71.94f;
    case 2: return 19.06f;
    case 7: return 13.0f;
    case 8: return 153.0f;
    default: return 0.0f;
    }
}

void CObsFile::SetAntenna(const std::string& antennaType, double measuredM, int method,
                          const AntennaHeightRule* library) {
    m_antennaType = antennaType;
    m_measuredAntennaHeight = measuredM;
    m_antennaHeightMethod = method;
    const double height = library ? library->AntennaHeight(antennaType, method, measuredM) : measuredM;
    m_position.H += m_antennaHeight;
    m_position.H -= height;
    m_antennaHeight = height;
}

// On the project's WGS-84 ellipsoid, never through the process-wide system:
// processing workers ask while the windows convert with it.
XYZ CObsFile::GetXyz() const {
    const COORDSYS_PARAM wgs84 = ProjectWgs84();
    XYZ xyz;
    xyz.FromBLH(m_position, wgs84.a, wgs84.f);
    return xyz;
}

XYZ CObsFile::GetAntennaXyz() const {
    const COORDSYS_PARAM wgs84 = ProjectWgs84();
    XYZ xyz;
    xyz.FromBLH(BLH(m_position.B, m_position.L, m_position.H + m_antennaHeight), wgs84.a, wgs84.f);
    return xyz;
}

std::string CObsFile::GetPositionText() const {
    LATITUDE latitude;
    latitude.SetValue(m_position.B);
    LONGITUDE longitude;
    longitude.SetValue(m_position.L);
    return latitude.Format(5) + ", " + longitude.Format(5) + ", " + platform::Format("%.4f", m_position.H);
}

double CObsFile::GetGeoidUndulation() {
    if (m_geoidUndulation == kGeoidNotComputed) {
        double lonDeg = m_position.L * 180.0 / kPi;
        // The grid is indexed 0-360 east.
        if (lonDeg < 0) lonDeg += 360.0;
        m_geoidUndulation = GetEgm96Undulation(m_position.B * 180.0 / kPi, lonDeg);
    }
    return m_geoidUndulation;
}

void CObsFile::SetReaderFlag(uint8_t flag) {
    if (m_reader) m_reader->SetOption(flag);
}

bool CObsFile::CanConvertToRinex() const { return m_reader && m_reader->CanConvertToRinex(); }

// ---- single-difference files ----

CFileNorvixSD* CObsFile::SdReader() const {
    return m_fileType == kReaderSingleDifference ? dynamic_cast<CFileNorvixSD*>(m_reader.get()) : nullptr;
}

const tag_ServerEphemeris* CObsFile::GetSdLastEphemeris() const {
    CFileNorvixSD* sd = SdReader();
    return sd ? sd->GetLastEphemeris() : nullptr;
}

const __M918MesTotal* CObsFile::GetSdLast918() const {
    CFileNorvixSD* sd = SdReader();
    return sd ? sd->GetLast918() : nullptr;
}

const __M919MesTotal* CObsFile::GetSdLast919() const {
    CFileNorvixSD* sd = SdReader();
    return sd ? sd->GetLast919() : nullptr;
}

const tag_TeshGloEphemeris* CObsFile::GetSdLastGloEphemeris() const {
    CFileNorvixSD* sd = SdReader();
    return sd ? sd->GetLastGloEphemeris() : nullptr;
}

int CObsFile::ReadSdMessage() {
    CFileNorvixSD* sd = SdReader();
    return sd ? sd->ReadNextMessage() : -1;
}
