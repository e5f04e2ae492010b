// Which epochs of a file both tools keep, over the shared RINEX 2, RINEX 3
// and RTCM 3 files damaged by the test: the program's import (the file
// list, the walk the solvers read, the output pane's note) and obsforge
// (the observations it writes, the file's name, its report) must keep the
// same epochs, those the time line rule gives. obsforge reads MSM4 only:
// the RTCM 3 files go through both tools in their MSM4 form (str2str), and
// GMSD's MSM7 stream as shared through the program alone.
//
// Each file gets a run of its epochs (one, six, a quarter of the file) at
// its start, in the middle or at its end dated ahead or back by twenty
// minutes, two hours, a day, a week or a year. The run drops itself alone,
// except where it still goes forward with the rest and lies within a week
// of it: then nothing tells it from a gap, and it stays (a run at the end
// dated ahead, or at the start dated back, by a day or less). A run moved
// by less than its own span overlaps the good epochs beside it, which
// times alone cannot sort out: no such case is in the table. Runs inside
// the file that the file comes back from drop whatever their length, as
// long as the good epochs around them outnumber them: a third of the file,
// the 50 of 120 (longer than the good part after them) and six
// epochs four before the end, dated from two hours to a year ahead or
// back; so do they where the epoch before or after them, or both, is left
// out, as a receiver misses one, and runs whose ends meet the RINEX 3
// file's own gaps of 3.5 to 17 minutes. RTCM 3 epochs carry a second of
// week only: a week's offset leaves them as they were, and a year's (52
// weeks and a day) is a day's. Real shapes stay whole: two days joined in
// order, a gap of days, the file across midnight and across the week's
// turn (the drone's log at 5 Hz).
//
// Small files, the first two to six epochs of each, one or two of them
// two hours late or early, keep the good ones: a damaged epoch never wins
// a tie against the file's own step. A RINEX file three fifths of whose
// epochs a receiver whose clock reset dated in GPS week 0 keeps its dated
// epochs. In these rows each epoch a tool keeps holds the satellites the
// same tool read in that epoch of the undamaged file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "document/tests/BothToolsEpochs.h"
#include "document/tests/ScenarioFixture.h"
#include "obsio/EpochTimeLine.h"
#include "obsio/ObsFile.h"
#include "obsio/Rtcm3Decoders.h"
#include "obsio/tests/support/RtcmStreamSupport.h"
#include "platform/testing/TestData.h"
#include "rinexconv/tests/Str2strSupport.h"
#include "rtcmstream/Frames.h"

