#include "obsio/FileRinex.h"

#include <cctype>
#include <cmath>
#include <optional>

#include "core/GnssTime.h"
#include "epochline/TimeLine.h"
#include "obsio/FileRinexV2.h"
#include "obsio/FileRinexV3.h"
#include "obsio/PointLogEntries.h"
#include "platform/MessageTarget.h"
#include "platform/Text.h"
#include "platform/TextEncoding.h"

namespace {

// A receiver stands on or near the Earth's surface, whose geocentric radius
// is 6357 km at the poles and 6378 km at the equator: a header position
// closer to the centre than 6300 km or farther than 6450 km (some 70 km
// above the equator, beyond any aircraft) is no receiver's position.
constexpr double kMinReceiverRadiusM = 6300000.0;
constexpr double kMaxReceiverRadiusM = 6450000.0;
constexpr const char* kApproxLabel = "APPROX POSITION XYZ";

struct BrandText {
    int code;
    const char* upper;
    const char* mixed;
};
constexpr BrandText kBrands[] = {
    {2, "TRIMBLE", "Trimble"}, {3, "NOVATEL", "Novatel"},       {4, "LEICA", "Leica"},
    {5, "TOPCON", "Topcon"},   {6, "JAVAD", "Javad"},           {7, "ASHTECT", "Ashtect"},
    {8, "SEPTENTRIO", "Septentrio"}, {9, "ALLSTAR", "Meridian"},
};

int BrandOfReceiverLine(const std::string& line) {
    for (const BrandText& b : kBrands)
        if (line.find(b.upper) != std::string::npos || line.find(b.mixed) != std::string::npos) return b.code;
    return 1;  // the system's own receivers
}

// Names in headers written on Windows may be GBK; they are kept as UTF-8.
std::string MarkerNameOf(const std::string& line) {
    std::string name = platform::LegacyToUtf8(platform::TrimRight(Columns(line, 0, 60)));
    const size_t firstNonBlank = name.find_first_not_of(' ');
    if (firstNonBlank == std::string::npos || (firstNonBlank == 0 && name.size() == 1)) return "UNKNOWN";
    return name;
}

std::string TypeFieldOf(const std::string& line) {
    std::string field = platform::LegacyToUtf8(platform::TrimRight(Columns(line, 20, 20)));
    return platform::Trim(field).empty() ? "Unknown" : field;
}

int VersionTimes100(double v) { return RoundedInt(v * 100.0); }

BLH Wgs84Geodetic(const XYZ& xyz) {
    // The header position is WGS-84 whatever the project's datum is; the
    // import reads headers on its worker, apart from the current system.
    BLH p;
    p.FromXYZ(xyz, 6378137.0, 1.0 / 298.257223563);
    return p;
}

bool ExtensionIsObs(const std::string& ext) { return platform::EqualsNoCase(ext, ".OBS"); }

// An observation file named as RINEX 2 names them (".21O") has its
// navigation files beside it under the same name.
bool NamesCompanionFiles(const std::string& ext) { return ext.size() >= 4 && (ext[3] == 'O' || ext[3] == 'o'); }

// File type "O" in column 21 of the first line.
bool IsRinexObservationFile(const std::filesystem::path& path) {
    CRinexLineFile file;
    std::string line;
    return file.Open(path) && file.ReadLine(line, 99) && HasLabel(line, "RINEX VERSION / TYPE") && line.size() > 20 &&
           line[20] == 'O';
}

// A field that is written but is no finite number (NaN, an overflow) reads
// as NaN, so that the position is refused rather than taken as zero.
double ApproxField(const std::string& line, size_t start) {
    const std::string_view field = Columns(line, start, 14);
    if (platform::Trim(std::string(field)).empty()) return 0.0;
    return ParseDouble(field).value_or(std::nan(""));
}

bool IsReceiverPosition(const XYZ& p) {
    const double r = p.Length();
    return std::isfinite(r) && r >= kMinReceiverRadiusM && r <= kMaxReceiverRadiusM;
}

std::string ApproxFieldsText(const std::string& line) {
    std::string text;
    for (size_t start : {size_t{0}, size_t{14}, size_t{28}})
        text += (text.empty() ? "" : " ") + platform::Trim(std::string(Columns(line, start, 14)));
    return text;
}

}  // namespace

