/*
 * Fixed tables tie a satellite system's signal slots, RINEX bands and RTCM MSM ids to carriers,
 * and carriers to frequencies. Carrier is the common key: a reader turns a band or an MSM entry
 * into a Carrier, SlotOf turns that into a slot, and SlotCarrier with FrequencyHz leads back from
 * a slot to hertz. A signal can have a carrier yet no slot, as Galileo E6 does, so a result of -1
 * is ordinary. The tables are constant, so calls may come in any order.
 */
#include "gnsssignals/SignalPlan.h"

#include <array>

namespace gnsssignals {
namespace {

using C = Carrier;

// Whole hertz in int32_t leaves room for the channel offsets: channel -4 on G1 gives 1602000000 -
// 4 x 562500 = 1599750000, below the limit of 2147483647.
constexpr int32_t kGlonassG1Hz = 1602000000;
constexpr int32_t kGlonassG1StepHz = 562500;
constexpr int32_t kGlonassG2Hz = 1246000000;
constexpr int32_t kGlonassG2StepHz = 437500;

using SlotPlan = std::array<Carrier, kSlotCount>;

// Slots 0-4 as every reader fills them; BDS's 5-8 are the raw receiver
// records' B2b, B1C, B2a and B3I.
constexpr SlotPlan kGpsSlots{C::L1, C::L2, C::L5};
// Slots not listed are value-initialised to Carrier::None, which holds only while None stays the
// enumerator with value 0.
constexpr SlotPlan kGlonassSlots{C::G1, C::G2};
constexpr SlotPlan kGalileoSlots{C::L1, C::E5b, C::L5};
// E5b, L1, L5 and B3I each stand twice here. SlotOf finds the lower slot (2, 3, 4 and 1), so slots
// 5-8 can be read through SlotCarrier but are never returned by SlotOf.
constexpr SlotPlan kBdsSlots{C::B1I, C::B3I, C::E5b, C::L1, C::L5, C::E5b, C::L1, C::L5, C::B3I};
constexpr SlotPlan kQzssSlots{C::L1, C::L2, C::L5};
constexpr SlotPlan kBdsSecondSetSlots{C::L1, C::L5, C::E5b};
constexpr SlotPlan kBdsThirdSetSlots{C::L1, C::B3I, C::B3I};
constexpr SlotPlan kFurtherSlots{C::Further1, C::Further2, C::B3I};

const SlotPlan& PlanOf(System system) {
    switch (system) {
    case System::Gps: return kGpsSlots;
    case System::Glonass: return kGlonassSlots;
    case System::Galileo: return kGalileoSlots;
    case System::Bds: return kBdsSlots;
    case System::Qzss: return kQzssSlots;
    case System::BdsSecondSet: return kBdsSecondSetSlots;
    case System::BdsThirdSet: return kBdsThirdSetSlots;
    case System::Further: return kFurtherSlots;
    }
    // Reached only by a value outside the enumeration, which gets the GPS plan.
    return kGpsSlots;
}

constexpr MsmSignal kGpsMsm[] = {{2, "L1C", C::L1},  {3, "L1P", C::L1},  {4, "L1W", C::L1},  {8, "L2C", C::L2},
                                 {9, "L2P", C::L2},  {10, "L2W", C::L2}, {15, "L2S", C::L2}, {16, "L2L", C::L2},
                                 {17, "L2X", C::L2}, {22, "L5I", C::L5}, {23, "L5Q", C::L5}, {24, "L5X", C::L5}};
constexpr MsmSignal kGlonassMsm[] = {{2, "G1C", C::G1}, {3, "G1P", C::G1}, {8, "G2C", C::G2}, {9, "G2P", C::G2}};
constexpr MsmSignal kGalileoMsm[] = {
    {2, "E1C", C::L1},    {3, "E1A", C::L1},    {4, "E1B", C::L1},    {5, "E1X", C::L1},   {6, "E1Z", C::L1},
    {8, "E6C", C::E6},    {9, "E6A", C::E6},    {10, "E6B", C::E6},   {11, "E6X", C::E6},  {12, "E6Z", C::E6},
    {14, "E5BI", C::E5b}, {15, "E5BQ", C::E5b}, {16, "E5BX", C::E5b}, {18, "E5I", C::E5},  {19, "E5Q", C::E5},
    {20, "E5X", C::E5},   {22, "E5AI", C::L5},  {23, "E5AQ", C::L5},  {24, "E5AX", C::L5}};
// B1C is 30-32 (1D, 1P, 1X) in the standard's BDS signal table; 29 is
// unassigned.
constexpr MsmSignal kBdsMsm[] = {{2, "B1I", C::B1I},  {3, "B1Q", C::B1I},  {4, "B1X", C::B1I},  {8, "B3I", C::B3I},
                                 {9, "B3Q", C::B3I},  {10, "B3X", C::B3I}, {14, "B2I", C::E5b}, {15, "B2Q", C::E5b},
                                 {16, "B2X", C::E5b}, {22, "B2A", C::L5},  {23, "B2A", C::L5},  {24, "B2A", C::L5},
                                 {25, "B2B", C::E5b}, {30, "B1C", C::L1},  {31, "B1C", C::L1},  {32, "B1C", C::L1}};

Carrier BdsBand(char band, int version) {
    switch (band) {
    // Version 302 gives B1I, which is slot 0 of the BDS plan; version 303 gives L1, which is slot
    // 3.
    case '1': return version <= 302 ? C::B1I : C::L1;
    case '2': return C::B1I;
    case '5': return C::L5;
    case '6': return C::B3I;
    case '7': return C::E5b;
    case '8': return C::E5;
    default: return C::None;
    }
}

}  // namespace

int32_t FrequencyHz(Carrier carrier, int glonassChannel) {
    switch (carrier) {
    case C::None: return 0;
    case C::L1: return 1575420000;
    case C::L2: return 1227600000;
    case C::L5: return 1176450000;
    case C::E5b: return 1207140000;
    case C::E5: return 1191795000;
    case C::E6: return 1278750000;
    case C::B1I: return 1561098000;
    case C::B3I: return 1268520000;
    // The channel is not range-checked, and its default of 0 yields the centre frequency of 1602
    // MHz.
    case C::G1: return kGlonassG1Hz + glonassChannel * kGlonassG1StepHz;
    case C::G2: return kGlonassG2Hz + glonassChannel * kGlonassG2StepHz;
    case C::Further1: return 1522224000;
    case C::Further2: return 1202025000;
    }
    return 0;
}

Carrier SlotCarrier(System system, int slot) {
    // The check must come before the cast, since a negative slot would turn into a huge index.
    if (slot < 0 || slot >= kSlotCount) return C::None;
    return PlanOf(system)[static_cast<size_t>(slot)];
}

int SlotOf(System system, Carrier carrier) {
    // Unused slots hold None, so without this test a search for None in the GPS plan would return
    // slot 3.
    if (carrier == C::None) return -1;
    const SlotPlan& plan = PlanOf(system);
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (plan[static_cast<size_t>(slot)] == carrier) return slot;
    return -1;
}

int GlonassChannelOfSlot(int slot) {
    static constexpr int kChannels[24] = {1, -4, 5, 6, 1, -4, 5, 6, -2, -7, 0, -1,
                                          -2, -7, 0, -1, 4, -3, 3, 2, 4, -3, 3, 2};
    // A result of 0 is also a real channel, that of slots 11 and 15, so it does not by itself show
    // that the slot was out of range.
    return slot >= 1 && slot <= 24 ? kChannels[slot - 1] : 0;
}

Carrier RinexBandCarrier(System system, char band, int version) {
    switch (system) {
    case System::Gps:
    case System::Qzss:
        // Band 6 exists here for QZSS alone; the QZSS plan has no E6, so SlotOf then gives -1.
        if (band == '6' && system == System::Qzss) return C::E6;
        return band == '1' ? C::L1 : band == '2' ? C::L2 : band == '5' ? C::L5 : C::None;
    case System::Glonass: return band == '1' ? C::G1 : band == '2' ? C::G2 : C::None;
    case System::Galileo:
        switch (band) {
        case '1': return C::L1;
        case '5': return C::L5;
        case '6': return C::E6;
        case '7': return C::E5b;
        case '8': return C::E5;
        default: return C::None;
        }
    case System::Bds: return BdsBand(band, version);
    default: return C::None;
    }
}

std::span<const MsmSignal> MsmSignals(System system) {
    switch (system) {
    case System::Gps: return kGpsMsm;
    case System::Glonass: return kGlonassMsm;
    case System::Galileo: return kGalileoMsm;
    case System::Bds: return kBdsMsm;
    // QZSS and the last three signal sets get an empty span. The other spans view static tables
    // and stay valid for the whole run.
    default: return {};
    }
}

}  // namespace gnsssignals