// A namespace of its own: its helpers meet other tests' in a unity batch.
namespace timelinetable {
namespace {

namespace fs = std::filesystem;
using namespace bothtools;
using doctest::RecordingListener;
using doctest::RecordingProgress;
using doctest::ScenarioTest;

constexpr int64_t kMinuteS = 60;
constexpr int64_t kDayS = 86400;
constexpr int64_t kWeekS = 7 * kDayS;
constexpr int64_t kWeekMs = kWeekS * 1000;
constexpr int64_t kYearS = 365 * kDayS;

enum class Format { Rinex2, Rinex3, Rtcm3 };

// A shared file whose epochs the test can date anew: the epochs' times (GPS
// milliseconds, in file order) and the file with chosen epochs moved.
class EpochFile {
public:
    virtual ~EpochFile() = default;
    virtual Format Kind() const = 0;
    // The file with each epoch moved by movesS[i] whole seconds (epochs past
    // the end of `movesS` stay) and those marked in `leftOut` left out, as a
    // receiver misses epochs.
    virtual Bytes Reshaped(const std::vector<int64_t>& movesS, const std::vector<bool>& leftOut) const = 0;
    Bytes Moved(const std::vector<int64_t>& movesS) const { return Reshaped(movesS, {}); }
    // The file followed by itself moved by `laterS`.
    virtual Bytes JoinedTo(int64_t laterS) const = 0;
    size_t Count() const { return m_times.size(); }
    const std::vector<int64_t>& Times() const { return m_times; }

protected:
    std::vector<int64_t> m_times;
};

// RINEX 2 and 3 observation text: each epoch line's time rewritten.
class RinexEpochFile : public EpochFile {
public:
    explicit RinexEpochFile(const fs::path& path) : m_text(ReadText(path)) {
        m_v3 = m_text.find("RINEX VERSION") != std::string::npos && m_text.compare(5, 1, "3") == 0;
        const size_t body = m_text.find('\n', m_text.find("END OF HEADER")) + 1;
        for (size_t at = body; at < m_text.size();) {
            const size_t end = std::min(m_text.find('\n', at), m_text.size());
            const std::string line = m_text.substr(at, end - at);
            if (int64_t ms = 0; IsEpochLine(line, ms)) {
                m_lines.push_back(at);
                m_times.push_back(ms);
            }
            at = end + 1;
        }
        m_body = body;
    }
    Format Kind() const override { return m_v3 ? Format::Rinex3 : Format::Rinex2; }
    Bytes Reshaped(const std::vector<int64_t>& movesS, const std::vector<bool>& leftOut) const override {
        std::string text = m_text;
        for (size_t i = 0; i < movesS.size() && i < m_lines.size(); ++i) Redate(text, m_lines[i], movesS[i]);
        // An epoch's records run from its epoch line to the next one's.
        std::string kept = text.substr(0, m_lines.empty() ? text.size() : m_lines.front());
        for (size_t i = 0; i < m_lines.size(); ++i) {
            const size_t end = i + 1 < m_lines.size() ? m_lines[i + 1] : text.size();
            if (i >= leftOut.size() || !leftOut[i]) kept += text.substr(m_lines[i], end - m_lines[i]);
        }
        return {kept.begin(), kept.end()};
    }
    Bytes JoinedTo(int64_t laterS) const override {
        std::string later = m_text;
        for (size_t at : m_lines) Redate(later, at, laterS);
        const std::string text = m_text + later.substr(m_body);
        return {text.begin(), text.end()};
    }

private:
    size_t TimeWidth() const { return m_v3 ? 29 : 26; }
    // Epoch records with flag 0 (the shared files hold no other).
    bool IsEpochLine(const std::string& line, int64_t& ms) const {
        if (line.size() < TimeWidth() + 3 || (m_v3 ? line[0] != '>' : line[0] != ' ')) return false;
        int y = 0, mo = 0, d = 0, h = 0, mi = 0;
        double s = 0.0;
        std::istringstream in(line.substr(m_v3 ? 1 : 0, TimeWidth() - (m_v3 ? 1 : 0)));
        if (!(in >> y >> mo >> d >> h >> mi >> s) || line.substr(TimeWidth(), 3) != "  0") return false;
        if (!m_v3) y += y < 80 ? 2000 : 1900;
        ms = GpsMsOf(y, mo, d, h, mi, s);
        return true;
    }
    void Redate(std::string& text, size_t at, int64_t byS) const {
        int64_t ms = 0;
        const size_t end = text.find('\n', at);
        if (!IsEpochLine(text.substr(at, end - at), ms)) return;
        const int64_t wholeS = (ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
        const double fraction = (ms - wholeS * 1000) / 1000.0;
        const Civil c = CivilOfGpsS(wholeS + byS);
        char field[40];
        if (m_v3)
            std::snprintf(field, sizeof field, "> %04d %02d %02d %02d %02d%11.7f", c.year, c.month, c.day, c.hour,
                          c.minute, c.second + fraction);
        else
            std::snprintf(field, sizeof field, " %02d %2d %2d %2d %2d%11.7f", c.year % 100, c.month, c.day, c.hour,
                          c.minute, c.second + fraction);
        text.replace(at, TimeWidth(), field);
    }

    std::string m_text;
    bool m_v3 = false;
    size_t m_body = 0;
    std::vector<size_t> m_lines;
};

// An RTCM 3 stream: an epoch ends with the MSM frame whose
// multiple-message bit is clear; moving an epoch moves its frames' times
// within the week (ShiftedMsmFrame). The epochs' times come from the
// program's reading of the stream as it is, their seconds of week checked
// against the frames' own.
class RtcmEpochFile : public EpochFile {
public:
    explicit RtcmEpochFile(const Bytes& stream) : m_frames(rtcmtest::SplitFrames(stream, rtcmstream::Crc24q)) {
        int epoch = 0;
        int64_t ownMs = -1;
        for (const Bytes& f : m_frames) {
            const int type = static_cast<int>(rtcmtest::GetBits(f, 24, 12));
            const bool msm = type >= 1071 && type <= 1137 && type % 10 >= 1 && type % 10 <= 7;
            m_epochOf.push_back(msm ? epoch : -1);
            if (!msm) continue;
            if ((type / 10 == 107 || type / 10 == 109) && ownMs < 0)
                ownMs = static_cast<int64_t>(rtcmtest::GetBits(f, 48, 30));
            if (rtcmtest::GetBits(f, 78, 1) != 0) continue;
            m_ownSecondMs.push_back(ownMs);
            ownMs = -1;
            ++epoch;
        }
    }
    Format Kind() const override { return Format::Rtcm3; }
    size_t FrameEpochs() const { return m_ownSecondMs.size(); }
    // The seconds of week (ms) the epochs' GPS or Galileo messages carry, -1
    // for an epoch without one.
    const std::vector<int64_t>& OwnSecondsMs() const { return m_ownSecondMs; }
    void SetTimes(std::vector<int64_t> times) { m_times = std::move(times); }

