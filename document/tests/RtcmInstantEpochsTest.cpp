// RTCM 3 epochs made by the instants of their messages, through both tools:
// the program's import (the file list, the walk the solvers read, the
// output pane) and obsforge (the observations it writes, its report). The
// drone's log of 24 October 2018 (5 Hz, GPS, GLONASS, Galileo and BDS) in
// its MSM4 form, as obsforge reads it, reshaped as receivers and users
// shape streams: every multiple-message bit cleared (receivers that end
// each system's set that way), the log joined to itself with its last
// epoch's closing message lost, and its GLONASS messages alone or behind
// BDS between GPS Saturday 21:00 and 24:00, when Moscow is on Sunday. Both
// tools must read every epoch of each, and the same ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "document/tests/BothToolsEpochs.h"
#include "document/tests/DroneLogFixture.h"
#include "document/tests/RtcmEpochFrames.h"
#include "document/tests/ScenarioFixture.h"
#include "obsio/EpochTimeLine.h"
#include "obsio/ObsFile.h"
#include "obsio/ObsFileDialogs.h"
#include "obsio/tests/support/RtcmStreamSupport.h"
#include "platform/testing/TestData.h"
#include "rinexconv/tests/Str2strSupport.h"
#include "rtcmstream/Frames.h"

// A namespace of its own: its helpers meet other tests' in a unity batch.
namespace instantepochs {
namespace {

namespace fs = std::filesystem;
using namespace bothtools;
using doctest::RecordingListener;
using doctest::RecordingProgress;

constexpr int64_t kDayMs = 86400000;
constexpr int64_t kWeekMs = 7 * kDayMs;

using Stream = rtcmframes::EpochFrames;
using rtcmframes::Number;
using rtcmframes::WithBit;

// What a tool made of a stream: the times of the epochs it keeps, in order.
struct Kept {
    bool refused = false;  // the program: the import refused the file
    std::vector<int64_t> times;
    std::vector<std::map<char, int>> satellites;  // of each epoch, by system
    int dropped = -1;  // as the output pane or the report says it; 0 when silent
    std::string start;  // the program: the file list's first epoch, "日期未知" when nothing dates it
    bool dateUnknownSaid = false;  // the program: the output pane says that nothing dates the file

    // Satellite observations of a system ('*': all), summed over the epochs.
    int Count(char system = '*') const {
        int n = 0;
        for (const auto& epoch : satellites)
            for (const auto& [s, count] : epoch) n += system == '*' || s == system ? count : 0;
        return n;
    }
};

struct Case {
    std::string what;
    Bytes bytes;
    size_t epochs;  // what the time line keeps
    int dropped;
};

class RtcmInstantEpochs : public DroneLogTest {
protected:
    // The case imported as RTCM 3 data, as the document imports files.
    Kept ReadWithProgram(const Case& c) {
        ImportedStream imported = ImportStream(Slug(c.what), c.bytes);
        ProgramRead& r = imported.read;
        Kept k;
        k.refused = !r.imported;
        EXPECT_EQ(r.imported ? r.count : 0, static_cast<int>(r.times.size()));
        k.times = std::move(r.times);
        k.satellites = std::move(r.satellites);
        k.dropped = r.dropped;
        k.start = r.start;
        k.dateUnknownSaid =
            std::count(imported.said.begin(), imported.said.end(),
                       std::pair<int, std::string>(2, imported.path.string() + ": " + kDateUnknownText)) == 1;
        return k;
    }

    // The case converted by obsforge to RINEX 3.02, as the conversion tool
    // runs it.
    Kept ReadWithObsforge(const Case& c) {
        ObsforgeRun run = ConvertStream(Slug(c.what), c.bytes);
        Kept k;
        k.times = std::move(run.times);
        k.satellites = std::move(run.satellites);
        k.dropped = run.dropped;
        return k;
    }

