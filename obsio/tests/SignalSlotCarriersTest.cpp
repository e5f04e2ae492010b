// Every recorded signal reaches the epoch slot of its carrier in the
// readers, and the program's carrier table gives that slot the signal's
// published frequency: the RINEX 3 reader's choice of codes, the RTCM 3
// MSM decoders' slots, and the carriers that the RTCM phases, the raw
// records' rollover and the solvers' drivers read by slot.
#include <gtest/gtest.h>

#include <string>

#include "core/Satellites.h"
#include "gnsssignals/testing/ObservedSignals.h"
#include "obsio/FileRinexV3.h"
#include "obsio/Rtcm3Decoders.h"

namespace {

int MsmSystemOf(char letter) {
    switch (letter) {
    case 'G': return kMsmGps;
    case 'R': return kMsmGlonass;
    case 'E': return kMsmGalileo;
    case 'C': return kMsmBds;
    default: return 0;
    }
}

double BandOfSlot(int slot, int index) {
    switch (slot) {
    case 0: return GetFrequencyBand1(index);
    case 1: return GetFrequencyBand2(index);
    case 2: return GetFrequencyBand3(index);
    case 3: return GetFrequencyBand4(index);
    default: return GetFrequencyBand5(index);
    }
}

TEST(SignalSlots, EveryRecordedSignalLandsOnTheSlotOfItsCarrier) {
    for (const sigtest::ObservedSignal& s : sigtest::kObservedSignals) {
        if (s.system == 'J') continue;  // the program reads no QZSS
        SCOPED_TRACE(std::string(1, s.system) + s.code);
        // The RINEX 3 epochs take slots 0-2, and BDS's B3 and B2 from the
        // I component only.
        const bool taken = s.slot >= 0 && s.slot <= 2 && !(s.system == 'C' && s.code[2] != 'I' && s.code[1] != '2');
        const int kBase[3] = {1, 9, 13};
        EXPECT_EQ(ObsCodeToSlot(304, s.system, s.code), taken ? kBase[s.slot] : 0);
        const std::string name = MsmSignalName(MsmSystemOf(s.system), s.msmId);
        EXPECT_FALSE(name.empty()) << "MSM id " << s.msmId;
        EXPECT_EQ(MsmSignalToSlot(name), s.slot) << name;
        if (s.slot < 0) continue;
        if (s.slot <= 4) {
            EXPECT_EQ(BandOfSlot(s.slot, s.satIndex), s.hz);
            EXPECT_EQ(GetWavelength(s.slot, s.satIndex), kSpeedOfLight / s.hz);
        }
    }
}

}  // namespace