    Bytes Reshaped(const std::vector<int64_t>& movesS, const std::vector<bool>& leftOut) const override {
        // A stream moved whole moves its ephemerides with it, as its times
        // carry the move (within half a week), to the nearest step of their
        // times (240 s): records a day from the data cannot be current for
        // them and date nothing.
        const bool whole = !movesS.empty() && movesS.size() == FrameEpochs() &&
                           std::adjacent_find(movesS.begin(), movesS.end(), std::not_equal_to<>()) == movesS.end();
        const int64_t carriedS = whole ? (movesS.front() % kWeekS + kWeekS + kWeekS / 2) % kWeekS - kWeekS / 2 : 0;
        const int ephemerisByS = int(std::llround(double(carriedS) / 240.0) * 240);
        Bytes bytes;
        for (size_t i = 0; i < m_frames.size(); ++i) {
            const int e = m_epochOf[i];
            if (e >= 0 && size_t(e) < leftOut.size() && leftOut[size_t(e)]) continue;
            const int64_t by = e >= 0 && size_t(e) < movesS.size() ? movesS[size_t(e)] : 0;
            const Bytes f = e < 0   ? rtcmtest::ShiftedEphemerisFrame(m_frames[i], ephemerisByS, rtcmstream::Crc24q)
                            : by == 0 ? m_frames[i]
                                      : rtcmtest::ShiftedMsmFrame(m_frames[i], int(by), rtcmstream::Crc24q);
            bytes.insert(bytes.end(), f.begin(), f.end());
        }
        return bytes;
    }
    Bytes JoinedTo(int64_t laterS) const override {
        Bytes bytes = Moved({});
        const Bytes later = Moved(std::vector<int64_t>(m_times.size(), laterS));
        bytes.insert(bytes.end(), later.begin(), later.end());
        return bytes;
    }
    // The stream's frames other than MSM (station, ephemerides), then the
    // MSM frames of its first `epochs` epochs.
    Bytes FirstEpochs(size_t epochs) const {
        Bytes bytes;
        for (size_t i = 0; i < m_frames.size(); ++i)
            if (m_epochOf[i] < 0) bytes.insert(bytes.end(), m_frames[i].begin(), m_frames[i].end());
        for (size_t i = 0; i < m_frames.size(); ++i)
            if (m_epochOf[i] >= 0 && size_t(m_epochOf[i]) < epochs)
                bytes.insert(bytes.end(), m_frames[i].begin(), m_frames[i].end());
        return bytes;
    }

private:
    std::vector<Bytes> m_frames;
    std::vector<int> m_epochOf;
    std::vector<int64_t> m_ownSecondMs;
};

// What a tool made of one file: the times of the epochs it keeps, in order.
struct Kept {
    std::vector<int64_t> times;
    int dropped = -1;   // as the output pane or the report says it; 0 when silent
    std::string start, end;   // the file list's span (the program)
    std::string yearInName;   // of the observation file written (obsforge)
    std::vector<std::map<char, int>> satellites;  // of each epoch kept, by system
};

// The satellites of each epoch a tool read of the undamaged file.
using Satellites = std::vector<std::map<char, int>>;

// The file list's form of a time: a file whose epochs lie in GPS week 0
// (a receiver's clock never set, or reset) is listed with no date.
std::string ListedTime(int64_t gpsMs) { return gpsMs < kWeekMs ? "日期未知" : ListTime(gpsMs); }

// A damaged or reshaped copy of a file (`epochs` epochs) and what the rule
// must keep of it.
struct Case {
    std::string what;
    Bytes bytes;
    size_t epochs = 0;
    std::vector<int64_t> kept;
    // Where the rows compare satellites: the epoch of the undamaged file
    // each kept one is.
    std::vector<size_t> keptFrom = {};
};

// How many epochs a tool kept of the case hold other satellites than it
// read in the same epoch of the undamaged file: a damaged copy may drop
// epochs, never change those it keeps. Every kept epoch is compared.
int EpochsWithOtherSatellites(const Kept& k, const Case& c, const Satellites& undamaged) {
    if (k.satellites.size() != c.keptFrom.size()) return static_cast<int>(c.keptFrom.size());
    int differ = 0;
    for (size_t i = 0; i < c.keptFrom.size(); ++i)
        differ += c.keptFrom[i] >= undamaged.size() || undamaged[c.keptFrom[i]] != k.satellites[i];
    return differ;
}

std::string CaseFileName(size_t index, Format format) {
    const char* extension = format == Format::Rinex2 ? ".05o" : format == Format::Rinex3 ? ".obs" : ".rtcm3";
    return "c" + std::to_string(index) + extension;
}

enum class Form { Rinex, AsShared, Msm4 };

struct Source {
    const char* name;
    const char* file;
    Form form;
    const char* navigation;  // the RINEX 2 file's companion
    size_t epochs;
    // Runs of epochs [first, end) whose start or end (or both) meets a gap
    // of the file as it is.
    std::vector<std::pair<size_t, size_t>> runsOnItsGaps = {};
};
const Source kSources[] = {
    {"geonet", "static/geonet_0759_3040_2005/07590920.05o", Form::Rinex, "static/geonet_0759_3040_2005/07590920.05n",
     120},
    {"rover", "static/matrtklib_1m_2024/rover.obs", Form::Rinex, nullptr, 301},
    // 15 s with twelve gaps of one to seventeen minutes; runs to the gap
    // after epoch 251, from the one after 295 to the one after 495, from the
    // one after 328.
    {"rinex3_gaps", "rinex/v3/test_input_rinex3_76193040.14o", Form::Rinex, nullptr, 570,
     {{35, 252}, {296, 496}, {329, 500}}},
    {"gmsd_msm7", "rtcm3/GMSD7_20121014.rtcm3", Form::AsShared, nullptr, 257},
    {"gmsd", "rtcm3/GMSD7_20121014.rtcm3", Form::Msm4, nullptr, 257},
    {"drone", "geotag/dji_p4rtk_100_0004/100_0004_PPKRAW.bin", Form::Msm4, nullptr, 2341},
};

enum class Group { Start, Middle, End, ComeBackFrom, MeetAGap, Shapes, Undated, SmallFiles };

struct Param {
    const Source* source;
    Group group;
};

std::string ParamText(const Param& param) {
    static const char* groups[] = {"RunsAtTheStart",           "RunsInTheMiddle",       "RunsAtTheEnd",
                                   "RunsTheFileComesBackFrom", "RunsWhoseEndsMeetAGap", "RealShapes",
                                   "UndatedEpochs",            "SmallFiles"};
    return std::string(param.source->name) + "_" + groups[static_cast<int>(param.group)];
}
std::string ParamName(const ::testing::TestParamInfo<Param>& info) { return ParamText(info.param); }
void PrintTo(const Param& param, std::ostream* out) { *out << ParamText(param); }

// An offset as the file can carry it: RTCM 3 times within the week only,
// so the offset folds into the half weeks around 0.
int64_t AsCarried(int64_t byS, Format format) {
    if (format != Format::Rtcm3) return byS;
    int64_t folded = ((byS % kWeekS) + kWeekS) % kWeekS;
    if (folded > kWeekS / 2) folded -= kWeekS;
    return folded;
}

// What the rule keeps of `times` when the run [first, first + length) is
// moved by `byS` (as carried): the run is off the line unless it still
// goes forward with the rest within a week, at the start dated back or at
// the end dated ahead. Nothing where the run overlaps the good epochs next
// to it, which times alone cannot sort out: the table holds only runs that
// still go forward at an end, or that the rest of the file outnumbers by
// more than their own length in epochs that cannot lie on one forward line
// with them.
std::optional<std::vector<int64_t>> Expected(const std::vector<int64_t>& times, size_t first, size_t length,
                                             int64_t byS) {
    std::vector<int64_t> kept = times;
    if (byS == 0) return kept;
    const size_t end = first + length;
    const int64_t byMs = byS * 1000;
    // The good epochs that cannot lie on one forward line with the run.
    size_t conflicts = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        if (i >= first && i < end) continue;
        conflicts += i < first ? times[i] >= times[first] + byMs : times[i] <= times[end - 1] + byMs;
    }
    const bool atStart = first == 0, atEnd = end == times.size();
    const int64_t gapMs = atStart ? times[end] - times[end - 1] : atEnd ? times[first] - times[first - 1] : 0;
    const bool forward = (atStart && byS < 0) || (atEnd && byS > 0);
    if (forward && conflicts == 0 && gapMs + std::abs(byMs) <= kWeekMs) {
        for (size_t i = first; i < end; ++i) kept[i] += byMs;
        return kept;
    }
    if (!forward && conflicts <= length) return std::nullopt;
    kept.erase(kept.begin() + std::ptrdiff_t(first), kept.begin() + std::ptrdiff_t(end));
    return kept;
}

// Whether the run [first, end) moved by `byS` (as carried) leaves the span
// between the epochs around it, so that the file comes back after it to
// where it left off.
bool LeavesItsPlace(const std::vector<int64_t>& times, size_t first, size_t end, int64_t byS) {
    return byS > 0 ? times[first] + byS * 1000 > times[end] : times[end - 1] + byS * 1000 < times[first - 1];
}

// Runs inside a file of `n` epochs, longer than the good part after them
// or as long, that the file comes back from: the middle third, the issue's
// 35-84 of 120, six epochs four before the end.
struct RunInside {
    std::string what;
    size_t first, end;
};
std::vector<RunInside> RunsInside(size_t n) {
    return {{"the middle third", n / 3, 2 * n / 3},
            {"the issue's 35-84 of 120", n * 35 / 120, n * 85 / 120},
            {"six epochs four before the end", n - 10, n - 4}};
}

// How far those runs are dated away.
struct Offset {
    const char* what;
    int64_t byS;
};
const Offset kOffsetsAway[] = {{"two hours", 2 * 3600}, {"a day", kDayS}, {"six days", 6 * kDayS},
                               {"eight days", 8 * kDayS}, {"a year", kYearS}};

std::vector<Param> EveryGroupOfEverySource() {
    std::vector<Param> params;
    for (const Source& source : kSources) {
        for (const Group group : {Group::Start, Group::Middle, Group::End, Group::ComeBackFrom, Group::MeetAGap,
                                  Group::Shapes, Group::SmallFiles})
            params.push_back({&source, group});
        // An RTCM 3 epoch carries its second of week alone, its week from
        // the stream's ephemerides, none of which can name week 0.
        if (source.form == Form::Rinex) params.push_back({&source, Group::Undated});
    }
    return params;
}

class EpochTimeLineTable : public ScenarioTest, public ::testing::WithParamInterface<Param> {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        const Source& source = *GetParam().source;
        m_path = vtest::TestDataFile(source.file);
        VTEST_REQUIRE_DATA(m_path);
        m_data = m_root / "data";
        fs::create_directories(m_data);
        if (source.form == Form::Rinex) {
            m_file = std::make_unique<RinexEpochFile>(m_path);
            const std::vector<Kept> whole =
                ReadWithProgram({Case{"as it is", ReadBytes(m_path), source.epochs, {}}}, m_file->Kind());
            ASSERT_EQ(whole.size(), 1u);
            ASSERT_EQ(whole[0].times, m_file->Times());
            m_programUndamaged = whole[0].satellites;
        } else {
            if (source.form == Form::Msm4 && !str2str_test::HaveStr2str())
                GTEST_SKIP() << "RTKLIB's str2str is not installed: no MSM4 stream to convert";
            const Bytes stream = source.form == Form::Msm4
                                     ? ReadBytes(str2str_test::Msm4StreamOf(m_data, m_path, "whole.rtcm3"))
                                     : ReadBytes(m_path);
            auto file = std::make_unique<RtcmEpochFile>(stream);
            ASSERT_EQ(file->FrameEpochs(), source.epochs);
            // The stream as it is, as the program reads it, gives the times.
            const std::vector<Kept> whole =
                ReadWithProgram({Case{"as it is", stream, source.epochs, {}}}, Format::Rtcm3);
            ASSERT_EQ(whole.size(), 1u);
            ASSERT_EQ(whole[0].times.size(), source.epochs);
            for (size_t i = 0; i < source.epochs; ++i) {
                if (file->OwnSecondsMs()[i] < 0) continue;
                ASSERT_EQ(((whole[0].times[i] % kWeekMs) + kWeekMs) % kWeekMs, file->OwnSecondsMs()[i]) << i;
            }
            file->SetTimes(whole[0].times);
            m_file = std::move(file);
            m_programUndamaged = whole[0].satellites;
        }
        ASSERT_EQ(m_file->Count(), source.epochs);
    }

