#include "RtkHandle.h"

#include "RtkContext.h"
#include "SatIndex.h"

#include <cmath>
#include <cstdio>

namespace kinra {
namespace {

constexpr const char* kVersion = "8.5.1";

CRtkContext& Ctx(RtkHandle handle)
{
    return *CRtkContext::FromHandle(handle);
}

}  // namespace

RtkHandle RtkCreate()
{
    // new throws std::bad_alloc: a solver never runs on a null context.
    CRtkContext* context = new CRtkContext();
    context->Reset(0);
    return context;
}

void RtkRelease(RtkHandle handle)
{
    delete CRtkContext::FromHandle(handle);
}

void RtkShare(RtkHandle handle)
{
    if (handle != nullptr)
        Ctx(handle).AddShare();
}

void RtkUnshare(RtkHandle handle)
{
    if (handle != nullptr && Ctx(handle).DropShare())
        RtkRelease(handle);
}

void RtkReset(RtkHandle handle, int mode)
{
    Ctx(handle).Reset(mode);
}

void RtkGetVersion(RtkHandle, char* buf, int size)
{
    if (buf == nullptr || size <= 0)
        return;
    std::snprintf(buf, static_cast<size_t>(size), ">>> Kinra Version: %s.%04d <<<", kVersion,
                  CRtkContext::kBuildNumber);
}

void RtkSendCommand(RtkHandle handle, int id, int value)
{
    Ctx(handle).SendCommand(id, value);
}

int RtkGetSetting(RtkHandle handle, int id)
{
    return Ctx(handle).GetSetting(id);
}

int RtkAddMessage(RtkHandle handle, tag_StepModel* step, const uint8_t* msg, int len, char* log, int logSize)
{
    // The caller's length counts in its low 16 bits; a negative one holds
    // no frame.
    if (len < 0)
        return 0;
    CRtkContext& c = Ctx(handle);
    return c.DispatchMessage(len & 0xFFFF, msg, c.EpochHandle(), step, log, logSize);
}

int RtkAddEphemeris(RtkHandle handle, const uint8_t* eph)
{
    return Ctx(handle).AddEphemeris(eph);
}

int RtkAddGloEphemeris(RtkHandle handle, __M723DATA* eph)
{
    return Ctx(handle).AddGloEphemeris(eph);
}

void RtkSetBaselineFreq(RtkHandle handle, int index, int f1, int f2, int f3)
{
    Ctx(handle).SetBaselineFreq(index & 0xFF, f1, f2, f3);
}

void RtkSetBaselineFreqB(RtkHandle handle, int index, int f1, int f2, int f3)
{
    Ctx(handle).SetBaselineFreqB(index & 0xFF, f1, f2, f3);
}

void RtkGetBaselineFreq(RtkHandle handle, int index, int* out)
{
    if (out != nullptr)
        Ctx(handle).GetBaselineFreq(index & 0xFF, out);
}

void RtkGetBaselineFreqB(RtkHandle handle, int index, int* out)
{
    if (out != nullptr)
        Ctx(handle).GetBaselineFreqB(index & 0xFF, out);
}

tag_RtkEpoch_V3* RtkGetEpochHandle(RtkHandle handle)
{
    return Ctx(handle).EpochHandle();
}

tag_RtkResult* RtkGetResultHandle(RtkHandle handle)
{
    return Ctx(handle).ResultHandle();
}

tag_StepModel* RtkGetStepHandle(RtkHandle handle)
{
    return Ctx(handle).StepHandle();
}

void RtkSetApproxPosition(RtkHandle handle, double x, double y, double z)
{
    Ctx(handle).SetApproxPosition(0.0, x, y, z);
}

void RtkSetKnownBase(RtkHandle handle, double x, double y, double z)
{
    Ctx(handle).Settings().KnownBasePosition().Set(1, x, y, z);
}

void RtkSetSatCorrection(RtkHandle handle, int index, double t, double corrMm)
{
    Ctx(handle).SetSatCorrection(index, t, corrMm);
}

int RtkGetSatCorrectionMm(RtkHandle handle, int t, int index)
{
    double metres = 0.0;
    Ctx(handle).GetSatCorrection(t, index, metres);
    // The value is whole millimetres / 1000: round, so that 0.123 m gives
    // 123 and not 122.
    return static_cast<int>(std::lround(metres * 1000.0));
}

void RtkToggleSatExclusion(RtkHandle handle, int index)
{
    Ctx(handle).ToggleSatExclusion(index);
}

int RtkListExcludedSats(RtkHandle handle, uint8_t* buf, int max)
{
    return Ctx(handle).ListExcludedSats(buf, max);
}

int RtkTakeEpochList(RtkHandle handle, int n, uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d)
{
    return Ctx(handle).TakeEpochList(n, a, b, c, d);
}

int RtkRemoveSatEphemeris(RtkHandle handle, int index)
{
    return Ctx(handle).GetEphemerisStore().RemoveSat(index);
}

void RtkAddBridgeBlock(RtkHandle handle, const uint8_t* data, int len)
{
    if (data != nullptr)
        Ctx(handle).Bridge().DecodeBaseBlock(data, len);
}

int RtkCopySlotIndexTable(RtkHandle handle, int32_t* buf, int n)
{
    if (buf == nullptr || n <= 0)
        return 0;
    const int count = n > kMaxSatIndex ? kSatTableSize : n;
    const int32_t* table = Ctx(handle).GetEphemerisStore().SlotIndexTable();
    for (int i = 0; i < count; ++i)
        buf[i] = table[i];
    return count;
}

int RtkGetCounterA(RtkHandle handle, int i)
{
    return Ctx(handle).GetCounterA(i);
}

int RtkGetCounterB(RtkHandle handle, int i)
{
    return Ctx(handle).GetCounterB(i);
}

int RtkGetRunValue(RtkHandle handle)
{
    return Ctx(handle).GetRunValue();
}

int RtkGetPoolFree(RtkHandle handle)
{
    return Ctx(handle).Lambda().FreeBlockCount();
}

int RtkGetPoolCounter(RtkHandle handle)
{
    return Ctx(handle).Lambda().PeakBlockCount();
}

int RtkSatSystem(int index)
{
    return SatSystemOf(index);
}

void RtkSetSatSystem(int index, int code)
{
    SetSatSystem(index, static_cast<uint16_t>(code));
}

int RtkGetSatSystemByte(int index)
{
    return SatSystemByte(index);
}

}  // namespace kinra
