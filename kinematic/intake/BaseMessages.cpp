// Messages 1573 (approximate position and per-satellite corrections), 1574
// (satellite marks) and 1575 (carrier plan).
#include "intake/BaseMessages.h"

#include "RtkContext.h"
#include "intake/RawFrame.h"

namespace kinra {
namespace {

constexpr int kCorrectionHead = 20;
constexpr int kCorrectionEntry = 3;
constexpr int kMarkHead = 4;
constexpr int kMarkPair = 2;
constexpr int kPlanHead = 1;
constexpr int kPlanEntry = 14;
// Carriers outside this band (Hz) make a plan entry void.
constexpr uint32_t kMinCarrierHz = 1000000000u;
constexpr uint32_t kMaxCarrierHz = 2000000000u;

int Needed(const uint8_t* body, int length, int head, int count, int entry)
{
    if (length < head || body == nullptr)
        return 0;
    return head + count * entry;
}

}  // namespace

int SatCorrectionsLength(const uint8_t* body, int length)
{
    return length < 1 ? 0 : Needed(body, length, kCorrectionHead, body[0], kCorrectionEntry);
}

int FrequencyPlanLength(const uint8_t* body, int length)
{
    return length < 1 ? 0 : Needed(body, length, kPlanHead, body[0], kPlanEntry);
}

int SatMarksLength(const uint8_t* body, int length)
{
    if (length < 1)
        return 0;
    const int pairs = body[0] < kMaxMarkPairs ? body[0] : kMaxMarkPairs;
    return Needed(body, length, kMarkHead, pairs, kMarkPair);
}

int DecodeSatMarks(const uint8_t* body, uint8_t satIds[kMaxMarkPairs], uint8_t marks[kMaxMarkPairs])
{
    const int n = body[0];
    const int pairs = n < kMaxMarkPairs ? n : kMaxMarkPairs;
    for (int i = 0; i < pairs; ++i) {
        satIds[i] = body[kMarkHead + kMarkPair * i];
        marks[i] = body[kMarkHead + kMarkPair * i + 1];
    }
    return n;
}

void CRtkContext::DecodeSatCorrections(const uint8_t* body, int length)
{
    const int need = SatCorrectionsLength(body, length);
    if (need == 0 || need > length)
        return;
    const double t = ReadU32(body + 4);
    // Whole metres, truncated toward zero.
    SetApproxPosition(0.0, ReadI32(body + 8) / 1000, ReadI32(body + 12) / 1000, ReadI32(body + 16) / 1000);
    for (int e = 0; e < body[0]; ++e) {
        const uint8_t* entry = body + kCorrectionHead + kCorrectionEntry * e;
        SetSatCorrection(entry[0], t, ReadI16(entry + 1));
    }
}

void CRtkContext::DecodeFrequencyPlan(const uint8_t* body, int length)
{
    const int need = FrequencyPlanLength(body, length);
    if (need == 0 || need > length)
        return;
    for (int e = 0; e < body[0]; ++e) {
        const uint8_t* entry = body + kPlanHead + kPlanEntry * e;
        const uint32_t f[3] = {ReadU32(entry + 2), ReadU32(entry + 6), ReadU32(entry + 10)};
        bool inBand = true;
        for (uint32_t hz : f)
            inBand = inBand && hz >= kMinCarrierHz && hz <= kMaxCarrierHz;
        if (!inBand)
            continue;
        const int first = entry[0] < 1 ? 1 : entry[0];
        const int last = entry[1] > kMaxSatIndex ? kMaxSatIndex : entry[1];
        for (int index = first; index <= last; ++index)
            SetBaselineFreq(index, static_cast<int32_t>(f[0]), static_cast<int32_t>(f[1]), static_cast<int32_t>(f[2]));
    }
}

}  // namespace kinra
