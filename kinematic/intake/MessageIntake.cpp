// The context's message intake: frame check, routing by message id and the
// intake log lines. Every body is checked against the length its decoder
// reads before anything changes; a frame that fails is dropped like one
// with a bad CRC (result 0, no log line).
#include "RtkContext.h"

#include "KinraTrace.h"
#include "SatIndex.h"
#include "intake/BaseMessages.h"
#include "intake/ObservationDecoders.h"
#include "intake/RawFrame.h"

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>

namespace kinra {
namespace {

enum MessageId : uint16_t {
    kMsgGpsRawEphemeris = 41,
    kMsgBroadcastEphemeris = 71,
    kMsgGloEphemeris = 723,
    kMsgSlotRecords = 840,
    kMsgBaseEpoch = 918,
    kMsgRoverEpoch = 919,
    kMsgCompactEpoch = 924,
    kMsgSlotFlags = 961,
    kMsgBaseCoordinates = 1572,
    kMsgSatCorrections = 1573,
    kMsgSatMarks = 1574,
    kMsgFrequencyPlan = 1575,
    kMsgBridgeBaseBlock = 1570,
};

// The bridge's base block is read whole from frame offset 28.
constexpr int kBridgeBaseBlockBody = 4096;

constexpr int kBaseCoordinatesBody = 16;
// Settings handed to the base epoch's checks.
constexpr int kSettingBaseCheckA = 12;
constexpr int kSettingBaseCheckB = 9;
// A compact epoch carries a step for the heading engine when this bit of
// its epoch flags is set.
constexpr uint8_t kStepEpochFlag = 0x02;
constexpr int kFirstGloNumber = 38;
constexpr int kLastGloNumber = 61;
// BDS satellite indexes; their broadcast issue numbers tell accuracy.
constexpr int kFirstBdsIndex = 141;
constexpr int kBdsAccuracyLimit = 3;

// A body that its decoder reads from frame offset 28 needs that header.
bool StandardHeader(const RawFrame& f)
{
    return f.headerLength == RawFrame::kStandardHeader;
}

// The length a counted body needs must be known (non-zero) and present.
bool Holds(int need, const RawFrame& f)
{
    return need > 0 && need <= f.bodyLength;
}

}  // namespace

void CRtkContext::WriteIntakeLine(char* log, int logSize, const char* format, ...)
{
    if (log == nullptr || logSize <= 0 || !HasAllBits(m_engineA.LogSink().GetMask(), CLogSink::kEngineLevel))
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(log, static_cast<size_t>(logSize), format, args);
    va_end(args);
}

uint16_t CRtkContext::DispatchMessage(int length, const uint8_t* frame, tag_RtkEpoch_V3* epoch, tag_StepModel* step,
                                      char* log, int logSize)
{
    RawFrame f;
    if (!f.Parse(frame, length))
        return 0;
    const uint8_t* body = f.Body();
    tag_RtkEpoch_V3& record = epoch != nullptr ? *epoch : m_epoch;
    switch (f.msgId) {
    case kMsgBaseEpoch:
        if (!StandardHeader(f) || !DecodeBaseObservations(f, record, m_settings.GetValue256()))
            return 0;
        if (record.timeOfWeekS >= m_startTime)
            TakeBaseEpoch(record, log, logSize);
        break;
    case kMsgRoverEpoch:
        if (!StandardHeader(f) || !DecodeRoverObservations(f, record, m_settings.GetDataProfile()))
            return 0;
        if (record.timeOfWeekS >= m_startTime) {
            RtkEpochRecord::DropExcluded(record, m_exclusion);
            StepFromMessageA(&record, step, log, logSize);
        }
        break;
    case kMsgCompactEpoch:
        if (!StandardHeader(f) || !DecodeCompactObservations(f, record, m_engineB))
            return 0;
        if (record.timeOfWeekS >= m_startTime) {
            RtkEpochRecord::DropExcluded(record, m_exclusion);
            if ((record.epochFlags & kStepEpochFlag) != 0)
                StepFromMessageB(&record, step, log, logSize);
        }
        break;
    case kMsgGpsRawEphemeris:
        if (!StandardHeader(f) || f.bodyLength < kGpsRawEphemerisBody)
            return 0;
        TraceOut("Msg.41, id = %2d\n", ReadI32(body));
        DecodeGpsRawEphemeris(body, f.week, m_workEph);
        AddEphemeris(reinterpret_cast<const uint8_t*>(&m_workEph));
        WriteIntakeLine(log, logSize, "Eph#041: %3d\r\n", m_workEph.satIndex);
        break;
    case kMsgBroadcastEphemeris:
        if (!TakeBroadcast(body, f.bodyLength, log, logSize))
            return 0;
        break;
    case kMsgGloEphemeris:
        if (!TakeGlonass(body, f.bodyLength, log, logSize))
            return 0;
        break;
    case kMsgBridgeBaseBlock:
        if (!StandardHeader(f) || f.bodyLength < kBridgeBaseBlockBody)
            return 0;
        TraceOut("#Mes1570\n");
        m_bridge.DecodeBaseBlock(body, kBridgeBaseBlockBody);
        break;
    case kMsgSlotFlags:
        if (!Holds(EphemerisStore::SlotFlagsLength(body, f.bodyLength), f))
            return 0;
        m_store.StoreSlotFlags(body, f.bodyLength);
        break;
    case kMsgSlotRecords:
        if (!Holds(EphemerisStore::SlotRecordsLength(body, f.bodyLength), f))
            return 0;
        m_store.StoreSlotRecords(body, f.bodyLength);
        break;
    case kMsgFrequencyPlan:
        if (!Holds(FrequencyPlanLength(body, f.bodyLength), f))
            return 0;
        DecodeFrequencyPlan(body, f.bodyLength);
        WriteIntakeLine(log, logSize, "Msg#1575\n");
        break;
    case kMsgSatMarks: {
        if (!StandardHeader(f) || !Holds(SatMarksLength(body, f.bodyLength), f))
            return 0;
        uint8_t sats[kMaxMarkPairs];
        uint8_t marks[kMaxMarkPairs];
        const int n = DecodeSatMarks(body, sats, marks);
        if (CSatModel* model = m_engineA.GetSatModel())
            model->SetMarks(n < kMaxMarkPairs ? n : kMaxMarkPairs, sats, marks);
        WriteIntakeLine(log, logSize, "Msg#1574\n");
        break;
    }
    case kMsgSatCorrections:
        if (!Holds(SatCorrectionsLength(body, f.bodyLength), f))
            return 0;
        DecodeSatCorrections(body, f.bodyLength);
        WriteIntakeLine(log, logSize, "Msg#1573\n");
        break;
    case kMsgBaseCoordinates: {
        // The message's own four values are read by no one: the line
        // reports the known base of the settings.
        if (f.bodyLength < kBaseCoordinatesBody)
            return 0;
        const int x = GetSetting(64), y = GetSetting(65), z = GetSetting(66);
        TraceOut("Msg#1572, %10d, %10d, %10d\n", x, y, z);
        WriteIntakeLine(log, logSize, "Msg#1572, %10d, %10d, %10d\n", x, y, z);
        break;
    }
    default:
        break;
    }
    return f.msgId;
}

void CRtkContext::TakeBaseEpoch(const tag_RtkEpoch_V3& record, char* log, int logSize)
{
    const int baseCheckA = GetSetting(kSettingBaseCheckA);
    const int baseCheckB = GetSetting(kSettingBaseCheckB);
    CLogSink& sink = m_engineA.LogSink();
    sink.Open(log, logSize);
    CSatModel* model = m_engineA.GetSatModel();
    const Vec3 previous = model != nullptr ? model->GetBasePosition() : Vec3{};
    m_engineA.SetBasePosition(record, baseCheckA, baseCheckB, previous);
    if (model != nullptr && model->IsFixedAgeOn()) {
        const Vec3 shift{record.basePosM[0] - previous.x, record.basePosM[1] - previous.y,
                         record.basePosM[2] - previous.z};
        SetBaseFromMessage(model->GetBaseOffset(), shift);
    }
    sink.Close();
}

bool CRtkContext::TakeBroadcast(const uint8_t* body, int length, char* log, int logSize)
{
    if (length < BroadcastEphemeris::kShortestBody)
        return false;
    // Bytes the body does not carry are zero, never the previous
    // satellite's rate terms.
    const int copied = std::min(length, BroadcastEphemeris::kOfferedBytes);
    std::memcpy(&m_workEph, body, static_cast<size_t>(copied));
    std::memset(reinterpret_cast<uint8_t*>(&m_workEph) + copied, 0,
                static_cast<size_t>(BroadcastEphemeris::kOfferedBytes - copied));
    const int sat = m_workEph.satIndex;
    if (sat >= kFirstBdsIndex && sat <= kMaxSatIndex) {
        if (m_workEph.iodc > kBdsAccuracyLimit || m_workEph.iode > kBdsAccuracyLimit) {
            TraceOut("prn: %2d, iodc = %d, iode = %d, accuary is not enough!\n", sat, m_workEph.iodc,
                     m_workEph.iode);
            return true;
        }
    }
    if (m_workEph.health == 0) {
        AddEphemeris(reinterpret_cast<const uint8_t*>(&m_workEph));
        WriteIntakeLine(log, logSize, "Eph#071: %3d\r\n", sat);
    }
    return true;
}

bool CRtkContext::TakeGlonass(const uint8_t* body, int length, char* log, int logSize)
{
    if (length < kGloEphemerisBody)
        return false;
    const int number = ReadU16(body);
    if (number < kFirstGloNumber || number > kLastGloNumber || !m_settings.IsSystemEnabled(SatSystemOf(number)))
        return true;
    DecodeGloEphemerisBody(body, m_workGlo.eph);
    const __M723DATA& eph = m_workGlo.eph;
    const double t = eph.ephTime;
    if (EphemerisSlot* slot = m_store.SelectSlot(number, t)) {
        SetGlonassChannel(number, eph.channelPlus7, eph.tb, static_cast<int>(eph.ephTime), eph.deltaTauN);
        BuildGloTable(number, slot);
        m_store.StoreUpdate(number, t, slot);
    }
    WriteIntakeLine(log, logSize, "Ephe#723: %3d\r\n", number);
    return true;
}

}  // namespace kinra
