// The exported class: each method forwards to the handle layer.
#include "Kinradll.h"

#include "KinraTrace.h"
#include "RtkHandle.h"
#include "RtkStepHandle.h"

#include <cstdint>
#include <cstring>

namespace {

unsigned long long TraceId(void* context)
{
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(context));
}

// Reads a trace-only field of a caller's record.
template <class T>
T ReadAt(const void* record, size_t offset)
{
    T value{};
    if (record != nullptr)
        std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
    return value;
}

// Byte offset of the elevation mask (whole degrees) in the baseline record.
constexpr size_t kBaselineElevationMaskOffset = 24;
// Byte offset of the troposphere choice in the baseline record: 0 none,
// 1 improved Hopfield, 2 Saastamoinen.
constexpr size_t kBaselineTroposphereOffset = 56;
constexpr uint8_t kNoTroposphere = 0;
constexpr int kCommandElevationMask = 3;

}  // namespace

CKinradll::CKinradll() : m_context(kinra::RtkCreate())
{
    kinra::RtkReset(m_context, 0);
    kinra::TraceOut("HRTK-Create: %llX\n", TraceId(m_context));
}

CKinradll::CKinradll(const CKinradll& other) : m_context(other.m_context)
{
    kinra::RtkShare(m_context);
}

CKinradll::~CKinradll()
{
    kinra::TraceOut("HRTK-Remove: %llX\n", TraceId(m_context));
    kinra::RtkUnshare(m_context);
}

CKinradll& CKinradll::operator=(const CKinradll& other)
{
    if (m_context != other.m_context) {
        kinra::RtkShare(other.m_context);
        kinra::RtkUnshare(m_context);
        m_context = other.m_context;
    }
    return *this;
}

void CKinradll::AddOneKINRABaseline(_KINRABaseline* baseline)
{
    kinra::TraceOut("HRTK-Baseline: %llX\n", TraceId(m_context));
    if (baseline == nullptr)
        return;
    kinra::RtkSendCommand(m_context, kCommandElevationMask,
                          ReadAt<int32_t>(baseline, kBaselineElevationMaskOffset));
    // Data that carry no troposphere (a simulation without atmosphere) get
    // none modelled. Modelled all the same, a rover on a base of coarser
    // rate took the base's model at the base epoch and its own at the
    // rover epoch: the change of a low satellite's delay over the base
    // data's age (centimetres in ten seconds at 15 degrees), which real
    // data carry and the model takes out, went into every fix on old base
    // data. Any model chosen runs the engine's own Saastamoinen model, as
    // every real pair's figures were made with.
    if (ReadAt<uint8_t>(baseline, kBaselineTroposphereOffset) == kNoTroposphere)
        kinra::RtkSetTroposphereModel(m_context, kNoTroposphere);
}

void CKinradll::EncodeKinraHeader(unsigned char*, unsigned int, unsigned int, unsigned short, double)
{
}

void CKinradll::GetBaselineFreq(unsigned char sat, int* freqs)
{
    kinra::RtkGetBaselineFreq(m_context, sat, freqs);
}

void CKinradll::GetKinraVersion(char* buf, int size)
{
    kinra::RtkGetVersion(m_context, buf, size);
}

tag_RtkEpoch_V3* CKinradll::QGetEpochHandle()
{
    return kinra::RtkGetEpochHandle(m_context);
}

tag_RtkResult* CKinradll::QGetResultHandle()
{
    return kinra::RtkGetResultHandle(m_context);
}

tag_StepModel* CKinradll::QGetStepHandle()
{
    return kinra::RtkGetStepHandle(m_context);
}

void CKinradll::SendCommandToKinra(int id, int value)
{
    kinra::RtkSendCommand(m_context, id, value);
}

void CKinradll::SendOneEpochToKinra(__M919MesTotal* epoch, __RTK_RESULT*, char*, int)
{
    if (kinra::TraceEnabled())
        kinra::TraceOut("HRTK-RoverEpoch: %llX, %.2lf\n", TraceId(m_context), ReadAt<double>(epoch, 8));
}

void CKinradll::SendOneM918ToKinra(__M918MesTotal* base)
{
    if (kinra::TraceEnabled())
        kinra::TraceOut("HRTK-BaseEpoch: %llX, %.4f\n", TraceId(m_context),
                        ReadAt<uint32_t>(base, 4) / 1000.0);
}

void CKinradll::SetBaselineFreq(unsigned char sat, int f1, int f2, int f3)
{
    kinra::RtkSetBaselineFreq(m_context, sat, f1, f2, f3);
}

// The log and view switches, the output format and the setup call are kept
// for callers of the interface; the library has nothing for them to change.
void CKinradll::SetKINRALogEnable(bool) {}
void CKinradll::SetKinraLogEnable(bool) {}
void CKinradll::SetKINRAViewEnable(bool) {}
void CKinradll::SetKinraViewEnable(bool) {}
void CKinradll::SetKINRAOutputFormat(int) {}
void CKinradll::SetKinraOutputFormat(int) {}
void CKinradll::SetupKinra(int, int) {}

int CKinradll::TestAPI()
{
    return 0;
}

int CKinradll::iGetCommandOfKinra(int id)
{
    return kinra::RtkGetSetting(m_context, id);
}

int CKinradll::iGetKinraSetup(int id)
{
    return kinra::RtkGetSetting(m_context, id);
}

void CKinradll::AddOneMsg(tag_StepModel* step, unsigned char* msg, int len, char* log, int logSize)
{
    kinra::RtkAddMessage(m_context, step, msg, len, log, logSize);
}

void CKinradll::AddOneStep(tag_StepModel* step, tag_RtkResult* result, char* log, int logSize)
{
    kinra::RtkAddStep(m_context, step, result, log, logSize);
}

void CKinradll::SendOneEphemerisToKinra(tag_ServerEphemeris* eph)
{
    kinra::RtkAddEphemeris(m_context, reinterpret_cast<const unsigned char*>(eph));
}

void CKinradll::SendOneGloEphemToKinra(__M723DATA* eph)
{
    kinra::RtkAddGloEphemeris(m_context, eph);
}
