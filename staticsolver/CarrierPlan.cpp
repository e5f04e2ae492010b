#include "CarrierPlan.h"

#include "gnsssignals/SignalPlan.h"

namespace basalt {
namespace {

namespace sig = gnsssignals;

constexpr double kMHz = 1.0e6;

// The carriers of signal slots 0-2 of a signal set, Hz.
CarrierTriple PlanOf(sig::System system)
{
    return {static_cast<double>(sig::FrequencyHz(sig::SlotCarrier(system, 0))),
            static_cast<double>(sig::FrequencyHz(sig::SlotCarrier(system, 1))),
            static_cast<double>(sig::FrequencyHz(sig::SlotCarrier(system, 2)))};
}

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
        CarrierTriple f = PlanOf(sig::System::Gps);
        if (index >= 71 && index <= 106) f = PlanOf(sig::System::Galileo);
        else if (index >= 141 && index <= 203) f = PlanOf(sig::System::Bds);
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
    return SetCarriers(index, sig::FrequencyHz(sig::Carrier::G1, k), sig::FrequencyHz(sig::Carrier::G2, k),
                       1000.0 * kMHz);
}

bool CCarrierPlan::CarrierOf(int index, CarrierTriple& out) const
{
    if (index >= 1 && index <= 37) out = PlanOf(sig::System::Gps);
    else if (index >= 38 && index <= 61)
        out = {m_table[kColF1][index], m_table[kColF2][index], m_table[kColF3][index]};
    else if (index >= 71 && index <= 106) out = PlanOf(sig::System::Galileo);
    else if (index >= 141 && index <= 203) out = PlanOf(sig::System::Bds);
    else if (index >= 211 && index <= 273) out = PlanOf(sig::System::BdsSecondSet);
    else if (index >= 281 && index <= 343) out = PlanOf(sig::System::BdsThirdSet);
    else if (index >= 401 && index <= 801) out = PlanOf(sig::System::Further);
    else return false;
    return true;
}

}  // namespace basalt