    // The table of damaged copies for the group.
    std::vector<Case> Cases() const {
        const std::vector<int64_t>& times = m_file->Times();
        const Format format = m_file->Kind();
        std::vector<Case> cases;
        switch (GetParam().group) {
        case Group::Shapes: AddShapes(cases); return cases;
        case Group::ComeBackFrom: AddRunsTheFileComesBackFrom(cases); return cases;
        case Group::MeetAGap: AddRunsWhoseEndsMeetAGap(cases); return cases;
        case Group::Undated: AddUndatedEpochs(cases); return cases;
        case Group::SmallFiles: AddSmallFiles(cases); return cases;
        default: break;  // runs at the start, in the middle or at the end
        }
        const struct {
            const char* what;
            int64_t byS;
        } offsets[] = {{"twenty minutes", 20 * kMinuteS}, {"two hours", 2 * 3600}, {"a day", kDayS},
                       {"a week", kWeekS}, {"a year", kYearS}};
        const size_t lengths[] = {1, 6, times.size() / 4};
        for (const size_t length : lengths)
            for (const auto& offset : offsets)
                for (const int sign : {1, -1}) {
                    const size_t first = GetParam().group == Group::Start    ? 0
                                         : GetParam().group == Group::Middle ? (times.size() - length) / 2
                                                                             : times.size() - length;
                    std::optional<std::vector<int64_t>> kept =
                        Expected(times, first, length, AsCarried(sign * offset.byS, format));
                    if (!kept) continue;
                    std::vector<int64_t> moves(times.size(), 0);
                    for (size_t i = first; i < first + length; ++i) moves[i] = sign * offset.byS;
                    cases.push_back({std::to_string(length) + " epochs from " + std::to_string(first) + " " +
                                         offset.what + (sign > 0 ? " ahead" : " back"),
                                     m_file->Moved(moves), times.size(), std::move(*kept)});
                }
        return cases;
    }

