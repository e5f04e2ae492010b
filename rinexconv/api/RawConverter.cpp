#include "api/RawConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "api/GlobalParam.h"
#include "api/OutputFiles.h"
#include "epochline/TimeLine.h"
#include "met/MetFileWriter.h"
#include "nav/LeapSeconds.h"
#include "obs/RangeDecoder.h"
#include "spp/SppEngine.h"

namespace obsmill {

namespace {
constexpr double kWgs84A = 6378137.0;          // m, NIMA TR8350.2
constexpr double kWgs84E2 = 0.00669437999013;  // first eccentricity squared
constexpr double kPi = 3.14159265358979323846;
constexpr size_t kMaxSpacings = 1000;
constexpr uint32_t kMaxRangeRecords = 256;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

int64_t FileLength(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return 0;
    const long n = std::ftell(f);
    std::rewind(f);
    return n > 0 ? int64_t(n) : 0;
}

// Running mean of the receiver's own positions (radians, metres).
struct PositionMean {
    double lat = 0.0, lon = 0.0, hgt = 0.0;
    int count = 0;
    void Add(double latDeg, double lonDeg, double h) {
        ++count;
        const double n = count;
        lat = ((n - 1) * lat + latDeg * kPi / 180.0) / n;
        lon = ((n - 1) * lon + lonDeg * kPi / 180.0) / n;
        hgt = ((n - 1) * hgt + h) / n;
    }
};

// Handles a position message of the first pass; false when it is skipped.
bool AddPosition(const RawFrame& f, PositionMean& mean) {
    const uint8_t* b = f.Body();
    if (f.messageId == 172) {
        if (f.bodyLength < 24) return false;
        mean.Add(LeF64(b), LeF64(b + 8), LeF64(b + 16));
        return true;
    }
    if (f.bodyLength < 36) return false;
    const uint32_t solutionStatus = LeU32(b);
    const uint32_t positionType = LeU32(b + 4);
    if (positionType == 1) {   // the receiver restarts its position: so does the mean
        mean.count = 0;
        return false;
    }
    // A message without a solution carries zeros and a height near -a; it
    // must not pull the mean.
    if (solutionStatus != 0 || positionType == 0) return true;
    mean.Add(LeF64(b + 8), LeF64(b + 16), LeF64(b + 24) + double(LeF32(b + 32)));
    return true;
}

void MeanToEcef(const PositionMean& m, double xyz[3]) {
    const double s = std::sin(m.lat), c = std::cos(m.lat);
    const double n = kWgs84A / std::sqrt(1.0 - kWgs84E2 * s * s);
    xyz[0] = (n + m.hgt) * c * std::cos(m.lon);
    xyz[1] = (n + m.hgt) * c * std::sin(m.lon);
    xyz[2] = (n * (1.0 - kWgs84E2) + m.hgt) * s;
}

constexpr size_t kStationCodeCharacters = 4;

// The first `wanted` characters of a UTF-8 text, never part of one (a file
// named in Chinese gives whole characters); `taken` says how many there
// are. A byte that starts no valid sequence counts as one character.
std::string FirstCharacters(const std::string& text, size_t wanted, size_t& taken) {
    size_t at = 0;
    taken = 0;
    while (taken < wanted && at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        size_t length = lead < 0x80              ? 1
                        : (lead & 0xE0) == 0xC0 ? 2
                        : (lead & 0xF0) == 0xE0 ? 3
                        : (lead & 0xF8) == 0xF0 ? 4
                                                : 1;
        for (size_t k = 1; k < length; ++k)
            if (at + k >= text.size() || (static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) length = 1;
        at += length;
        ++taken;
    }
    return text.substr(0, at);
}

bool IsObservationTimeStatus(uint8_t status) { return status == 160 || status == 170 || status == 180; }

// A range record whose time the conversion takes: steered, in week 0 (an
// undated record, which the time line leaves to the dated ones) or later.
bool IsSteeredRangeFrame(const RawFrame& f) {
    return f.messageId == 140 && IsObservationTimeStatus(f.timeStatus);
}

// A range record the conversion turns into an epoch. Only these are on
// the time line, as the program's raw reader puts there only the records
// it reads as epochs, dated or not: a record without observations that one
// of them counted would move the line of that one alone.
bool IsRangeEpochFrame(const RawFrame& f) {
    return IsSteeredRangeFrame(f) && RangeCmpGivesEpoch(f.Body(), f.bodyLength, f.milliseconds);
}

double FrameTimeS(const RawFrame& f) { return f.week * 604800.0 + f.milliseconds / 1000.0; }

// Which range records of the file lie on its time line, in file order; the
// file is put back at its start.
std::vector<bool> RangeTimeLine(std::FILE* file) {
    std::vector<double> times;
    int64_t consumed = 0;
    CRawFrameReader reader(file, consumed);
    RawFrame f;
    while (reader.Next(f))
        if (IsRangeEpochFrame(f)) times.push_back(FrameTimeS(f));
    std::clearerr(file);
    std::rewind(file);
    return epochline::OnTimeLineOfOwnWeeks(times);
}
}  // namespace

double DetectInterval(const std::vector<double>& spacings) {
    std::vector<double> values;
    for (double s : spacings) {
        bool known = false;
        for (double v : values) known = known || std::fabs(v - s) < 0.0001;
        if (!known) values.push_back(s);
    }
    double best = 0.0;
    int bestCount = 0;
    for (double v : values) {
        int n = 0;
        for (double s : spacings) n += std::fabs(v - s) < 0.0001 ? 1 : 0;
        if (n > bestCount) {
            bestCount = n;
            best = v;
        }
    }
    return best;
}

std::string OutputNaming::Name(int year, char letter) const {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%02d%c", ((year % 100) + 100) % 100, letter);
    return folder + baseName + suffix;
}

OutputNaming MakeOutputNaming(const ConvertSettings& s) {
    OutputNaming n;
    const size_t slash = s.inputPath.rfind('/');
    const bool hasFolder = slash != std::string::npos;
    const std::string fileName = hasFolder ? s.inputPath.substr(slash + 1) : s.inputPath;
    n.folder = s.outputFolderSet ? s.outputFolder : (hasFolder ? s.inputPath.substr(0, slash + 1) : std::string());
    const size_t dot = fileName.rfind('.');
    size_t characters = 0;
    n.baseName = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    n.stationCode = FirstCharacters(n.baseName, kStationCodeCharacters, characters);
    n.stationCode.insert(0, kStationCodeCharacters - characters, '_');
    return n;
}

void ScanRawFile(ConvertSettings& settings) {
    FilePtr file(std::fopen(settings.inputPath.c_str(), "rb"));
    if (!file) return;
    settings.fileSizePlusOne = FileLength(file.get()) + 1;
    settings.bytesConsumed = 0;

    std::vector<double> spacings;
    double previous = -1.0;
    PositionMean mean;
    SPP::CSppEngine engine;
    CRawFrameReader reader(file.get(), settings.bytesConsumed);
    RawFrame f;
    while (reader.Next(f)) {
        bool report = true;
        switch (f.messageId) {
        case 140:
        case 43: {
            const uint32_t count = f.bodyLength >= 4 ? LeU32(f.Body()) : kMaxRangeRecords + 1;
            if (count > kMaxRangeRecords) {
                report = false;
                break;
            }
            if (f.messageId == 140 && count >= 1) {
                // An undated record (week 0: a receiver whose clock reset)
                // cannot be placed among the ephemerides: it would take
                // the place of the dated epochs the position is solved from.
                if (f.week > 0) engine.AddRangeEpoch(f.Body(), size_t(f.bodyLength), f.week, f.milliseconds);
                const double t = f.milliseconds / 1000.0;
                if (t - previous > 0 && previous > 0 && spacings.size() < kMaxSpacings)
                    spacings.push_back(std::fabs(t - previous));
                previous = t;
            }
            break;
        }
        case 41: engine.AddRawEphemeris(f.Body(), size_t(f.bodyLength), f.week); break;
        case 172:
        case 42: report = AddPosition(f, mean); break;
        default: break;
        }
        if (report && settings.progress) settings.progress(settings.Fraction(), 0.0);
    }

    for (double& v : settings.computedXyzM) v = 0.0;
    // A mean the header cannot hold (a damaged or absurd position message
    // with a valid checksum) is no position: the single point position
    // stands in for it, as for a file without position messages.
    double meanXyz[3] = {0.0, 0.0, 0.0};
    if (mean.count > 0 && std::fabs(mean.lat) + std::fabs(mean.lon) + std::fabs(mean.hgt) >= 1e-20)
        MeanToEcef(mean, meanXyz);
    if (CGlobalParam::FitsHeaderFields(meanXyz) && std::fabs(meanXyz[0]) + std::fabs(meanXyz[1]) +
                                                           std::fabs(meanXyz[2]) > 0.0) {
        for (int i = 0; i < 3; ++i) settings.computedXyzM[i] = meanXyz[i];
    } else if (double spp[3] = {0.0, 0.0, 0.0};
               engine.ComputeApproxPosition(spp[0], spp[1], spp[2]) == 1 && CGlobalParam::FitsHeaderFields(spp)) {
        for (int i = 0; i < 3; ++i) settings.computedXyzM[i] = spp[i];
        std::printf("SPP:PosXYZ:%.4f,%.4f,%.4f\n", settings.computedXyzM[0], settings.computedXyzM[1],
                    settings.computedXyzM[2]);
    }
    settings.detectedIntervalS = DetectInterval(spacings);
}

bool DispatchRawMessage(const RawFrame& frame, RawConversionState& state, bool first) {
    if (frame.bytes.size() < 3 || frame.bytes[0] != 0xAA || frame.bytes[1] != 0x44 || frame.bytes[2] != 0x12 ||
        frame.bodyLength > RawFrame::kMaxBodyLength)
        return false;
    switch (frame.messageId) {
    case 8:
    case 41:
    case 412:
    case 723:
    case 792:
    case 1122: {
        // GPS-UTC of the data's own date for the LEAP SECONDS line, unless a
        // GLONASS message gives its own.
        const int week = frame.week > 0 ? frame.week : state.context.dataWeek;
        int leapSeconds = week > 0 ? GpsMinusUtcAt(week, frame.milliseconds / 1000.0) : 18;
        return DecodeRawNavMessage(leapSeconds, frame, state.context, state.versionCode, first, state.nav);
    }
    case 140:
    case 231:
    case 616:
    case 631:
        StoreRangeMessage(frame, state.store, state.context, state.obsFirst, state.obs);
        return true;
    case 106:
    case 108:
        if (first) RestartOutput(state.metPath);
        if (frame.messageId == 106)
            WriteMet106(frame, state.versionCode, first, state.metPath, state.obs.xyzM[0], state.obs.xyzM[1],
                        state.obs.xyzM[2], 0.0);
        else
            WriteMet108(frame, state.versionCode, first, state.metPath, state.obs.xyzM[0], state.obs.xyzM[1],
                        state.obs.xyzM[2], 0.0);
        return true;
    default: return true;
    }
}

namespace {
// Routes a frame by its id to the dispatch with the first-record flag of its
// kind; false when the frame was dropped unreported (refused time status).
bool RouteFrame(const RawFrame& f, RawConversionState& state, const CGlobalParam& param) {
    auto navigation = [&](bool wanted, bool& first) {
        if (wanted && DispatchRawMessage(f, state, first)) first = false;
    };
    switch (f.messageId) {
    case 41: navigation(param.outputGps || param.outputQzss, state.gpsFirst); break;
    case 8: DispatchRawMessage(f, state, state.gpsFirst); break;
    case 412: navigation(param.outputBds, state.bdsFirst); break;
    case 1122: navigation(param.outputGalileo, state.galileoFirst); break;
    case 723:
    case 792: navigation(param.outputGlonass, state.glonassFirst); break;
    case 140:
    case 231:
    case 616:
    case 631:
        if (!IsObservationTimeStatus(f.timeStatus)) return false;
        DispatchRawMessage(f, state, state.obsFirst);
        state.obsFirst = false;
        break;
    case 106:
    case 108:
        DispatchRawMessage(f, state, state.metFirst);
        state.metFirst = false;
        break;
    default: break;
    }
    return true;
}
}  // namespace

bool ConvertRawFile(ConvertSettings& settings, ObsmillProgress progress) {
    if (settings.busy) return false;
    settings.busy = true;
    settings.progress = progress;
    struct BusyReset {
        ConvertSettings& s;
        ~BusyReset() { s.busy = false; }
    } busyReset{settings};
    settings.writeError.clear();
    settings.writtenFiles.clear();
    settings.outOfOrderEpochs = 0;
    // Every output goes aside first and takes its place only when complete.
    COutputSession outputs;

    ScanRawFile(settings);
    FilePtr file(std::fopen(settings.inputPath.c_str(), "rb"));
    if (!file) return false;

    const OutputNaming naming = MakeOutputNaming(settings);
    if (!settings.outputFolderSet) settings.outputFolder = naming.folder;
    settings.fileSizePlusOne = FileLength(file.get()) + 1;
    settings.bytesConsumed = 0;

    const CGlobalParam& param = GlobalParam();
    auto state = std::make_unique<RawConversionState>();
    settings.l2cForDecoders = settings.outputL2c;
    state->obs.versionCode = settings.versionCode;
    state->obs.markerName = naming.stationCode;
    state->obs.intervalS = param.sampleRateS > 0 ? double(param.sampleRateS) : settings.detectedIntervalS;
    const bool given = std::fabs(param.approxXyzM[0]) >= 0.01 || std::fabs(param.approxXyzM[1]) >= 0.01 ||
                       std::fabs(param.approxXyzM[2]) >= 0.01;
    for (int i = 0; i < 3; ++i) state->obs.xyzM[i] = given ? param.approxXyzM[i] : settings.computedXyzM[i];
    state->obs.l2c = settings.l2cForDecoders;

    state->versionCode = settings.versionCode;

    bool namesBuilt = false;
    const std::vector<bool> onLine = RangeTimeLine(file.get());
    state->store.outOfOrderEpochs = static_cast<int32_t>(std::count(onLine.begin(), onLine.end(), false));
    settings.undatedEpochs = 0;
    size_t ranges = 0;
    CRawFrameReader reader(file.get(), settings.bytesConsumed);
    RawFrame f;
    while (reader.Next(f)) {
        // A record off the time line (dated far from its neighbours, a
        // copy, an undated one among dated ones) goes no further: neither
        // its epoch nor its week (the names, the data's week) are taken. Nor
        // does one that gives no epoch: the line cannot vouch for its time,
        // which would otherwise stand as the last epoch's for those after it.
        if (IsSteeredRangeFrame(f)) {
            if (!IsRangeEpochFrame(f)) continue;
            const bool onTheLine = ranges < onLine.size() && onLine[ranges];
            ++ranges;
            if (!onTheLine) continue;
            if (f.week == 0) ++settings.undatedEpochs;
        }
        if (!namesBuilt && f.week > 0) {
            const int year = GpsTimeToYear(f.week, f.milliseconds / 1000.0);
            state->obs.path = naming.Name(year, 'O');
            state->nav = NavFileNames{naming.Name(year, 'N'), naming.Name(year, 'G'), naming.Name(year, 'C'),
                                      naming.Name(year, 'L')};
            state->metPath = naming.Name(year, 'M');
            namesBuilt = true;
        }
        if (f.week > 0) state->context.dataWeek = f.week;
        const bool report = !namesBuilt || RouteFrame(f, *state, param);
        if (report && progress) progress(1.0, settings.Fraction());
    }
    const bool committed = outputs.Commit();
    settings.writeError = outputs.Error();
    settings.writtenFiles = outputs.Committed();
    settings.outOfOrderEpochs = state->store.outOfOrderEpochs;
    return committed;
}

}  // namespace obsmill
