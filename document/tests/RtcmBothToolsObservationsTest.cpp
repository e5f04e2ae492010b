// The observations of an RTCM 3 stream, epoch by epoch, through both tools:
// what the program's import reads of each epoch (the walk the solvers
// read) against the RINEX 3.02 file obsforge writes, satellite by
// satellite and carrier by carrier. The drone's log of 24 October 2018 in
// its MSM4 form, as logged (5 Hz) and reduced to its whole-second instants
// (1 Hz, as a base logs). Both tools read every signal the other reads,
// with the same code and phase; obsforge alone also writes a signal whose
// phase (or code) the stream marks as missing, which the program's reader
// leaves out with the whole signal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/Satellites.h"
#include "document/tests/BothToolsEpochs.h"
#include "document/tests/DroneLogFixture.h"
#include "document/tests/ScenarioFixture.h"
#include "document/tests/RtcmEpochFrames.h"
#include "gnsssignals/SignalPlan.h"
#include "gnsssignals/testing/ObservedSignals.h"
#include "obsio/ObsFile.h"
#include "obsio/tests/support/RinexObsOracle.h"
#include "rtcmstream/Frames.h"

// A namespace of its own: its helpers meet other tests' in a unity batch.
namespace bothobservations {
namespace {

namespace sig = gnsssignals;
using namespace bothtools;

constexpr int64_t kWeekMs = 7 * 86400000LL;
// RINEX writes codes to the millimetre and phases to the thousandth of a
// cycle: values that round alike lie within these.
constexpr double kCodeToleranceM = 0.0011;
constexpr double kPhaseToleranceCycles = 0.0011;

// One signal of a satellite as a tool gives it; 0 where a value is absent.
struct Signal {
    double codeM = 0.0, phaseCycles = 0.0;
};
// An epoch's satellites ("C03") with their signals by carrier.
using Satellites = std::map<std::string, std::map<sig::Carrier, Signal>>;
struct Observations {
    std::vector<int64_t> times;  // GPS ms since 1980-01-06
    std::vector<Satellites> epochs;
    int SatelliteCount() const {
        int n = 0;
        for (const Satellites& e : epochs) n += static_cast<int>(e.size());
        return n;
    }
};

sig::System PlanOfProgramIndex(int satIndex) {
    switch (GetSatSystem(satIndex)) {
    case kSysGlonass: return sig::System::Glonass;
    case kSysGalileo: return sig::System::Galileo;
    case kSysBds: return sig::System::Bds;
    default: return sig::System::Gps;
    }
}

std::string CarrierName(sig::Carrier c) {
    return "carrier " + std::to_string(sig::FrequencyHz(c) / 1000) + " kHz";
}

class RtcmBothToolsObservations : public DroneLogTest {
protected:
    // Every signal of every epoch the program's import reads of the stream.
    Observations ReadWithProgram(const std::string& name, const Bytes& stream) {
        Observations read;
        const ImportedStream imported = ImportStream(name, stream, [&read](CVestrelDoc& doc, const ProgramRead& r) {
            for (int f = 0; r.imported && f < doc.GetObsFileCount(); ++f) {
                CObsFile& file = *doc.GetObsFile(f);
                CEpoch epoch;
                for (bool more = file.ReadFirstEpoch(&epoch); more; more = file.ReadNextEpoch(&epoch)) {
                    read.times.push_back(CObsFile::GetEpochTimeMs(epoch));
                    Satellites& sats = read.epochs.emplace_back();
                    const tag_StaticEpoch& e = epoch.Record();
                    for (int s = 0; s < e.satCount; ++s)
                        for (int slot = 0; slot < sig::kSlotCount; ++slot) {
                            const double code = e.codeM[slot][s], phase = e.phaseCycles[slot][s];
                            if (code == 0.0 && phase == 0.0) continue;
                            const sig::Carrier carrier = sig::SlotCarrier(PlanOfProgramIndex(e.satIndex[s]), slot);
                            sats[FormatPrn(e.satIndex[s])][carrier] = {code, phase};
                        }
                }
            }
        });
        EXPECT_TRUE(imported.read.imported) << imported.path;
        return read;
    }

