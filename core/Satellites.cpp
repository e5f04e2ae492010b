#include "core/Satellites.h"

#include "gnsssignals/SignalPlan.h"
#include "platform/Text.h"

namespace {

struct SystemRange {
    int system, first, last;
};

// In the order the system is tested.
constexpr SystemRange kRanges[] = {
    {kSysGps, 1, 37},       {kSysBds, 141, 203},   {kSysGlonass, 38, 61}, {kSysGalileo, 71, 106},
    {kSysBds2, 211, 273},   {kSysBds3, 281, 343},  {kSysFurther, 401, 801},
};

const SystemRange* RangeOfSystem(int system) {
    for (const SystemRange& r : kRanges)
        if (r.system == system) return &r;
    return nullptr;
}

namespace sig = gnsssignals;

// The signal set whose slot plan an index follows; false for no system.
bool PlanOfIndex(int index, sig::System& plan) {
    switch (GetSatSystem(index)) {
    case kSysGps: plan = sig::System::Gps; return true;
    case kSysBds: plan = sig::System::Bds; return true;
    case kSysGlonass: plan = sig::System::Glonass; return true;
    case kSysGalileo: plan = sig::System::Galileo; return true;
    case kSysBds2: plan = sig::System::BdsSecondSet; return true;
    case kSysBds3: plan = sig::System::BdsThirdSet; return true;
    case kSysFurther: plan = sig::System::Further; return true;
    default: return false;
    }
}

int GetGlonassChannel(int index) {
    return GetSatSystem(index) == kSysGlonass ? sig::GlonassChannelOfSlot(index - 37) : 0;
}

// Band n is the carrier of signal slot n - 1. A plan with no signal in
// slot 3 or 4 gives bands 4 and 5 its third band's carrier.
double Band(int band, int index) {
    sig::System plan;
    if (!PlanOfIndex(index, plan)) return 0;
    sig::Carrier carrier = sig::SlotCarrier(plan, band - 1);
    if (carrier == sig::Carrier::None && band > 3) carrier = sig::SlotCarrier(plan, 2);
    return sig::FrequencyHz(carrier, GetGlonassChannel(index));
}

// A BDS carrier for BDS indexes, else 0.
double BdsOnly(int index, sig::Carrier carrier) {
    return GetSatSystem(index) == kSysBds ? sig::FrequencyHz(carrier) : 0;
}

double Wavelength(double hz) { return hz < 1 ? 0 : kSpeedOfLight / hz; }

}  // namespace

int GetSatSystem(int index) {
    for (const SystemRange& r : kRanges)
        if (index >= r.first && index <= r.last) return r.system;
    return kSysNone;
}

int GetFirstSatIndex(int system) {
    const SystemRange* r = RangeOfSystem(system);
    return r ? r->first : 0;
}

int GetLastSatIndex(int system) {
    const SystemRange* r = RangeOfSystem(system);
    return r ? r->last : 0;
}

std::string FormatPrn(int index) {
    static constexpr char kLetters[] = "UGCREBQX";
    const int system = GetSatSystem(index);
    if (system == kSysNone) return platform::Format("U%02d", 0);
    return platform::Format("%c%02d", kLetters[system], index - GetFirstSatIndex(system) + 1);
}

double GetFrequencyBand1(int index) { return Band(1, index); }
double GetFrequencyBand2(int index) { return Band(2, index); }
double GetFrequencyBand3(int index) { return Band(3, index); }
double GetFrequencyBand4(int index) { return Band(4, index); }
double GetFrequencyBand5(int index) { return Band(5, index); }
// The raw receiver records' further BDS signals, slots 5-8.
double GetBdsFrequencyB2b(int index) { return BdsOnly(index, sig::SlotCarrier(sig::System::Bds, 5)); }
double GetBdsFrequencyB1C(int index) { return BdsOnly(index, sig::SlotCarrier(sig::System::Bds, 6)); }
double GetBdsFrequencyB2a(int index) { return BdsOnly(index, sig::SlotCarrier(sig::System::Bds, 7)); }
double GetBdsFrequencyB3(int index) { return BdsOnly(index, sig::SlotCarrier(sig::System::Bds, 8)); }

