#include "RtkHandle.h"

#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/RtkEngine.h"
#include "engine/SatModel.h"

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

void RtkSetTroposphereModel(RtkHandle handle, int model)
{
    Ctx(handle).EngineA().SetTroposphereModel(model);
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

int RtkBridgeQuery(RtkHandle handle, int timeMs, uint8_t* buffer, int length)
{
    return Ctx(handle).Bridge().ExportBaseBlock(timeMs, buffer, length);
}

int RtkStepFromEpoch(RtkHandle handle, tag_RtkEpoch_V3* epoch, tag_StepModel* step, char* log, int logSize)
{
    if (epoch == nullptr)
        return 0;
    CRtkContext& ctx = Ctx(handle);
    uint8_t mask[kSatTableSize] = {};
    for (int index = 1; index <= kMaxSatIndex; ++index)
        mask[index] = ctx.IsExcluded(index) ? 1 : 0;
    RtkEpochRecord::DropExcluded(*epoch, mask);
    ctx.StepFromMessageA(epoch, step, log, logSize);
    return 0;
}

int RtkCheckBasePosition(RtkHandle handle, const tag_RtkEpoch_V3* epoch, char* log, int logSize)
{
    if (epoch == nullptr)
        return 0;
    CRtkContext& ctx = Ctx(handle);
    CRtkEngine& engine = ctx.EngineA();
    const CSatModel* model = engine.GetSatModel();
    const Vec3 previous = model != nullptr ? model->GetBasePosition() : Vec3{};
    engine.LogSink().Open(log, logSize);
    const bool moved = engine.SetBasePosition(*epoch, ctx.GetSetting(12), ctx.GetSetting(9), previous);
    engine.LogSink().Close();
    return moved ? 1 : 0;
}

void RtkEphemerisOp(RtkHandle handle, int satId, int sat, int flags, int p, int q, int r, int extra, int e, int f,
                    int g, int h)
{
    Ctx(handle).GetEphemerisStore().SetSlotFlags(
        satId, static_cast<uint8_t>(sat), static_cast<uint8_t>(flags), static_cast<int16_t>(p),
        static_cast<int16_t>(q), static_cast<int16_t>(r), static_cast<uint8_t>(extra), static_cast<int16_t>(e),
        static_cast<int16_t>(f), static_cast<int16_t>(g), static_cast<int16_t>(h));
}

int RtkCopyStoreBytes(RtkHandle handle, int n, uint8_t* buf)
{
    if (buf == nullptr || n <= 0)
        return 0;
    const EphemerisStore& store = Ctx(handle).GetEphemerisStore();
    const int count = n < store.ListCount() ? n : store.ListCount();
    for (int i = 0; i < count; ++i)
        buf[i] = store.List()[i];
    return count;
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
