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
#include "document/tests/RtcmEpochFrames.h"
#include "document/tests/ScenarioFixture.h"
#include "obsio/EpochTimeLine.h"
#include "obsio/ObsFile.h"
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
using doctest::ScenarioTest;

constexpr size_t kDroneEpochs = 2341;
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

class RtcmInstantEpochs : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        VTEST_REQUIRE_DATA(vtest::TestDataFile("geotag/dji_p4rtk_100_0004/100_0004_PPKRAW.bin"));
        if (!str2str_test::HaveStr2str()) GTEST_SKIP() << "RTKLIB's str2str is not installed: no MSM4 stream";
        m_data = m_root / "data";
        fs::create_directories(m_data);
        m_stream = std::make_unique<Stream>(rtcmframes::DroneMsm4Log(m_data));
        ASSERT_EQ(m_stream->epochs.size(), kDroneEpochs);
    }

    // The case imported as RTCM 3 data, as the document imports files.
    Kept ReadWithProgram(const Case& c) {
        const fs::path path = m_data / (Slug(c.what) + ".rtcm3");
        WriteBytes(path, c.bytes);
        CVestrelDoc doc;
        RecordingListener listener;
        doc.SetListener(&listener);
        NewProject(doc, m_project / (Slug(c.what) + ".vtj"));
        ProgramRead r = std::move(ImportAndRead(doc, listener, {path.string()}, kImportRtcm3).front());
        Kept k;
        k.refused = !r.imported;
        EXPECT_EQ(r.imported ? r.count : 0, static_cast<int>(r.times.size()));
        k.times = std::move(r.times);
        k.satellites = std::move(r.satellites);
        k.dropped = r.dropped;
        doc.SetListener(nullptr);
        doc.OnCloseDocument();
        return k;
    }

    // The case converted by obsforge to RINEX 3.02, as the conversion tool
    // runs it.
    Kept ReadWithObsforge(const Case& c) {
        const fs::path folder = m_data / ("obsforge_" + Slug(c.what));
        fs::create_directories(folder);
        const fs::path input = folder / "case.rtcm3";
        WriteBytes(input, c.bytes);
        ObsforgeRun run = RunObsforge(input, 1);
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

    fs::path m_data;
    std::unique_ptr<Stream> m_stream;
};

std::string TimeText(int64_t gpsMs) {
    const int64_t sow = (gpsMs % kWeekMs + kWeekMs) % kWeekMs;
    char text[48];
    std::snprintf(text, sizeof text, "week %lld day %lld %02lld:%02lld:%06.3f", static_cast<long long>(gpsMs / kWeekMs),
                  static_cast<long long>(sow / kDayMs), static_cast<long long>(sow % kDayMs / 3600000),
                  static_cast<long long>(sow % 3600000 / 60000), static_cast<double>(sow % 60000) / 1000.0);
    return text;
}

TEST_F(RtcmInstantEpochs, BothToolsReadEveryEpochOfEachStreamAndTheSameOnes) {
    const Stream& log = *m_stream;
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
                                        << (o.times.empty() ? "none" : TimeText(o.times.front()))
                                        << ", the program reads " << p.times.size() << " from "
                                        << TimeText(p.times.front()) << " to " << TimeText(p.times.back());
        std::printf("[ figures  ] %s: the program %zu epochs, %d satellite observations (G %d R %d E %d C %d), "
                    "%d dropped; obsforge %zu epochs, %d satellites, %d dropped; %s to %s\n",
                    c.what.c_str(), p.times.size(), p.Count(), p.Count('G'), p.Count('R'), p.Count('E'),
                    p.Count('C'), p.dropped, o.times.size(), o.Count(), o.dropped, TimeText(p.times.front()).c_str(),
                    TimeText(p.times.back()).c_str());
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

}  // namespace
}  // namespace instantepochs