const ReaderOutputLine* ReaderOutputOf(const platform::Message& message) {
    if (message.code != kMsgReaderOutput || message.wParam != kReaderOutputSource || message.lParam == 0)
        return nullptr;
    return reinterpret_cast<const ReaderOutputLine*>(message.lParam);
}

bool ScanDateToGpsTime(int date, double secondOfDay, int& week, double& secondOfWeek) {
    if (date <= 0 || !(secondOfDay >= 0.0 && secondOfDay < 86401.0)) return false;
    const std::optional<int> day = DateToGpsDay(date);
    if (!day || *day < 0) return false;
    week = *day / 7;
    secondOfWeek = (*day % 7) * 86400.0 + secondOfDay;
    return true;
}

CFileRinex::CFileRinex(std::string path) : CFileGNSS(std::move(path)) {
    CFileRinex::BuildFileList(GetFileName(), &m_dataSetFiles);
}

CFileRinex::~CFileRinex() = default;

bool CFileRinex::BuildFileList(const std::string& fileName, std::vector<std::string>* files) {
    const std::filesystem::path path(fileName);
    m_extension = path.extension().string();
    std::error_code ec;
    if (NamesCompanionFiles(m_extension)) {
        // Companion navigation files in the order N G C E R P L, each in
        // the case of the observation file's letter first, then the other.
        const bool upper = m_extension[3] == 'O';
        for (const char letter : std::string_view("NGCERPL")) {
            const char cases[2] = {upper ? letter : static_cast<char>(std::tolower(letter)),
                                   upper ? static_cast<char>(std::tolower(letter)) : letter};
            for (const char c : cases) {
                std::string ext = m_extension;
                ext[3] = c;
                std::filesystem::path companion = path;
                companion.replace_extension(ext);
                if (!std::filesystem::exists(companion, ec)) continue;
                bool listed = false;
                for (const std::string& f : *files)
                    if (std::filesystem::equivalent(f, companion, ec)) listed = true;
                if (!listed) files->push_back(companion.string());
            }
        }
    } else if (!ExtensionIsObs(m_extension)) {
        // A navigation or SP3 file is its own data set. An observation file
        // named as navigation files are (RINEX 3's ".rnx") holds no
        // ephemeris: it is no file of its own data set.
        if (std::filesystem::exists(path, ec) && !IsRinexObservationFile(path)) files->push_back(fileName);
    }
    return true;
}

int CFileRinex::ReadObsHeader(CRinexLineFile& file, int* version, std::string* markerName, XYZ* approxXyz,
                              double* antennaHeightM, int* brand, std::string* receiverType,
                              std::string* antennaType) {
    BeginHeaderPass();
    m_headerRefusal.clear();
    m_approxText.clear();
    std::string text;
    file.SetEcho(&text);  // continuation lines read by ReadObsTypesLine belong to the header too
    std::string line;
    int recognised = 0;
    for (int n = 0; n < kRinexMaxHeaderLines && file.ReadLine(line); ++n) {
        bool known = true;
        if (HasLabel(line, "RINEX VERSION / TYPE")) {
            *version = VersionTimes100(FieldDouble(line, 0, 9));
        } else if (HasLabel(line, "WAVELENGTH FACT L1/2")) {
            // read, not used
        } else if (HasLabel(line, kApproxLabel)) {
            approxXyz->Set(ApproxField(line, 0), ApproxField(line, 14), ApproxField(line, 28));
            m_approxText = ApproxFieldsText(line);
        } else if (HasLabel(line, "MARKER NAME")) {
            *markerName = MarkerNameOf(line);
        } else if (HasLabel(line, "REC # / TYPE / VERS")) {
            *brand = BrandOfReceiverLine(line);
            *receiverType = TypeFieldOf(line);
        } else if (HasLabel(line, "ANTENNA: DELTA H/E/N")) {
            *antennaHeightM = FieldDouble(line, 0, 14);
        } else if (HasLabel(line, "ANT # / TYPE")) {
            *antennaType = TypeFieldOf(line);
        } else if (ReadObsTypesLine(file, *version, line)) {
        } else {
            known = HasLabel(line, "END OF HEAD");
        }
        if (known) ++recognised;
        if (HasLabel(line, "END OF HEAD")) break;
    }
    file.SetEcho(nullptr);
    m_headerText = std::move(text);
    if (!m_headerRefusal.empty()) return kHeaderInvalid;
    return recognised >= 3 ? 0 : kHeaderInvalid;
}

