#include "gnsssignals/SignalPlan.h"

#include <gtest/gtest.h>

#include "gnsssignals/testing/ObservedSignals.h"

namespace {

namespace sig = gnsssignals;

constexpr int kR01Channel = 1;

// Each recorded signal, by its RINEX code and by its RTCM MSM id, names the
// published carrier, and that carrier is the one of its slot.
TEST(SignalPlan, EveryRecordedSignalNamesItsPublishedCarrierAndSlot) {
    for (const sigtest::ObservedSignal& s : sigtest::kObservedSignals) {
        SCOPED_TRACE(std::string(1, s.system) + s.code);
        const sig::System system = sigtest::SystemOfLetter(s.system);
        const int channel = s.system == 'R' ? kR01Channel : 0;
        const sig::Carrier carrier = sig::RinexBandCarrier(system, s.code[1], 304);
        EXPECT_EQ(sig::FrequencyHz(carrier, channel), s.hz);
        EXPECT_EQ(sig::SlotOf(system, carrier), s.slot);
        if (s.slot >= 0) {
            EXPECT_EQ(sig::FrequencyHz(sig::SlotCarrier(system, s.slot), channel), s.hz);
        }
        if (s.msmId == 0) continue;
        int found = 0;
        for (const sig::MsmSignal& m : sig::MsmSignals(system)) {
            if (m.id != s.msmId) continue;
            ++found;
            EXPECT_EQ(m.carrier, carrier) << m.name;
        }
        EXPECT_EQ(found, 1) << "MSM id " << s.msmId;
    }
}

// BDS's B1I is band 2 in every version (3.01 and 3.03 on name it so) and
// band 1 up to 3.02; from 3.03 on band 1 is B1C. RINEX 2 files name bands
// as 3.02 does.
TEST(SignalPlan, BdsBandsFollowTheRinexVersion) {
    struct Case {
        int version;
        char band;
        double hz;
    } cases[] = {{211, '1', 1561.098e6}, {211, '2', 1561.098e6}, {301, '2', 1561.098e6}, {302, '1', 1561.098e6},
                 {302, '6', 1268.52e6},  {302, '7', 1207.14e6},  {303, '1', 1575.42e6},  {303, '2', 1561.098e6},
                 {304, '5', 1176.45e6},  {304, '8', 1191.795e6}, {304, '3', 0.0},       {305, '4', 0.0}};
    for (const Case& c : cases)
        EXPECT_EQ(sig::FrequencyHz(sig::RinexBandCarrier(sig::System::Bds, c.band, c.version)), c.hz)
            << c.version << " band " << c.band;
    // Bands no system has here: GPS 6, GLONASS's CDMA bands, Galileo 2.
    EXPECT_EQ(sig::RinexBandCarrier(sig::System::Gps, '6', 304), sig::Carrier::None);
    EXPECT_EQ(sig::RinexBandCarrier(sig::System::Glonass, '4', 304), sig::Carrier::None);
    EXPECT_EQ(sig::RinexBandCarrier(sig::System::Glonass, '3', 304), sig::Carrier::None);
    EXPECT_EQ(sig::RinexBandCarrier(sig::System::Galileo, '2', 211), sig::Carrier::None);
}

// The MSM ids the standard leaves unassigned carry nothing: BDS 29 is one
// (B1C is 30-32), GPS 5 another.
TEST(SignalPlan, UnassignedMsmIdsCarryNothing) {
    for (const auto& [system, id] : {std::pair{sig::System::Bds, 29}, std::pair{sig::System::Gps, 5},
                                     std::pair{sig::System::Glonass, 4}, std::pair{sig::System::Galileo, 7}})
        for (const sig::MsmSignal& m : sig::MsmSignals(system)) EXPECT_NE(m.id, id) << m.name;
    EXPECT_TRUE(sig::MsmSignals(sig::System::Qzss).empty());
}

// GLONASS FDMA carriers step with the channel; the slots' fixed channels.
TEST(SignalPlan, GlonassCarriersFollowTheChannel) {
    EXPECT_EQ(sig::FrequencyHz(sig::Carrier::G1, -7), 1598062500);
    EXPECT_EQ(sig::FrequencyHz(sig::Carrier::G2, -7), 1242937500);
    EXPECT_EQ(sig::FrequencyHz(sig::Carrier::G1, 6), 1605375000);
    EXPECT_EQ(sig::FrequencyHz(sig::Carrier::G2, 6), 1248625000);
    EXPECT_EQ(sig::FrequencyHz(sig::Carrier::L1, 6), 1575420000) << "only GLONASS follows the channel";
    const int channels[] = {1, -4, 5, 6, 1, -4, 5, 6, -2, -7, 0, -1, -2, -7, 0, -1, 4, -3, 3, 2, 4, -3, 3, 2};
    for (int slot = 1; slot <= 24; ++slot) EXPECT_EQ(sig::GlonassChannelOfSlot(slot), channels[slot - 1]) << slot;
    EXPECT_EQ(sig::GlonassChannelOfSlot(0), 0);
    EXPECT_EQ(sig::GlonassChannelOfSlot(25), 0);
}

// Slots outside the epoch's nine, and carriers a system has no slot for.
TEST(SignalPlan, SlotsOutsideThePlanHoldNoCarrier) {
    EXPECT_EQ(sig::SlotCarrier(sig::System::Gps, -1), sig::Carrier::None);
    EXPECT_EQ(sig::SlotCarrier(sig::System::Bds, sig::kSlotCount), sig::Carrier::None);
    EXPECT_EQ(sig::SlotCarrier(sig::System::Glonass, 2), sig::Carrier::None);
    EXPECT_EQ(sig::SlotOf(sig::System::Gps, sig::Carrier::None), -1);
    EXPECT_EQ(sig::SlotOf(sig::System::Gps, sig::Carrier::B1I), -1);
    EXPECT_EQ(sig::FrequencyHz(sig::Carrier::None), 0);
}

}  // namespace
