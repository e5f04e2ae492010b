#include "CarrierPlan.h"

namespace basalt {
namespace {

constexpr double kMHz = 1.0e6;

// Signal plans by range, Hz.
constexpr CarrierTriple kGpsPlan{1575.42 * kMHz, 1227.60 * kMHz, 1176.45 * kMHz};
constexpr CarrierTriple kGalileoPlan{1575.42 * kMHz, 1207.14 * kMHz, 1176.45 * kMHz};
constexpr CarrierTriple kBdsPlan{1561.098 * kMHz, 1268.52 * kMHz, 1207.14 * kMHz};
constexpr CarrierTriple kBdsSet2Plan{1575.42 * kMHz, 1176.45 * kMHz, 1207.14 * kMHz};
constexpr CarrierTriple kBdsSet3Plan{1575.42 * kMHz, 1268.52 * kMHz, 1268.52 * kMHz};
constexpr CarrierTriple kFurtherPlan{1522.224 * kMHz, 1202.025 * kMHz, 1268.52 * kMHz};

}  // namespace

void CCarrierPlan::WriteRow(int index, double f1, double f2, double f3, bool withExtraColumns)
{
    const double c = kSpeedOfLight;
    m_table[kColF1][index] = f1;
    m_table[kColF2][index] = f2;
    m_table[kColF3][index] = f3;
    m_table[kColLambda1][index] = c / f1;
    m_table[kColLambda2][index] = c / f2;
    m_table[kColLambda3][index] = c / f3;
    m_table[kColWideLane][index] = c / (f1 - f2);
    m_table[kColNarrowLane][index] = c / (f1 + f2);
    m_table[kColLambda23][index] = c / (f2 - f3);
    m_table[kColF1SqOverF2Sq][index] = f1 * f1 / (f2 * f2);
    m_table[kColF1SqOverF3Sq][index] = f1 * f1 / (f3 * f3);
    // The defaults leave the last three columns zero; only an explicit
    // carrier change fills them.
    m_table[kColF1SqOverF2F3][index] = withExtraColumns ? f1 * f1 / (f2 * f3) : 0.0;
    m_table[kColLambda13][index] = withExtraColumns ? c / (f1 - f3) : 0.0;
    m_table[kColLambda13Narrow][index] = withExtraColumns ? c / (f1 + f3) : 0.0;
}

void CCarrierPlan::FillDefaultCarriers()
{
    for (int index = 0; index < kSatTableSize; ++index) {
        m_gloChannel[index] = 0;
        CarrierTriple f = kGpsPlan;
        if (index >= 71 && index <= 106) f = kGalileoPlan;
        else if (index >= 141 && index <= 203) f = kBdsPlan;
        WriteRow(index, f.f1Hz, f.f2Hz, f.f3Hz, false);
    }
}

bool CCarrierPlan::SetCarriers(int index, double f1Hz, double f2Hz, double f3Hz)
{
    if (!IsTableIndex(index)) return false;
    WriteRow(index, f1Hz, f2Hz, f3Hz, true);
    return true;
}

bool CCarrierPlan::SetGlonassChannel(int index, int channelPlus7)
{
    if (!IsTableIndex(index)) return false;
    const int k = channelPlus7 - 7;
    m_gloChannel[index] = k;
    return SetCarriers(index, 1602.0 * kMHz + k * 562.5e3, 1246.0 * kMHz + k * 437.5e3, 1000.0 * kMHz);
}

bool CCarrierPlan::CarrierOf(int index, CarrierTriple& out) const
{
    if (index >= 1 && index <= 37) out = kGpsPlan;
    else if (index >= 38 && index <= 61)
        out = {m_table[kColF1][index], m_table[kColF2][index], m_table[kColF3][index]};
    else if (index >= 71 && index <= 106) out = kGalileoPlan;
    else if (index >= 141 && index <= 203) out = kBdsPlan;
    else if (index >= 211 && index <= 273) out = kBdsSet2Plan;
    else if (index >= 281 && index <= 343) out = kBdsSet3Plan;
    else if (index >= 401 && index <= 801) out = kFurtherPlan;
    else return false;
    return true;
}

}  // namespace basalt