int CFileRinex::ReadHeaderInfo(int* headerCode, int* firstDay, int* firstSecond, int* lastSecond, int* epochCount,
                               double* antennaHeightM, double* /*geoidUndulationM*/, BLH* position, int* brand,
                               std::string* receiverId, std::string* antennaType, std::string* markerName,
                               CollectPointLog* points) {
    m_readNote.clear();
    m_cutEpochNote.clear();
    CRinexLineFile file;
    if (!file.Open(GetFileName())) return kHeaderCannotOpen;
    int version = 0;
    XYZ approx;
    if (ReadObsHeader(file, &version, markerName, &approx, antennaHeightM, brand, receiverId, antennaType) != 0) {
        m_readNote = m_headerRefusal;
        return kHeaderInvalid;
    }
    *headerCode = version;

    m_site = PendingSite{};
    m_lastScanDate = 0;
    m_lastScanSecond = 0.0;
    struct Dated {
        int week;
        double secondOfWeek;
        double Seconds() const { return week * static_cast<double>(kSecondsPerWeek) + secondOfWeek; }
    };
    std::vector<Dated> records;
    for (;;) {
        int date = 0;
        double secondOfDay = 0.0;
        // A cut goes by the records as written, those dropped below included.
        const int r = ScanEpochRecord(file, static_cast<int>(records.size()), &date, &secondOfDay, points);
        if (r == kScanEnd) break;
        if (r != kScanEpoch) continue;
        int week = 0;
        double sow = 0.0;
        if (!ScanDateToGpsTime(date, secondOfDay, week, sow)) continue;  // impossible date: record skipped
        records.push_back({week, sow});
    }
    // The epochs the walk delivers: those on the file's time line.
    std::vector<double> times;
    for (const Dated& record : records) times.push_back(record.Seconds());
    const std::vector<bool> onLine = epochline::OnTimeLineOfOwnWeeks(times);
    int count = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (!onLine[i]) continue;
        const Dated& kept = records[i];
        if (count++ == 0) {
            *firstDay = kept.week * 7 + static_cast<int>(kept.secondOfWeek / kSecondsPerDay);
            *firstSecond = static_cast<int>(kept.secondOfWeek);
        }
        *lastSecond = static_cast<int>(kept.secondOfWeek);
    }
    *epochCount = count;
    m_readNote = m_cutEpochNote;
    if (const std::string note = OutOfOrderEpochsNote(onLine); !note.empty())
        m_readNote = m_readNote.empty() ? note : m_readNote + "; " + note;

    // A zero position is the format's way of saying there is none; any
    // other that is no receiver's would put the station anywhere (1e30
    // lands at 45 E): both are positioned from the epochs instead.
    int status = kHeaderNeedsPosition;
    if (IsReceiverPosition(approx)) {
        *position = Wgs84Geodetic(approx);
        status = kHeaderPositionKnown;
    } else if (approx.X != 0.0 || approx.Y != 0.0 || approx.Z != 0.0) {
        const std::string note = std::string(kApproxLabel) + " (" + m_approxText + ") " + kNoReceiverPositionText;
        m_readNote = m_readNote.empty() ? note : m_readNote + "; " + note;
    }
    // A name of another form has no companions to miss.
    if (m_dataSetFiles.empty() && NamesCompanionFiles(m_extension)) return kHeaderNoNavigation;
    return status;
}