    static std::string Slug(std::string what) {
        for (char& ch : what)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return what;
    }
};

TEST_F(RtcmInstantEpochs, BothToolsReadEveryEpochOfEachStreamAndTheSameOnes) {
    const Stream& log = m_log;
    const Case received{"as received", log.Joined(), kDroneEpochs, 0};
    const Kept program = ReadWithProgram(received), forge = ReadWithObsforge(received);
    ASSERT_EQ(program.times.size(), kDroneEpochs);
    ASSERT_TRUE(forge.times == program.times);

    std::vector<Case> cases;
    // Every MSM message's bit cleared.
    Stream cleared = log;
    for (auto& epoch : cleared.epochs)
        for (Bytes& f : epoch) f = WithBit(f, false);
    cases.push_back({"every bit cleared", cleared.Joined(), kDroneEpochs, 0});
    // The log joined to itself, its last epoch without its closing message
    // (its BDS message): the copy goes back and is dropped.
    Bytes joined = log.Joined();
    const Bytes& closing = log.epochs.back().back();
    ASSERT_EQ(Number(closing), 1124);
    const auto at = std::find_end(joined.begin(), joined.end(), closing.begin(), closing.end());
    ASSERT_NE(at, joined.end());
    joined.erase(at, at + std::ptrdiff_t(closing.size()));
    const Bytes copy = log.Joined();
    joined.insert(joined.end(), copy.begin(), copy.end());
    cases.push_back({"joined to itself without its last closing message", joined, kDroneEpochs, int(kDroneEpochs)});
    // GLONASS alone, and behind BDS, from GPS Saturday 21:00, 22:34 and
    // 23:56 (across the week's turn). The log starts at 04:28:07.6 on
    // Wednesday; each move is a multiple of 240 s.
    const int64_t firstMs = program.times.front() % kWeekMs;
    for (const auto& [when, targetMs] : {std::pair{"21:00", 6 * kDayMs + 21 * 3600000},
                                         std::pair{"22:34", 6 * kDayMs + 22 * 3600000 + 34 * 60000},
                                         std::pair{"23:56", 6 * kDayMs + 23 * 3600000 + 56 * 60000}}) {
        const int64_t byMs = (targetMs - firstMs + 120000) / 240000 * 240000;
        const Stream moved = log.Moved(byMs);
        cases.push_back({std::string("GLONASS alone from Saturday ") + when, moved.Only({1084}).Joined(),
                         kDroneEpochs, 0});
        cases.push_back({std::string("GLONASS behind BDS from Saturday ") + when, moved.Only({1124, 1084}).Joined(),
                         kDroneEpochs, 0});
    }

    std::printf("[ figures  ] as received: %zu epochs, the program %d satellite observations (G %d R %d E %d C %d), "
                "obsforge %d\n",
                program.times.size(), program.Count(), program.Count('G'), program.Count('R'), program.Count('E'),
                program.Count('C'), forge.Count());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Kept p = ReadWithProgram(c);
        const Kept o = ReadWithObsforge(c);
        ASSERT_FALSE(p.refused) << "the import refused the stream";
        EXPECT_EQ(p.times.size(), c.epochs);
        EXPECT_EQ(p.dropped, c.dropped);
        EXPECT_EQ(o.dropped, c.dropped);
        ASSERT_FALSE(p.times.empty());
        EXPECT_TRUE(o.times == p.times) << "obsforge wrote " << o.times.size() << " epochs from "
                                        << (o.times.empty() ? "none" : WeekTimeText(o.times.front()))
                                        << ", the program reads " << p.times.size() << " from "
                                        << WeekTimeText(p.times.front()) << " to " << WeekTimeText(p.times.back());
        std::printf("[ figures  ] %s: the program %zu epochs, %d satellite observations (G %d R %d E %d C %d), "
                    "%d dropped; obsforge %zu epochs, %d satellites, %d dropped; %s to %s\n",
                    c.what.c_str(), p.times.size(), p.Count(), p.Count('G'), p.Count('R'), p.Count('E'),
                    p.Count('C'), p.dropped, o.times.size(), o.Count(), o.dropped,
                    WeekTimeText(p.times.front()).c_str(), WeekTimeText(p.times.back()).c_str());
        if (c.what.rfind("GLONASS", 0) == 0) {
            // Every GLONASS observation of the log, and BDS's where kept.
            EXPECT_EQ(p.Count('R'), program.Count('R'));
            EXPECT_EQ(p.Count('C'), c.what.find("BDS") != std::string::npos ? program.Count('C') : 0);
            EXPECT_EQ(o.Count('R'), forge.Count('R'));
            continue;
        }
        // The bits change nothing: the same epochs with the same satellites
        // of every system, but the BDS message lost from the last epoch of
        // the joined log, whose copy's first epoch does not join it.
        EXPECT_TRUE(p.times == program.times);
        std::vector<std::map<char, int>> expected = program.satellites, expectedForge = forge.satellites;
        if (c.dropped > 0) {
            expected.back().erase('C');
            expectedForge.back().erase('C');
        }
        EXPECT_TRUE(p.satellites == expected);
        EXPECT_TRUE(o.satellites == expectedForge);
    }
}

// What a tool read of a stream whose frames were lost, each epoch's
// satellites by system against the undamaged stream's: the systems of the
// frames lost leave their epochs, and nothing else changes. An epoch left
// without satellites may be read or not (GMSD's MSM4 form carries BDS
// satellites alone: its other messages only tell their instants).
void ExpectTheseLeft(const Kept& read, const Kept& whole, const std::vector<std::map<char, int>>& left) {
    using Epoch = std::pair<int64_t, std::map<char, int>>;
    const auto withSatellites = [](const std::vector<int64_t>& times, const std::vector<std::map<char, int>>& sats) {
        std::vector<Epoch> epochs;
        for (size_t e = 0; e < times.size() && e < sats.size(); ++e)
            if (!sats[e].empty()) epochs.emplace_back(times[e], sats[e]);
        return epochs;
    };
    const std::vector<Epoch> expected = withSatellites(whole.times, left);
    const std::vector<Epoch> got = withSatellites(read.times, read.satellites);
    EXPECT_EQ(got.size(), expected.size());
    size_t differing = 0;
    for (size_t e = 0; e < std::min(expected.size(), got.size()); ++e)
        if (got[e] != expected[e] && differing++ < 3)
            ADD_FAILURE() << "epoch " << e << " at " << WeekTimeText(got[e].first) << ": " << got[e].second.size()
                          << " systems where " << expected[e].second.size() << " were left";
    EXPECT_EQ(differing, 0u);
}

void ExpectOnlyTheirEpochsLose(const Kept& read, const Kept& whole, const Stream& stream, size_t epoch, size_t kept,
                               size_t count) {
    ASSERT_EQ(whole.satellites.size(), stream.epochs.size());
    std::vector<std::map<char, int>> left = whole.satellites;
    for (size_t e = epoch, from = kept, n = count; n > 0 && e < stream.epochs.size(); ++e, from = 0)
        for (size_t i = from; i < stream.epochs[e].size() && n > 0; ++i, --n)
            left[e].erase(rtcmframes::SystemLetter(stream.epochs[e][i]));
    ExpectTheseLeft(read, whole, left);
}

// The frames after the first GPS message of the stream's first epoch, or of
// its 40th, lost (a second of a radio link): the first message after the
// loss is the next instant's GLONASS, Galileo (QZSS for GMSD) or BDS. The
// stream's GLONASS offset and BDS scale are what its other epochs show, so
// the loss costs the two epochs it struck and no more. GMSD sends BDS on
// GPS time and its GLONASS times with its date's 16 leap seconds (18 s in
// the MSM4 form str2str writes); the drone sends BDT. (Learned from the
// first meeting after the loss, GLONASS was taken a second or more off for
// the whole stream: GMSD's every later epoch lost its GLONASS and BDS,
// 3,086 of 6,694 observations left, and the drone's at 1 Hz 61 %.)
TEST_F(RtcmInstantEpochs, FramesLostCostOnlyTheEpochsTheyBelongTo) {
    const fs::path gmsd = vtest::TestDataFile("rtcm3/GMSD7_20121014.rtcm3");
    VTEST_REQUIRE_DATA(gmsd);
    const struct {
        const char* what;
        Stream stream;
        bool obsforgeReads;  // obsforge reads MSM4 only
    } streams[] = {
        {"the drone's log at 1 Hz", m_log.WholeSeconds(), true},
        {"GMSD", Stream(ReadBytes(gmsd)), false},
        {"GMSD's MSM4 form", rtcmframes::Msm4FormOf(m_data, gmsd, "gmsd.rtcm3"), true},
    };
    for (const auto& [what, stream, obsforgeReads] : streams) {
        const Case whole{std::string(what) + " whole", stream.Joined(), stream.epochs.size(), 0};
        const Kept program = ReadWithProgram(whole);
        const Kept forge = obsforgeReads ? ReadWithObsforge(whole) : Kept{};
        ASSERT_EQ(program.times.size(), stream.epochs.size()) << what;
        ASSERT_EQ(stream.epochs.front().size(), 4u) << what << ": GPS, GLONASS, Galileo or QZSS, BDS";
        for (const size_t epoch : {size_t{0}, size_t{39}})
            for (const size_t lost : {size_t{4}, size_t{5}, size_t{6}}) {
                const Case c{std::string(what) + ", " + std::to_string(lost) + " frames lost after GPS message " +
                                 std::to_string(epoch + 1),
                             stream.Lost(epoch, 1, lost).Joined(), stream.epochs.size(), 0};
                SCOPED_TRACE(c.what);
                const Kept p = ReadWithProgram(c);
                ExpectOnlyTheirEpochsLose(p, program, stream, epoch, 1, lost);
                EXPECT_EQ(p.dropped, 0);
                std::printf("[ figures  ] %s: the program %zu epochs, %d of %d satellite observations", c.what.c_str(),
                            p.times.size(), p.Count(), program.Count());
                if (obsforgeReads) {
                    const Kept o = ReadWithObsforge(c);
                    ExpectOnlyTheirEpochsLose(o, forge, stream, epoch, 1, lost);
                    EXPECT_EQ(o.dropped, 0);
                    std::printf("; obsforge %zu epochs, %d of %d", o.times.size(), o.Count(), forge.Count());
                }
                std::printf("\n");
            }
    }
}

// Bursts of damaged instants: every other instant from `from` on, `count`
// of them, loses all after its first message up to and with the next
// instant's first, as a link that drops a second's block of frames keeps
// failing. Sent GLONASS first, the GLONASS message meets the next instant's
// GPS message and looks a second behind it; sent GPS first, the GLONASS
// message looks a second ahead. Each epoch's systems against the undamaged
// stream's: the struck instants keep their first message's system, the
// instants after them lose it, nothing else changes. (From five on the
// damage set the stream's GLONASS offset, and the undamaged epochs after
// it lost their GLONASS: GMSD sent GLONASS first, 13 epochs differed where
// 10 were damaged; the u-blox log read 9 of 27 satellites in the epochs
// after 10 at its start.)
TEST_F(RtcmInstantEpochs, BurstsOfDamagedInstantsCostOnlyTheirEpochs) {
    const fs::path gmsd = vtest::TestDataFile("rtcm3/GMSD7_20121014.rtcm3");
    const fs::path ublox = vtest::TestDataFile("rtcm3/gpsd_ublox-zed-f9t-rtcm3.log");
    VTEST_REQUIRE_DATA(gmsd);
    VTEST_REQUIRE_DATA(ublox);
    struct Burst {
        size_t from, count;
    };
    const std::vector<Burst> startAndMiddle = {{0, 4}, {0, 5}, {0, 10}, {100, 4}, {100, 5}, {100, 10}};
    const struct {
        const char* what;
        Stream stream;
        bool obsforgeReads;  // obsforge reads MSM4 only
        std::vector<Burst> bursts;
    } streams[] = {
        {"the drone's log at 1 Hz", m_log.WholeSeconds(), true, startAndMiddle},
        {"GMSD", Stream(ReadBytes(gmsd)), false, startAndMiddle},
        {"GMSD's MSM4 form", rtcmframes::Msm4FormOf(m_data, gmsd, "gmsd.rtcm3"), true, startAndMiddle},
        // 26 instants: 12 at the start leave the last 2 undamaged.
        {"the u-blox log", Stream(ReadBytes(ublox)), false, {{0, 4}, {0, 5}, {0, 10}, {0, 12}, {14, 5}}},
    };
    for (const auto& [what, sent, obsforgeReads, bursts] : streams) {
        ASSERT_EQ(sent.epochs.front().size(), 4u) << what;
        // GLONASS first, the others in the order sent.
        std::vector<int> glonassFirst;
        for (const Bytes& f : sent.epochs.front())
            glonassFirst.insert(rtcmframes::SystemLetter(f) == 'R' ? glonassFirst.begin() : glonassFirst.end(),
                                Number(f));
        ASSERT_EQ(Number(sent.epochs.front().front()) / 10, 107) << what << " is sent GPS first";
        for (const bool reordered : {false, true}) {
            const Stream stream = reordered ? sent.Only(glonassFirst) : sent;
            const std::string order = reordered ? ", GLONASS first" : ", GPS first";
            const Case whole{what + order + " whole", stream.Joined(), stream.epochs.size(), 0};
            const Kept program = ReadWithProgram(whole);
            const Kept forge = obsforgeReads ? ReadWithObsforge(whole) : Kept{};
            ASSERT_EQ(program.times.size(), stream.epochs.size()) << whole.what;
            for (const Burst& b : bursts) {
                ASSERT_LE(b.from + 2 * b.count, stream.epochs.size()) << what;
                Stream damaged = stream;
                std::vector<std::map<char, int>> left = program.satellites, leftForge = forge.satellites;
                for (size_t k = 0; k < b.count; ++k) {
                    std::vector<Bytes>& struck = damaged.epochs[b.from + 2 * k];
                    std::vector<Bytes>& next = damaged.epochs[b.from + 2 * k + 1];
                    for (size_t i = 1; i < struck.size(); ++i)
                        for (auto* l : {&left, &leftForge})
                            if (!l->empty()) (*l)[b.from + 2 * k].erase(rtcmframes::SystemLetter(struck[i]));
                    for (auto* l : {&left, &leftForge})
                        if (!l->empty()) (*l)[b.from + 2 * k + 1].erase(rtcmframes::SystemLetter(next.front()));
                    struck.resize(1);
                    next.erase(next.begin());
                }
                const Case c{what + order + ", " + std::to_string(b.count) + " damaged instants from instant " +
                                 std::to_string(b.from + 1),
                             damaged.Joined(), stream.epochs.size(), 0};
                SCOPED_TRACE(c.what);
                const Kept p = ReadWithProgram(c);
                ExpectTheseLeft(p, program, left);
                EXPECT_EQ(p.dropped, 0);
                std::printf("[ figures  ] %s: the program %zu epochs, %d of %d satellite observations (R %d of %d)",
                            c.what.c_str(), p.times.size(), p.Count(), program.Count(), p.Count('R'),
                            program.Count('R'));
                if (obsforgeReads) {
                    const Kept o = ReadWithObsforge(c);
                    ExpectTheseLeft(o, forge, leftForge);
                    EXPECT_EQ(o.dropped, 0);
                    std::printf("; obsforge %zu epochs, %d of %d", o.times.size(), o.Count(), forge.Count());
                }
                std::printf("\n");
            }
        }
    }
}

// A listener that answers the question for navigation files with `nav`.
class NavigationFiles : public RecordingListener {
public:
    bool EditEphemerisFiles(CVestrelDoc&, CObsFile& file, bool&) override {
        if (nav.empty()) return false;
        CEphemerisEditor dialog(&file);
        for (const std::string& n : nav) dialog.Add(n);
        return dialog.Accept();
    }
    std::vector<std::string> nav;
};

// obsforge's conversion of a stream it cannot date: nothing written, and
// its report says why.
struct Refusal {
    int status = 0;
    bool written = false;
    std::string report;
};
Refusal ObsforgeRefusal(const fs::path& folder, const Bytes& bytes) {
    fs::create_directories(folder);
    const fs::path input = folder / "case.rtcm3", err = folder / "case.stderr.txt";
    WriteBytes(input, bytes);
    Refusal r;
    r.status = str2str_test::RunCommand(std::string("'") + OBSFORGE_PATH + "' --filename '" + input.string() +
                                        "' --VER 5 --A 1 --Interval 0 --SEPNAV 1 --FileTYPE 1 >/dev/null 2>'" +
                                        err.string() + "'");
    for (const auto& entry : fs::directory_iterator(folder))
        r.written = r.written || entry.path().extension().string().back() == 'O';
    r.report = ReadText(err);
    return r;
}

// GLONASS messages that do not know their day (day of week 7), alone or
// first in each instant: the day is the stream's, as its other systems'
// messages or the current ephemerides beside them give it. With nothing to
// tell it the stream is undated, and both tools say so. (Alone, the log was
// dated on the Sunday, three days early; first, its first instant's
// GLONASS satellites made an epoch of their own on the Sunday.)
TEST_F(RtcmInstantEpochs, AnUnknownGlonassDayIsTheStreamsDay) {
    const Stream unknown = m_log.GlonassDayUnknown();
    const Case received{"as received", m_log.Joined(), kDroneEpochs, 0};
    const Kept program = ReadWithProgram(received), forge = ReadWithObsforge(received);
    const Kept alone = ReadWithProgram({"GLONASS alone", m_log.Only({1084}).Joined(), kDroneEpochs, 0});
    ASSERT_EQ(alone.times, program.times);
    const struct {
        Case c;
        const Kept& expected;
    } dated[] = {
        {{"GLONASS alone of an unknown day", unknown.Only({1084}).Joined(), kDroneEpochs, 0}, alone},
        {{"GLONASS of an unknown day first", unknown.Only({1084, 1074, 1094, 1124}).Joined(), kDroneEpochs, 0},
         program},
    };
    for (const auto& [c, expected] : dated) {
        SCOPED_TRACE(c.what);
        const Kept p = ReadWithProgram(c), o = ReadWithObsforge(c);
        EXPECT_EQ(p.start, "2018.10.24 04:28:07");
        EXPECT_TRUE(p.times == expected.times) << p.times.size() << " epochs from "
                                               << (p.times.empty() ? "none" : WeekTimeText(p.times.front()));
        EXPECT_TRUE(p.satellites == expected.satellites);
        EXPECT_TRUE(o.times == p.times) << o.times.size() << " epochs from "
                                        << (o.times.empty() ? "none" : WeekTimeText(o.times.front()));
        EXPECT_EQ(o.Count('R'), forge.Count('R'));
        std::printf("[ figures  ] %s: the program %zu epochs from %s, %d GLONASS observations; obsforge %zu "
                    "epochs, %d\n",
                    c.what.c_str(), p.times.size(), p.times.empty() ? "none" : WeekTimeText(p.times.front()).c_str(),
                    p.Count('R'), o.times.size(), o.Count('R'));
    }
    // Without its ephemerides nothing tells the day.
    const Case bare{"GLONASS alone of an unknown day without ephemerides", unknown.Only({1084}).MsmOnly().Joined(),
                    kDroneEpochs, 0};
    const Kept p = ReadWithProgram(bare);
    EXPECT_FALSE(p.refused);
    EXPECT_EQ(p.start, "日期未知");
    EXPECT_TRUE(p.dateUnknownSaid);
    EXPECT_EQ(p.times.size(), kDroneEpochs);
    const Refusal o = ObsforgeRefusal(m_data / "obsforge_undated_glonass", bare.bytes);
    EXPECT_NE(o.status, 0);
    EXPECT_FALSE(o.written);
    EXPECT_NE(o.report.find("no ephemeris in the stream dates them"), std::string::npos) << o.report;

    // The navigation file of its day, chosen under 星历管理, tells its day
    // and week: the epochs read as the log's own.
    const fs::path nav = vtest::TestDataFile("geotag/dji_p4rtk_100_0004/reference/100_0004_PPKRAW_v304.nav");
    VTEST_REQUIRE_DATA(nav);
    const fs::path path = m_data / "glonass_day_unknown_with_navigation.rtcm3";
    WriteBytes(path, bare.bytes);
    CVestrelDoc doc;
    NavigationFiles listener;
    doc.SetListener(&listener);
    NewProject(doc, m_project / "glonass_day_unknown.vtj");
    ASSERT_EQ(ImportAndRead(doc, listener, {path.string()}, kImportRtcm3).front().start, "日期未知");
    listener.nav = {nav.string()};
    doc.EditEphemerisFiles(doc.GetObsFile(0));
    CObsFile& file = *doc.GetObsFile(0);
    EXPECT_EQ(file.GetStartTimeText(), "2018.10.24 04:28:07");
    std::vector<int64_t> walk;
    CEpoch epoch;
    for (bool more = file.ReadFirstEpoch(&epoch); more; more = file.ReadNextEpoch(&epoch))
        walk.push_back(CObsFile::GetEpochTimeMs(epoch));
    EXPECT_TRUE(walk == alone.times) << walk.size() << " epochs from "
                                     << (walk.empty() ? "none" : WeekTimeText(walk.front()));
    doc.SetListener(nullptr);
    doc.OnCloseDocument();
}

// The log's first minute (300 epochs at 5 Hz) holds two ephemerides: a GPS
// record of week 994, six weeks old (the receiver relays old ones among
// current ones), and a Galileo record of week 2024 whose toe lies 29 h
// after the data. Neither can be current for the data: nothing dates the
// minute, and both tools say so (it read as 2018-09-12). The first 1000
// epochs hold current records of both systems and read as 2018-10-24.
TEST_F(RtcmInstantEpochs, AStaleEphemerisDatesNothing) {
    const Case minute{"the first minute", m_log.FirstEpochs(300).Joined(), 300, 0};
    const Kept p = ReadWithProgram(minute);
    EXPECT_FALSE(p.refused);
    EXPECT_EQ(p.start, "日期未知");
    EXPECT_TRUE(p.dateUnknownSaid);
    EXPECT_EQ(p.times.size(), 300u);
    const Refusal o = ObsforgeRefusal(m_data / "obsforge_first_minute", minute.bytes);
    EXPECT_NE(o.status, 0);
    EXPECT_FALSE(o.written);
    EXPECT_NE(o.report.find("no ephemeris in the stream dates them"), std::string::npos) << o.report;

    const Case longer{"the first 1000 epochs", m_log.FirstEpochs(1000).Joined(), 1000, 0};
    const Kept dated = ReadWithProgram(longer), forge = ReadWithObsforge(longer);
    EXPECT_EQ(dated.start, "2018.10.24 04:28:07");
    ASSERT_EQ(dated.times.size(), 1000u);
    EXPECT_TRUE(forge.times == dated.times);
    std::printf("[ figures  ] the first minute: the program %zu epochs, %s; obsforge status %d, %s",
                p.times.size(), p.start.c_str(), o.status, o.report.c_str());
}

}  // namespace
}  // namespace instantepochs
