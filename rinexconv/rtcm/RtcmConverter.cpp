#include "rtcm/RtcmConverter.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/GlobalParam.h"
#include "api/OutputFiles.h"
#include "api/RawConverter.h"
#include "nav/LeapSeconds.h"
#include "nav/RtcmNavIntake.h"
#include "obs/MsmEpochIntake.h"
#include "rtcm/MsmDecoder.h"
#include "rtcmstream/Frames.h"
#include "rtcmstream/StreamEpochs.h"
#include "rtcmstream/StreamStart.h"
#include "rtcmstream/StreamWeek.h"
#include "spp/SppEngine.h"

namespace obsmill {

namespace {
constexpr size_t kMaxSpacings = 1000;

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

// Per-conversion state of the second pass.
struct RtcmConversionState {
    tagRangeEpoch range;
    tagEpochStore store;
    NavTimeContext context;
    ObsOutput obs;
    NavFileNames nav;
    int versionCode = kRinex302;
    // The GPS time of the data: the stream's start from the first pass,
    // the time line of its epochs from the scan before writing.
    MsmTimeLine time;
    // The stream's epochs as the writing pass assembles them, as the scan
    // before writing did.
    std::optional<rtcmstream::MsmEpochAssembly> epochs;
    bool gpsFirst = true, glonassFirst = true, bdsFirst = true, galileoFirst = true, obsFirst = true;
};

// The day the caller gives is the day of the first observation (the
// conversion dialog offers the first epoch's date): the first epoch of the
// stream's time line lies in its week and the rest follow. The messages
// carry their second of week, so the day itself counts only where they do
// not tell it: GLONASS messages of an unknown day that nothing in the
// stream dated keep their time of day on the day given, and on the day
// they were taken on where only a week is given (a day of week below 0).
// Without data the middle of the week is the reference.
void ApplyGivenDay(int givenWeek, int givenDayOfWeek, const rtcmstream::StreamStart::Start& found, int& week,
                   double& seconds) {
    constexpr double kDayS = 86400.0;
    week = givenWeek;
    if (found.second < 0.0)
        seconds = 302400.0;
    else if (found.dayGuessed && givenDayOfWeek >= 0)
        seconds = givenDayOfWeek * kDayS + std::fmod(found.second, kDayS);
    else
        seconds = found.second;
}

// The epochs of the stream as the writing pass assembles them, each dated
// from the stream's start (week, startS), its time scales as the whole
// stream showed them.
rtcmstream::MsmEpochAssembly WritingEpochs(int week, double startS, const rtcmstream::StreamScales& scales) {
    return rtcmstream::MsmEpochAssembly(rtcmstream::StreamTime{week, startS}, &GpsMinusUtcAt, &IsMsm4, scales);
}

// The time line of the stream's epochs, dated as the writing pass dates
// them; `dropped` counts the MSM4 epochs off the line, `msm4Epochs` all.
MsmTimeLine ScanTimeLine(std::FILE* file, int week, double startS, const rtcmstream::StreamScales& scales,
                         int32_t& dropped, int32_t& msm4Epochs) {
    rtcmstream::StreamEpochScan scan(rtcmstream::StreamTime{week, startS}, &GpsMinusUtcAt, &IsMsm4, scales);
    rtcmstream::ScanFrames(file, [&](const rtcmstream::Frame& f) {
        scan.Take(f.Message());
        return true;
    });
    std::rewind(file);
    const rtcmstream::StreamEpochs epochs = scan.Finish();
    dropped = static_cast<int32_t>(epochs.Dropped());
    msm4Epochs = static_cast<int32_t>(epochs.decoded.size());
    return MsmTimeLineOf(epochs, week, startS);
}

bool IsEphemeris(int type) { return type == 1019 || type == 1042 || type == 63 || type == 1020 || type == 1046; }

// The data's own time for the navigation intake: the last written epoch,
// else the line's first epoch.
void UpdateDataTime(RtcmConversionState& s) {
    if (s.store.lastWeek != 65535 && s.store.lastWeek != 0) {
        s.context.dataWeek = s.store.lastWeek;
        s.context.seconds = s.store.lastTimeS;
    } else if (s.time.lineWeek > 0) {
        s.context.dataWeek = s.time.lineWeek;
        s.context.seconds = s.time.lineS;
    }
}

// The latest epoch on the line dates the ephemerides; an ephemeris does not
// move it.
void DispatchRtcmMessage(int type, const uint8_t* frame, size_t frameBytes, RtcmConversionState& s, bool& first) {
    if (IsEphemeris(type)) {
        UpdateDataTime(s);
        // GPS-UTC of the data's date, not of today.
        int leapSeconds = s.time.lineWeek > 0 ? GpsMinusUtcAt(s.time.lineWeek, s.time.lineS) : 18;
        int recordWeek = s.time.lineWeek;
        double recordSeconds = s.time.lineS;
        DecodeRtcmNavMessage(leapSeconds, recordWeek, recordSeconds, type, frame, frameBytes, s.context,
                             s.versionCode, first, s.nav);
    } else if (IsMsm4(type)) {
        StoreMsmEpoch(s.range, type, frame, frameBytes, s.epochs->LeapSeconds(), first);
    }
}

// The epoch a message (or the stream's end) closed, written when it lies
// on the line.
void CloseEpoch(const std::optional<rtcmstream::MsmEpoch>& closed, RtcmConversionState& s) {
    if (closed && closed->decoded)
        CompleteMsmEpoch(*closed, s.range, s.time, s.store, s.context, s.obsFirst, s.obs);
}
}  // namespace

rtcmstream::StreamStart::Start ScanRtcmFile(ConvertSettings& settings) {
    settings.msm4Epochs = 0;
    settings.msmEpochs = 0;
    settings.rtcmFrames = 0;
    settings.weekFromWholeWeek = false;
    settings.ownDaysFromData = -1.0;
    FilePtr file(std::fopen(settings.inputPath.c_str(), "rb"));
    if (!file) return {};
    SPP::CSppEngine engine;
    settings.fileSizePlusOne = FileLength(file.get()) + 1;
    settings.bytesConsumed = 0;
    double previous = -1.0;
    std::vector<double> spacings;
    bool first1005 = true, first1006 = true;
    rtcmstream::StreamStart start(&IsMsm4);

    auto onFrame = [&](const rtcmstream::Frame& f) {
        const uint8_t* frame = f.bytes.data();
        const size_t n = f.bytes.size();
        const int type = f.number;
        ++settings.rtcmFrames;
        start.Take(f.Message());
        switch (type) {
        case 1005:
            if (first1005 && DecodeRtcm1005(frame, n, settings.computedXyzM[0], settings.computedXyzM[1],
                                            settings.computedXyzM[2]))
                first1005 = false;
            break;
        case 1006: {
            double height = 0.0;
            if (first1006 && DecodeRtcm1006(frame, n, settings.computedXyzM[0], settings.computedXyzM[1],
                                            settings.computedXyzM[2], height))
                first1006 = false;
            break;
        }
        case 1074: {
            double t = 0.0;
            if (spacings.size() >= kMaxSpacings || !engine.AddMsmEpoch(frame, n, t)) break;
            if (t - previous > 0 && previous > 0) spacings.push_back(std::fabs(t - previous));
            previous = t;
            break;
        }
        default: break;
        }
        settings.bytesConsumed = f.end;
        if (settings.progress) settings.progress(settings.Fraction(), 0.0);
        return true;
    };
    auto onBlock = [&](int64_t consumed) {
        settings.bytesConsumed = consumed;
        if (settings.progress) settings.progress(settings.Fraction(), 0.0);
    };
    rtcmstream::ScanFrames(file.get(), onFrame, onBlock);
    settings.detectedIntervalS = DetectInterval(spacings);
    const rtcmstream::StreamStart::Start found = start.Find(rtcmstream::CurrentGpsWeek());
    settings.msm4Epochs = found.decodedEpochs;
    settings.msmEpochs = found.msmEpochs;
    settings.weekFromWholeWeek = found.wholeWeek;
    settings.ownDaysFromData = found.daysFromData.value_or(-1.0);
    return found;
}

bool ConvertRtcmFile(ConvertSettings& settings, ObsmillProgress progress) {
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

    auto state = std::make_unique<RtcmConversionState>();
    MsmTimeLine& time = state->time;
    const rtcmstream::StreamStart::Start found = ScanRtcmFile(settings);
    int week = found.week;
    double startS = found.second;
    settings.streamOwnWeek = found.week;
    settings.firstEpochGpsDay = -1;
    if (settings.gpsWeekOverride) ApplyGivenDay(settings.gpsWeek, settings.gpsDayOfWeek, found, week, startS);
    FilePtr file(std::fopen(settings.inputPath.c_str(), "rb"));
    if (!file) return false;
    // Nothing is written of a stream that nothing dates. Dated, its epochs
    // are counted with the leap seconds of its own date.
    if (week > 0) {
        time = ScanTimeLine(file.get(), week, startS, found.scales, state->store.outOfOrderEpochs,
                            settings.msm4Epochs);
        state->epochs.emplace(WritingEpochs(week, startS, found.scales));
        settings.firstEpochGpsDay = time.lineWeek * 7 + static_cast<int>(std::floor(time.lineS / 86400.0));
    }

    const OutputNaming naming = MakeOutputNaming(settings);
    if (!settings.outputFolderSet) settings.outputFolder = naming.folder;
    settings.fileSizePlusOne = FileLength(file.get()) + 1;
    settings.bytesConsumed = 0;
    settings.l2cForDecoders = settings.outputL2c;

    const CGlobalParam& param = GlobalParam();
    RtcmConversionState& s = *state;
    ClearRangeEpoch(s.range);
    s.versionCode = settings.versionCode;
    s.obs.versionCode = settings.versionCode;
    s.obs.markerName = naming.stationCode;
    s.obs.intervalS = param.sampleRateS > 0 ? double(param.sampleRateS) : settings.detectedIntervalS;
    const bool given = std::fabs(param.approxXyzM[0]) >= 0.01 || std::fabs(param.approxXyzM[1]) >= 0.01 ||
                       std::fabs(param.approxXyzM[2]) >= 0.01;
    for (int i = 0; i < 3; ++i) s.obs.xyzM[i] = given ? param.approxXyzM[i] : settings.computedXyzM[i];
    s.obs.l2c = settings.l2cForDecoders;

    bool namesBuilt = false;
    auto onFrame = [&](const rtcmstream::Frame& f) {
        if (!s.epochs) return true;
        const uint8_t* frame = f.bytes.data();
        const size_t n = f.bytes.size();
        const int type = f.number;
        if (!namesBuilt) {
            const int year = GpsTimeToYear(time.lineWeek, time.lineS);
            s.obs.path = naming.Name(year, 'O');
            s.nav = NavFileNames{naming.Name(year, 'N'), naming.Name(year, 'G'), naming.Name(year, 'C'),
                                 naming.Name(year, 'L')};
            namesBuilt = true;
        }
        const rtcmstream::MsmEpochAssembly::Step step = s.epochs->Take(f.Message());
        // GLONASS that does not join its instant is written at none.
        if (step.leftOut) ClearRangeEpoch(s.range);
        CloseEpoch(step.closed, s);
        auto navigation = [&](bool wanted, bool& first) {
            if (!wanted) return;
            DispatchRtcmMessage(type, frame, n, s, first);
            first = false;
        };
        switch (type) {
        case 1019: navigation(param.outputGps || param.outputQzss, s.gpsFirst); break;
        case 1042:
        case 63: navigation(param.outputBds, s.bdsFirst); break;
        case 1046: navigation(param.outputGalileo, s.galileoFirst); break;
        case 1020: navigation(param.outputGlonass, s.glonassFirst); break;
        case 1074:
        case 1084:
        case 1094:
        case 1124:
            if (step.inEpoch) DispatchRtcmMessage(type, frame, n, s, s.obsFirst);
            break;
        default: break;
        }
        return true;
    };
    auto onBlock = [&](int64_t consumed) {
        settings.bytesConsumed = consumed;
        if (progress) progress(1.0, settings.Fraction());
    };
    rtcmstream::ScanFrames(file.get(), onFrame, onBlock);
    if (s.epochs) CloseEpoch(s.epochs->Finish(), s);
    const bool committed = outputs.Commit();
    settings.writeError = outputs.Error();
    settings.writtenFiles = outputs.Committed();
    settings.outOfOrderEpochs = s.store.outOfOrderEpochs;
    return committed;
}

}  // namespace obsmill