bool CFileRinex::ReadFirstEpoch(int headerCode, CEpoch* epoch) {
    m_epochStream.Close();
    m_walk.reset();
    m_headerCode = headerCode;
    // The line needs the time of every record the walk will read: the
    // records are read once ahead of it.
    std::vector<double> times;
    if (!m_epochStream.Open(GetFileName())) return false;
    m_firstRecord = true;
    m_timesOnly = true;
    while (ReadRecord(epoch))
        times.push_back(epoch->Record().gpsWeek * static_cast<double>(kSecondsPerWeek) + epoch->Record().secondOfWeek);
    m_timesOnly = false;
    if (!m_epochStream.Open(GetFileName())) return false;
    m_firstRecord = true;
    m_walk.emplace(epochline::OnTimeLineOfOwnWeeks(times));
    return ReadNextEpoch(epoch);
}

bool CFileRinex::ReadNextEpoch(CEpoch* epoch) {
    return m_walk && m_walk->Next([&] { return ReadRecord(epoch); });
}

bool CFileRinex::ReadRecord(CEpoch* epoch) {
    if (!m_epochStream.IsOpen()) return false;
    epoch->Clear();
    epoch->Record().headerCode = m_headerCode;
    const bool first = m_firstRecord;
    m_firstRecord = false;
    if (ReadEpochRecord(m_epochStream, GetOption() != 0, first, epoch)) return true;
    m_epochStream.Close();
    return false;
}

void CFileRinex::WriteCutFile(const std::filesystem::path& pieceName) {
    CloseCutFile();
    m_cutOutput = std::fopen(pieceName.c_str(), "w");
    // A piece is opened by its first record's epoch line.
    if (m_cutOutput) m_cutHeader.WritePieceHeader(m_cutOutput, m_headerText, m_cutRecordTime);
}

void CFileRinex::CloseCutFile() {
    if (m_cutOutput) m_cutHeader.FinishPiece(m_cutOutput);
    CFileGNSS::CloseCutFile();
}

void CFileRinex::CutLine(int epochIndex, const std::string& line) {
    if (!IsCutting()) return;
    const std::string withEnd = line + '\n';
    WriteCutRecord(epochIndex, withEnd.data(), static_cast<int>(withEnd.size()));
}

void CFileRinex::CutEpochLine(int epochIndex, const std::string& line, const RinexRecordTime& time) {
    if (!IsCutting()) return;
    m_cutRecordTime = time;
    CutLine(epochIndex, line);
    // Noted once the line is in its piece: a line that opened a new piece
    // must not be the last record of the piece before.
    m_cutHeader.NoteRecord(time);
}

void CFileRinex::RefuseTypeCountLine(const std::string& line) {
    if (m_headerRefusal.empty())
        m_headerRefusal = kBadTypeCountText + platform::LegacyToUtf8(platform::TrimRight(line));
}

void CFileRinex::NoteCutEpoch(const std::string& epochLine) {
    m_cutEpochNote = kCutEpochText + platform::LegacyToUtf8(platform::Trim(epochLine));
}

void CFileRinex::ReportBadLine(const std::string& text) {
    if (!m_messages) return;
    ReaderOutputLine out{2, text};
    m_messages->Send(kMsgReaderOutput, kReaderOutputSource, reinterpret_cast<intptr_t>(&out));
}

void CFileRinex::AddEventPoint(int date, double secondOfDay, CollectPointLog* points) {
    int week = 0;
    double sow = 0.0;
    if (!ScanDateToGpsTime(date, secondOfDay, week, sow)) return;
    if (PointLogHasPointEndingAt(points, sow)) return;
    PointLogAddPoint(points, platform::Format("%d", PointLogCount(points) + 1), week, sow, week, sow, 0.0);
}