    // Every signal of every epoch obsforge writes of the stream (RINEX 3.02,
    // as the conversion tool runs it).
    Observations ReadWithObsforge(const std::string& name, const Bytes& stream) {
        const ObsforgeRun run = ConvertStream(name, stream);
        const vtest::OracleObs rinex = vtest::ReadObsOracle(ObsforgeFolder(name) / ("case." + run.yearInName + "O"));
        Observations read;
        for (const vtest::OracleEpoch& e : rinex.epochs) {
            read.times.push_back(e.week * kWeekMs + std::llround(e.sow * 1000.0));
            Satellites& sats = read.epochs.emplace_back();
            for (const vtest::OracleSatellite& s : e.sats) {
                char id[8];
                std::snprintf(id, sizeof id, "%c%02d", s.system, s.prn);
                auto& signals = sats[id];
                for (const auto& [code, value] : s.values) {
                    if (code[0] != 'C' && code[0] != 'L') continue;
                    const sig::Carrier carrier = sig::RinexBandCarrier(sigtest::SystemOfLetter(s.system), code[1], 302);
                    (code[0] == 'C' ? signals[carrier].codeM : signals[carrier].phaseCycles) = value;
                }
            }
        }
        return read;
    }
};

// What the two tools make of one stream, compared epoch by epoch.
struct Comparison {
    int differences = 0;               // each told as a test failure
    int signalsOnlyWritten = 0;        // without their phase or code
    int satellitesOnlyWritten = 0;     // all of whose signals are such
};

Comparison Compare(const Observations& program, const Observations& forge) {
    Comparison c;
    const auto differ = [&c](const std::string& what) {
        if (++c.differences <= 20) ADD_FAILURE() << what;
    };
    EXPECT_EQ(forge.times, program.times);
    if (forge.times != program.times) return c;
    for (size_t e = 0; e < program.epochs.size(); ++e) {
        const Satellites& read = program.epochs[e];
        const Satellites& written = forge.epochs[e];
        const std::string at = "epoch " + std::to_string(e) + ": ";
        for (const auto& [sat, signals] : read) {
            const auto w = written.find(sat);
            if (w == written.end()) {
                differ(at + sat + " read by the program, not written by obsforge");
                continue;
            }
            for (const auto& [carrier, p] : signals) {
                const auto o = w->second.find(carrier);
                if (o == w->second.end()) {
                    differ(at + sat + " " + CarrierName(carrier) + " read by the program, not written");
                } else if (std::fabs(o->second.codeM - p.codeM) > kCodeToleranceM ||
                           std::fabs(o->second.phaseCycles - p.phaseCycles) > kPhaseToleranceCycles) {
                    std::ostringstream text;
                    text.precision(12);
                    text << at << sat << " " << CarrierName(carrier) << ": the program " << p.codeM << " m "
                         << p.phaseCycles << " cycles, obsforge " << o->second.codeM << " m "
                         << o->second.phaseCycles << " cycles";
                    differ(text.str());
                }
            }
        }
        for (const auto& [sat, signals] : written) {
            const auto r = read.find(sat);
            int only = 0;
            for (const auto& [carrier, o] : signals) {
                if (r != read.end() && r->second.count(carrier)) continue;
                ++only;
                // The one signal the program's reader leaves out: one the
                // stream gives without its phase or its code.
                if (o.codeM != 0.0 && o.phaseCycles != 0.0)
                    differ(at + sat + " " + CarrierName(carrier) + " written whole, not read by the program");
            }
            c.signalsOnlyWritten += only;
            if (r == read.end() && only > 0) ++c.satellitesOnlyWritten;
        }
    }
    return c;
}

TEST_F(RtcmBothToolsObservations, BothToolsReadEverySignalOfTheDronesLogAtFiveHertzAndAtWholeSeconds) {
    const struct {
        const char* name;
        Bytes stream;
        size_t epochs;
    } cases[] = {{"logged", m_log.Joined(), 2341}, {"whole_seconds", m_log.WholeSeconds().Joined(), 468}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Observations program = ReadWithProgram(c.name, c.stream);
        const Observations forge = ReadWithObsforge(c.name, c.stream);
        EXPECT_EQ(program.times.size(), c.epochs);
        const Comparison compared = Compare(program, forge);
        EXPECT_EQ(compared.differences, 0);
        EXPECT_EQ(forge.SatelliteCount(), program.SatelliteCount() + compared.satellitesOnlyWritten);
        std::printf("[ figures  ] %s: %zu epochs; the program reads %d satellite observations, obsforge writes %d: "
                    "%d signals (%d satellites) without their phase or code, which the program's reader leaves "
                    "out\n",
                    c.name, program.times.size(), program.SatelliteCount(), forge.SatelliteCount(),
                    compared.signalsOnlyWritten, compared.satellitesOnlyWritten);
    }
}

}  // namespace
}  // namespace bothobservations
