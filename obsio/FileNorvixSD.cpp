#include "obsio/FileNorvixSD.h"

#include <cstring>

#include "obsio/EphemerisDecoders.h"
#include "obsio/FileNorvix.h"
#include "platform/RegularFile.h"

CFileNorvixSD::CFileNorvixSD(std::string path)
    : CFileGNSS(std::move(path)), m_last919(new __M919MesTotal{}), m_last918(new __M918MesTotal{}) {
    InitGloEphemerisRecord(m_lastGlo);
    CFileGNSS::BuildFileList(GetFileName(), &m_dataSetFiles);
}

CFileNorvixSD::~CFileNorvixSD() { CloseWalk(); }

int CFileNorvixSD::ReadHeaderInfo(int* headerCode, int* firstDay, int* firstSecond, int* lastSecond,
                                  int* epochCount, double* antennaHeightM, double* geoidUndulationM, BLH* position,
                                  int* brand, std::string* receiverId, std::string* antennaType,
                                  std::string* markerName, CollectPointLog* points) {
    CFileNorvix raw(GetFileName());
    return raw.ReadHeaderInfo(headerCode, firstDay, firstSecond, lastSecond, epochCount, antennaHeightM,
                              geoidUndulationM, position, brand, receiverId, antennaType, markerName, points);
}

int CFileNorvixSD::ReadEphemerides(std::vector<tag_ServerEphemeris>* ephemerides,
                                   std::vector<tag_TeshGloEphemeris>* glonass) {
    CFileNorvix raw(GetFileName());
    return raw.ReadEphemerides(ephemerides, glonass);
}

bool CFileNorvixSD::OpenWalk() {
    CloseWalk();
    m_file = platform::OpenRegularFile(GetFileName());
    if (!m_file) return false;
    m_source = std::make_unique<FileByteSource>(m_file);
    m_frames = std::make_unique<CRawFrameReader>(*m_source, RawResyncPoint::AfterHeader);
    return true;
}

void CFileNorvixSD::CloseWalk() {
    m_frames.reset();
    m_source.reset();
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

bool CFileNorvixSD::NextRoverEpoch() {
    if (!m_frames) return false;
    while (const std::optional<RawFrame> f = m_frames->Next()) {
        if (f->messageId != kMsgRoverEpoch) continue;
        __M919MesTotal& msg = *m_last919;
        std::memset(&msg, 0, sizeof msg);
        if (!Decode919(f->Body(), msg)) continue;  // a message that fails its checks is passed over
        msg.week = f->gpsWeek;
        msg.seconds = f->SecondsOfWeek();
        return true;
    }
    CloseWalk();
    return false;
}

bool CFileNorvixSD::ReadFirstEpoch(int, CEpoch* epoch) {
    if (!OpenWalk()) return false;
    return ReadNextEpoch(epoch);
}

bool CFileNorvixSD::ReadNextEpoch(CEpoch* epoch) {
    while (NextRoverEpoch()) {
        epoch->Clear();
        if (Convert919ToEpoch(*m_last919, epoch->Record())) return true;
    }
    return false;
}

bool CFileNorvixSD::ReadFirstRecord(__M919MesTotal* record) {
    if (!OpenWalk()) return false;
    return ReadNextRecord(record);
}

bool CFileNorvixSD::ReadNextRecord(__M919MesTotal* record) {
    if (!NextRoverEpoch()) return false;
    *record = *m_last919;
    record->version = 0;
    return true;
}

int CFileNorvixSD::ReadNextMessage() {
    if (!m_frames && !OpenWalk()) return -1;
    while (const std::optional<RawFrame> f = m_frames->Next()) {
        const std::span<const uint8_t> body = f->Body();
        switch (f->messageId) {
        case kMsgGpsSubframes:
            std::memset(&m_lastEphemeris, 0, sizeof m_lastEphemeris);
            if (!DecodeGpsSubframes(body, m_lastEphemeris)) continue;
            m_lastEphemeris.week = static_cast<uint16_t>(ExtendGpsWeek(m_lastEphemeris.week, f->gpsWeek));
            return kMsgDecodedEphemeris;
        case kMsgDecodedEphemeris:
            std::memset(&m_lastEphemeris, 0, sizeof m_lastEphemeris);
            if (!DecodeEphemeris71(body, m_lastEphemeris)) continue;
            m_lastEphemeris.week = static_cast<uint16_t>(ExtendGpsWeek(m_lastEphemeris.week, f->gpsWeek));
            return kMsgDecodedEphemeris;
        case kMsgGalileoEphemeris:
            std::memset(&m_lastEphemeris, 0, sizeof m_lastEphemeris);
            if (!DecodeGalileoEphemeris(body, m_lastEphemeris)) continue;
            return kMsgDecodedEphemeris;
        case kMsgGlonassEphemeris: {
            ResetGloEphemerisForMessage(m_lastGlo);
            m_lastGlo.week = f->gpsWeek;
            m_lastGlo.refTime = f->SecondsOfWeek();
            __M723DATA msg{};
            if (!DecodeGlonassEphemeris(body, msg, nullptr)) continue;
            M723ToGloEphemeris(msg, m_lastGlo);  // the message's own week and time replace the header's
            return kMsgGlonassEphemeris;
        }
        case kMsgBaseEpoch:
            std::memset(m_last918.get(), 0, sizeof *m_last918);
            m_last918->version = f->versionWord;
            m_last918->milliseconds = f->milliseconds;
            m_last918->week = f->gpsWeek;
            if (!Decode918(body, *m_last918)) continue;
            return kMsgBaseEpoch;
        case kMsgRoverEpoch:
            std::memset(m_last919.get(), 0, sizeof *m_last919);
            m_last919->version = f->versionWord;
            if (!Decode919(body, *m_last919)) continue;
            m_last919->week = f->gpsWeek;
            m_last919->seconds = f->SecondsOfWeek();
            return kMsgRoverEpoch;
        default: return 0;
        }
    }
    CloseWalk();
    return -1;
}