    // Runs inside the file, the good part after them as long as they are or
    // shorter, dated two hours to a year away: the file comes back after each
    // to where it left off, so each drops whatever its length, and the line
    // keeps the good epochs (80 and 70 of GEONET's 120, 114 where its epochs
    // 110-115 move; 380 of the RINEX 3 file's 570; 1561 of the drone's 2341).
    void AddRunsTheFileComesBackFrom(std::vector<Case>& cases) const {
        const std::vector<int64_t>& times = m_file->Times();
        const Format format = m_file->Kind();
        const size_t n = times.size();
        for (const RunInside& run : RunsInside(n)) {
            std::vector<int64_t> carriedSoFar;
            for (const Offset& offset : kOffsetsAway)
                for (const int sign : {1, -1}) {
                    const int64_t carried = AsCarried(sign * offset.byS, format);
                    if (carried == 0 || std::count(carriedSoFar.begin(), carriedSoFar.end(), carried) > 0) continue;
                    carriedSoFar.push_back(carried);
                    EXPECT_TRUE(LeavesItsPlace(times, run.first, run.end, carried)) << run.what << " " << offset.what;
                    std::vector<int64_t> moves(n, 0), kept;
                    for (size_t i = run.first; i < run.end; ++i) moves[i] = sign * offset.byS;
                    for (size_t i = 0; i < n; ++i)
                        if (i < run.first || i >= run.end) kept.push_back(times[i]);
                    cases.push_back({run.what + " (" + std::to_string(run.end - run.first) + ") " +
                                         offset.what + (sign > 0 ? " ahead" : " back"),
                                     m_file->Moved(moves), n, kept});
                }
        }
    }