int CFileRinex::SkipEventRecords(CRinexLineFile& file, int count, int flag, int date, double secondOfDay,
                                 CollectPointLog* points) {
    if (flag == 3 && date > 0) return ReadSiteRecords(file, count, date, secondOfDay, points);
    if (flag == 2) EndSiteAtEvent(date, secondOfDay, points);
    std::string line;
    for (int i = 0; i < count; ++i)
        if (!file.ReadLine(line)) return kScanEnd;
    return kScanOther;
}

int CFileRinex::ReadSiteRecords(CRinexLineFile& file, int count, int date, double secondOfDay,
                                CollectPointLog* points) {
    m_site = PendingSite{};
    ScanDateToGpsTime(date, secondOfDay, m_site.startWeek, m_site.startSecond);
    bool closed = false;
    int endWeek = 0;
    double endSecond = 0.0;
    std::string line;
    for (int i = 0; i < count; ++i) {
        if (!file.ReadLine(line)) return kScanEnd;
        if (HasLabel(line, "MARKER NUMBER") || HasLabel(line, "APPROX POSITION XYZ") || HasLabel(line, "ANT # / TYPE"))
            continue;
        if (HasLabel(line, "MARKER NAME")) {
            const std::string name = platform::Trim(Columns(line, 0, 60));
            m_site.name = platform::LegacyToUtf8(name.substr(0, name.find(' ')));
        } else if (HasLabel(line, "ANTENNA: DELTA H/E/N")) {
            m_site.antennaHeightM = SaturatingFloat(FieldDouble(line, 0, 14));
        } else if (HasLabel(line, "TIME OF FIRST OBS") || HasLabel(line, "TIME OF LAST OBS")) {
            double v[6] = {};
            if (ReadFreeNumbers(Columns(line, 0, 60), v, 6) < 6) continue;
            int week = 0;
            double sow = 0.0;
            if (!CalendarToGpsTime(week, sow, SaturatingInt(v[0]), SaturatingInt(v[1]), SaturatingInt(v[2]),
                                   SaturatingInt(v[3]), SaturatingInt(v[4]), v[5]))
                continue;  // an impossible date leaves the site as it was
            if (HasLabel(line, "TIME OF FIRST OBS")) {
                m_site.startWeek = week;
                m_site.startSecond = sow;
                m_site.open = true;
            } else {
                endWeek = week;
                endSecond = sow;
                closed = true;
            }
        }
    }
    if (closed) {
        m_site.open = false;
        PointLogAddPoint(points, m_site.name, m_site.startWeek, m_site.startSecond, endWeek, endSecond, 0.0);
        PointLogAddAntSetup(points, endWeek, endSecond, m_site.antennaHeightM);
    }
    return kScanOther;
}

void CFileRinex::EndSiteAtEvent(int date, double secondOfDay, CollectPointLog* points) {
    if (!m_site.open) return;
    int week = 0;
    double sow = 0.0;
    if (!ScanDateToGpsTime(date, secondOfDay, week, sow)) return;
    PointLogAddPoint(points, m_site.name, m_site.startWeek, m_site.startSecond, week, sow, 0.0);
    PointLogAddAntSetup(points, week, sow, m_site.antennaHeightM);
}

std::unique_ptr<CFileRinex> CreateRinexReader(const std::string& path) {
    const std::filesystem::path p(path);
    if (platform::EqualsNoCase(p.extension().string(), ".SP3")) return std::make_unique<CFileRinexV3>(path);
    CRinexLineFile file;
    if (!file.Open(p)) return nullptr;
    std::string line;
    if (!file.ReadLine(line, 99) || !HasLabel(line, "RINEX VERSION / TYPE")) return nullptr;
    const std::optional<double> version = ParseDouble(Columns(line, 0, 9));
    if (!version) return nullptr;
    if (VersionTimes100(*version) < 300) return std::make_unique<CFileRinexV2>(path);
    return std::make_unique<CFileRinexV3>(path);
}