double GetWavelengthBand1(int index) { return Wavelength(GetFrequencyBand1(index)); }
double GetWavelengthBand2(int index) { return Wavelength(GetFrequencyBand2(index)); }
double GetWavelengthBand3(int index) { return Wavelength(GetFrequencyBand3(index)); }
double GetWavelengthBand4(int index) { return Wavelength(GetFrequencyBand4(index)); }
double GetWavelengthBand5(int index) { return Wavelength(GetFrequencyBand5(index)); }

double GetWavelength(int kind, int index) {
    switch (kind) {
        case 0: return GetWavelengthBand1(index);
        case 1: return GetWavelengthBand2(index);
        case 2: return GetWavelengthBand3(index);
        case 3: return GetWavelengthBand4(index);
        case 4: return GetWavelengthBand5(index);
        case 5: return Wavelength(GetBdsFrequencyB2b(index));
        case 6: return Wavelength(GetBdsFrequencyB1C(index));
        case 7: return Wavelength(GetBdsFrequencyB2a(index));
        case 8: return Wavelength(GetBdsFrequencyB3(index));
        default: return GetWavelengthBand1(index);
    }
}

void GetGlonassCoefficients(int index, double& first, double& second) {
    static constexpr double kPairs[15][2] = {
        {0.4943, 0.4633}, {0.3089, 0.0618}, {0.1236, 0.4324}, {0.7105, 0.0309}, {0.5252, 0.4015},
        {0.3398, 0},      {0.1545, 0.3706}, {0.7414, 0.7413}, {0.5561, 0.3397}, {0.3707, 0.7104},
        {0.1854, 0.3089}, {0, 0.6795},      {0.5947, 0.278},  {0.4016, 0.6486}, {0.2162, 0.2394},
    };
    if (GetSatSystem(index) != kSysGlonass) return;
    const int k = GetGlonassChannel(index);
    first = kPairs[k + 7][0];
    second = kPairs[k + 7][1];
}

SatFrequencyTable& SatFrequencyTable::Instance() {
    static SatFrequencyTable table;
    return table;
}

SatFrequencyTable::SatFrequencyTable() {
    // GPS, Galileo and BDS entries start at the carriers of their signal
    // slots 0-2; every other entry at GPS's until an ephemeris sets it.
    for (int i = 0; i < kEntries; ++i) {
        const int system = GetSatSystem(i);
        const int plan = system == kSysGalileo || system == kSysBds ? i : 1;
        Store(i, GetFrequencyBand1(plan), GetFrequencyBand2(plan), GetFrequencyBand3(plan));
    }
}

void SatFrequencyTable::Store(int i, double f1, double f2, double f3) {
    const double c = kSpeedOfLight;
    m_f1[i] = f1;
    m_f2[i] = f2;
    m_f3[i] = f3;
    m_lambda1[i] = c / f1;
    m_lambda2[i] = c / f2;
    m_lambda3[i] = c / f3;
    m_wideLane12[i] = c / (f1 - f2);
    m_narrowLane12[i] = c / (f1 + f2);
    m_wideLane13[i] = c / (f1 - f3);
    m_narrowLane13[i] = c / (f1 + f3);
    m_wideLane23[i] = c / (f2 - f3);
    m_ratio12[i] = f1 * f1 / (f2 * f2);
    m_ratio13[i] = f1 * f1 / (f3 * f3);
    m_ratio123[i] = f1 * f1 / (f2 * f3);
}

void SatFrequencyTable::SetSatFrequencies(int index, double f1, double f2, double f3) {
    if (!HasEntry(index)) return;
    std::lock_guard lock(m_lock);
    Store(index, f1, f2, f3);
}

void SatFrequencyTable::GetFrequencies(int index, double& f1, double& f2, double& f3) const {
    if (!HasEntry(index)) return;
    std::lock_guard lock(m_lock);
    f1 = m_f1[index];
    f2 = m_f2[index];
    f3 = m_f3[index];
}

void SatFrequencyTable::GetWavelengths(int index, double& l1, double& l2, double& l3) const {
    if (!HasEntry(index)) return;
    std::lock_guard lock(m_lock);
    l1 = m_lambda1[index];
    l2 = m_lambda2[index];
    l3 = m_lambda3[index];
}

double SatFrequencyTable::GetWideLaneWavelength(int index) const {
    if (!HasEntry(index)) return 0;
    std::lock_guard lock(m_lock);
    return m_wideLane12[index];
}