    // Runs inside the file whose start, end or both meet epochs the file
    // missed or a gap of it: the runs above with the epoch before them, the
    // one after them or both left out, as a receiver misses one, each of
    // those dated one of the offsets away in turn, ahead and back; and the
    // runs on the file's own gaps its source names, dated every offset
    // away. The file comes back after each run across what it missed: the
    // run drops, every epoch left stays (GEONET keeps 69 of 119, or 68 of
    // 118, where its epochs 35-84 move; the RINEX 3 file 353, 370 and 399
    // of 570 around its runs on its gaps).
    void AddRunsWhoseEndsMeetAGap(std::vector<Case>& cases) const {
        const std::vector<int64_t>& times = m_file->Times();
        const size_t n = times.size();
        const auto add = [&](const std::string& what, size_t first, size_t end, const std::vector<bool>& leftOut,
                             const Offset& offset, int sign) {
            std::vector<int64_t> moves(n, 0), left, kept;
            size_t leftFirst = 0, leftEnd = 0;  // the run among the epochs left
            for (size_t i = 0; i < n; ++i) {
                if (i < leftOut.size() && leftOut[i]) continue;
                if (i == first) leftFirst = left.size();
                left.push_back(times[i]);
                if (i + 1 == end) leftEnd = left.size();
                if (i < first || i >= end) kept.push_back(times[i]);
                else moves[i] = sign * offset.byS;
            }
            const std::string how = what + " " + offset.what + (sign > 0 ? " ahead" : " back");
            EXPECT_TRUE(LeavesItsPlace(left, leftFirst, leftEnd, AsCarried(sign * offset.byS, m_file->Kind()))) << how;
            cases.push_back({how, m_file->Reshaped(moves, leftOut), left.size(), kept});
        };
        const struct {
            const char* what;
            bool before, after;
        } missed[] = {{"the epoch before it", true, false},
                      {"the epoch after it", false, true},
                      {"the epochs before and after it", true, true}};
        size_t next = 0;  // the offsets in turn, each ahead and back
        for (const RunInside& run : RunsInside(n))
            for (const auto& m : missed) {
                std::vector<bool> leftOut(n, false);
                leftOut[run.first - 1] = m.before;
                leftOut[run.end] = m.after;
                for (const int sign : {1, -1})
                    add(run.what + " (" + std::to_string(run.end - run.first) + "), " + m.what + " missed,",
                        run.first, run.end, leftOut, kOffsetsAway[next % std::size(kOffsetsAway)], sign);
                ++next;
            }
        const int64_t stepMs = times[1] - times[0];
        const auto gapBeforeS = [&](size_t i) { return (times[i] - times[i - 1] - stepMs) / 1000; };
        for (const auto& [first, end] : GetParam().source->runsOnItsGaps) {
            std::string what = "epochs " + std::to_string(first) + "-" + std::to_string(end - 1);
            if (gapBeforeS(first) > 0) what += ", " + std::to_string(gapBeforeS(first)) + " s missed before it";
            if (gapBeforeS(end) > 0) what += ", " + std::to_string(gapBeforeS(end)) + " s missed after it";
            EXPECT_TRUE(gapBeforeS(first) > 0 || gapBeforeS(end) > 0) << what << ": neither end meets a gap";
            for (const Offset& offset : kOffsetsAway)
                for (const int sign : {1, -1}) add(what + ",", first, end, {}, offset, sign);
        }
    }

    // A receiver whose clock reset dates its epochs in GPS week 0: three
    // fifths of the file (the last 72 of GEONET's 120) dated 1980-01-06 at
    // their time of day, or counted from 00:00 there at the reset, at its
    // end, its start (undated until the clock is set) or in its middle
    // (set again after them), or every other epoch. The undated epochs
    // never outvote the dated ones: those stay (GEONET's 48 of 2005) and
    // date the file. The whole file undated keeps its epochs, as before,
    // and is listed with no date.
    void AddUndatedEpochs(std::vector<Case>& cases) const {
        const std::vector<int64_t>& times = m_file->Times();
        const size_t n = times.size(), run = n * 3 / 5;
        const auto add = [&](const std::string& what, const std::vector<bool>& undated, bool fromMidnight) {
            std::vector<int64_t> moves(n, 0), kept;
            std::vector<size_t> from;
            const auto first = std::find(undated.begin(), undated.end(), true) - undated.begin();
            for (size_t i = 0; i < n; ++i) {
                if (!undated[i]) continue;
                const int64_t fromS = WholeSecondsOf(times[fromMidnight ? static_cast<size_t>(first) : i]);
                moves[i] = fromMidnight ? -fromS : -(fromS / kDayS) * kDayS;
            }
            const bool all = std::count(undated.begin(), undated.end(), true) == static_cast<std::ptrdiff_t>(n);
            for (size_t i = 0; i < n; ++i) {
                if (!all && undated[i]) continue;
                kept.push_back(times[i] + moves[i] * 1000);
                from.push_back(i);
            }
            cases.push_back({what + (fromMidnight ? ", counted from 00:00" : ", at their time of day"),
                             m_file->Moved(moves), n, kept, from});
        };
        const auto span = [&](size_t from, size_t count) {
            std::vector<bool> undated(n, false);
            for (size_t i = from; i < from + count; ++i) undated[i] = true;
            return undated;
        };
        std::vector<bool> everyOther(n, false);
        for (size_t i = 1; i < n; i += 2) everyOther[i] = true;
        for (const bool fromMidnight : {false, true}) {
            add("the last " + std::to_string(run) + " dated 1980-01-06", span(n - run, run), fromMidnight);
            add("the first " + std::to_string(run) + " dated 1980-01-06", span(0, run), fromMidnight);
            add(std::to_string(run) + " in the middle dated 1980-01-06", span((n - run) / 2, run), fromMidnight);
            add("the whole file dated 1980-01-06", span(0, n), fromMidnight);
        }
        add("every other epoch dated 1980-01-06", everyOther, false);
    }

