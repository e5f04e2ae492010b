#include "core/Satellites.h"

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

// Frequency channel by GLONASS slot 1-24.
constexpr int kGlonassChannel[24] = {1, -4, 5, 6, 1, -4, 5, 6, -2, -7, 0, -1,
                                     -2, -7, 0, -1, 4, -3, 3, 2, 4, -3, 3, 2};

// Bands 1-5 by system code (GLONASS computed from its channel).
constexpr double kCarriers[8][5] = {
    {0, 0, 0, 0, 0},
    {1575420000, 1227600000, 1176450000, 1176450000, 1176450000},
    {1561098000, 1268520000, 1207140000, 1575420000, 1176450000},
    {0, 0, 0, 0, 0},
    {1575420000, 1207140000, 1176450000, 1176450000, 1176450000},
    {1575420000, 1176450000, 1207140000, 1207140000, 1207140000},
    {1575420000, 1268520000, 1268520000, 1268520000, 1268520000},
    {1522224000, 1202025000, 1268520000, 1268520000, 1268520000},
};

int GetGlonassChannel(int index) {
    return GetSatSystem(index) == kSysGlonass ? kGlonassChannel[index - 38] : 0;
}

double Band(int band, int index) {
    const int system = GetSatSystem(index);
    if (system == kSysGlonass) {
        const long long k = GetGlonassChannel(index);
        if (band == 1) return static_cast<double>((2848 + k) * 562500);
        if (band == 2) return static_cast<double>((2848 + k) * 437500);
        return 0;
    }
    return kCarriers[system][band - 1];
}

double BdsOnly(int index, double hz) { return GetSatSystem(index) == kSysBds ? hz : 0; }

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
double GetBdsFrequencyB2b(int index) { return BdsOnly(index, 1207140000); }
double GetBdsFrequencyB1C(int index) { return BdsOnly(index, 1575420000); }
double GetBdsFrequencyB2a(int index) { return BdsOnly(index, 1176450000); }
double GetBdsFrequencyB3(int index) { return BdsOnly(index, 1268520000); }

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
    for (int i = 0; i < kEntries; ++i) {
        if (i >= 141 && i <= 203)
            Store(i, 1561098000, GetFrequencyBand2(i), 1268520000);
        else
            Store(i, 1575420000, 1227600000, 1176450000);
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