    // Files of two to six epochs, the file's first, with each epoch in
    // turn, and each two inside five or six, two hours late or early. The
    // damaged epochs drop, except one at an end that still goes forward
    // (a gap): an epoch dated away never wins a tie against the file's own
    // step. Where nothing tells the step, two epochs going back, the first
    // stays (the second of two whose first is late).
    void AddSmallFiles(std::vector<Case>& cases) const {
        const std::vector<int64_t>& times = m_file->Times();
        constexpr int64_t kTwoHoursS = 2 * 3600;
        const auto add = [&](size_t n, const std::vector<size_t>& damaged, int64_t byS) {
            std::vector<int64_t> moves(n, 0), kept;
            std::vector<size_t> from;
            std::vector<bool> leftOut(times.size(), false);
            for (size_t i = n; i < times.size(); ++i) leftOut[i] = true;
            std::string what = std::to_string(n) + " epochs, epoch";
            for (const size_t i : damaged) {
                moves[i] = byS;
                what += (i == damaged.front() ? " " : " and ") + std::to_string(i + 1);
            }
            what += byS > 0 ? " two hours late" : " two hours early";
            for (size_t i = 0; i < n; ++i) {
                const bool isDamaged = moves[i] != 0;
                const bool forwardAtAnEnd = (i == 0 && byS < 0) || (i + 1 == n && byS > 0);
                if (isDamaged && !forwardAtAnEnd) continue;
                kept.push_back(times[i] + moves[i] * 1000);
                from.push_back(i);
            }
            // Two epochs going back: the first stays, dated as it is.
            if (n == 2 && moves[0] > 0) {
                kept = {times[0] + moves[0] * 1000};
                from = {0};
            }
            cases.push_back({what, m_file->Reshaped(moves, leftOut), n, kept, from});
        };
        for (const int64_t byS : {kTwoHoursS, -kTwoHoursS})
            for (size_t n = 2; n <= 6; ++n) {
                for (size_t i = 0; i < n; ++i) add(n, {i}, byS);
                if (n < 5) continue;
                for (size_t i = 1; i + 1 < n; ++i)
                    for (size_t k = i + 1; k + 1 < n; ++k) add(n, {i, k}, byS);
            }
    }

    void AddShapes(std::vector<Case>& cases) const {
        const std::vector<int64_t>& times = m_file->Times();
        const Format format = m_file->Kind();
        const size_t middle = times.size() / 2;
        const auto movedFrom = [&](size_t from, int64_t byS) {
            std::vector<int64_t> moves(times.size(), 0), kept = times;
            for (size_t i = from; i < times.size(); ++i) {
                moves[i] = byS;
                kept[i] += AsCarried(byS, format) * 1000;
            }
            return Case{"", m_file->Moved(moves), times.size(), kept};
        };
        std::vector<int64_t> twoDays = times;
        for (const int64_t t : times) twoDays.push_back(t + kDayS * 1000);
        cases.push_back({"two days joined in order", m_file->JoinedTo(kDayS), twoDays.size(), twoDays});
        // RTCM 3 times tell a gap only up to half a week.
        const int64_t gapS = format == Format::Rtcm3 ? 3 * kDayS : 6 * kDayS;
        Case gap = movedFrom(middle, gapS);
        gap.what = "a gap of " + std::to_string(gapS / kDayS) + " days in the middle";
        cases.push_back(gap);
        // The whole file moved so that its middle epoch falls on the turn.
        const int64_t middleS = times[middle] / 1000;
        for (const auto& [what, periodS] : {std::pair{"across midnight", kDayS}, {"across the week's turn", kWeekS}}) {
            Case across = movedFrom(0, (periodS - middleS % periodS) % periodS);
            across.what = what;
            cases.push_back(across);
        }
        if (format == Format::Rtcm3) {
            // Five epochs whose last two lie two days ahead: forward, within a week.
            auto& rtcm = static_cast<const RtcmEpochFile&>(*m_file);
            const RtcmEpochFile five(rtcm.FirstEpochs(5));
            std::vector<int64_t> moves = {0, 0, 0, 2 * kDayS, 2 * kDayS};
            std::vector<int64_t> kept(times.begin(), times.begin() + 5);
            kept[3] += 2 * kDayS * 1000;
            kept[4] += 2 * kDayS * 1000;
            cases.push_back({"five epochs, the last two two days ahead", five.Moved(moves), 5, kept});
        }
    }

    // Every case imported into one project, as the document imports files.
    std::vector<Kept> ReadWithProgram(const std::vector<Case>& cases, Format format) {
        const fs::path folder = m_data / ("program" + std::to_string(++m_runs));
        fs::create_directories(folder);
        std::vector<std::string> paths;
        for (size_t i = 0; i < cases.size(); ++i) {
            const fs::path path = folder / CaseFileName(i, format);
            WriteBytes(path, cases[i].bytes);
            if (const char* nav = GetParam().source->navigation)
                fs::copy_file(vtest::TestDataFile(nav), fs::path(path).replace_extension(".05n"));
            paths.push_back(path.string());
        }
        CVestrelDoc doc;
        RecordingListener listener;
        doc.SetListener(&listener);
        NewProject(doc, m_project / ("table" + std::to_string(m_runs) + ".vtj"));
        std::vector<Kept> kept;
        for (ProgramRead& r : ImportAndRead(doc, listener, paths, format == Format::Rtcm3 ? kImportRtcm3 : kImportRinex)) {
            if (r.imported) {
                EXPECT_EQ(r.count, static_cast<int>(r.times.size())) << r.start;
            }
            kept.push_back({std::move(r.times), r.dropped, r.start, r.end, {}, std::move(r.satellites)});
        }
        doc.SetListener(nullptr);
        doc.OnCloseDocument();
        return kept;
    }

    // The case converted by obsforge, as the conversion tool runs it.
    Kept ReadWithObsforge(const Case& c, const std::string& folderName) {
        const fs::path folder = m_data / folderName;
        fs::create_directories(folder);
        const fs::path input = folder / "case.rtcm3";
        WriteBytes(input, c.bytes);
        ObsforgeRun run = RunObsforge(input, 1);
        Kept k;
        k.times = std::move(run.times);
        k.dropped = run.dropped;
        k.yearInName = run.yearInName;
        k.satellites = std::move(run.satellites);
        return k;
    }

    // What obsforge writes of the undamaged stream, read once.
    const Satellites& ObsforgeUndamaged() {
        if (!m_obsforgeUndamaged) {
            const Kept whole =
                ReadWithObsforge({"as it is", m_file->Moved({}), m_file->Count(), {}}, "obsforge_undamaged");
            EXPECT_EQ(whole.times.size(), m_file->Count());
            m_obsforgeUndamaged = whole.satellites;
        }
        return *m_obsforgeUndamaged;
    }

    fs::path m_path, m_data;
    std::unique_ptr<EpochFile> m_file;
    Satellites m_programUndamaged;  // what the program reads of the file as it is
    std::optional<Satellites> m_obsforgeUndamaged;
    int m_runs = 0;
};

TEST_P(EpochTimeLineTable, BothToolsKeepTheEpochsOnTheLine) {
    const std::vector<Case> cases = Cases();
    ASSERT_FALSE(cases.empty());
    const std::vector<Kept> program = ReadWithProgram(cases, m_file->Kind());
    ASSERT_EQ(program.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::vector<int64_t>& kept = c.kept;
        const int dropped = static_cast<int>(c.epochs - kept.size());
        const Kept& p = program[i];
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(p.times.size(), kept.size());
        EXPECT_TRUE(p.times == kept) << "program: first " << (p.times.empty() ? "none" : ListTime(p.times.front()))
                                     << ", last " << (p.times.empty() ? "none" : ListTime(p.times.back()))
                                     << "; the rule: " << ListTime(kept.front()) << " to " << ListTime(kept.back());
        EXPECT_EQ(p.dropped, dropped);
        EXPECT_EQ(p.start, ListedTime(kept.front()));
        // The file list's end is the last epoch's second of week in the
        // first day's week or the next: right for spans under a day.
        if (kept.back() - kept.front() < kDayS * 1000) {
            EXPECT_EQ(p.end, ListedTime(kept.back()));
        }
        if (!c.keptFrom.empty()) {
            EXPECT_EQ(EpochsWithOtherSatellites(p, c, m_programUndamaged), 0);
        }
        if (GetParam().source->form != Form::Msm4) continue;
        const Kept o = ReadWithObsforge(c, "obsforge" + std::to_string(i));
        EXPECT_TRUE(o.times == p.times) << "obsforge wrote " << o.times.size() << " epochs, the program reads "
                                        << p.times.size();
        EXPECT_EQ(o.dropped, dropped);
        EXPECT_EQ(o.yearInName, ListTime(kept.front()).substr(2, 2));
        if (!c.keptFrom.empty()) {
            EXPECT_EQ(EpochsWithOtherSatellites(o, c, ObsforgeUndamaged()), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SharedFiles, EpochTimeLineTable,
                         ::testing::ValuesIn(EveryGroupOfEverySource()), ParamName);

}  // namespace
}  // namespace timelinetable
