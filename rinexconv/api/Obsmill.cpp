#include "Obsmill.h"

#include <new>

#include "api/ConvertSettings.h"
#include "api/GlobalParam.h"
#include "api/RawConverter.h"
#include "rtcm/RtcmConverter.h"
#include "obs/RinexText.h"

using obsmill::CGlobalParam;
using obsmill::GlobalParam;

namespace {
constexpr int kKindRaw = 1;
constexpr int kKindRtcm = 2;
}  // namespace

CObsmill::CObsmill() : m_pSettings(new (std::nothrow) obsmill::ConvertSettings()) {}

CObsmill::~CObsmill() { delete m_pSettings; }

void CObsmill::SetRawVrxFilePath(const std::string& path) {
    if (m_pSettings) m_pSettings->inputPath = path;
}

void CObsmill::SetRinexOutPath(const std::string& folder) {
    if (!m_pSettings) return;
    m_pSettings->outputFolder = folder;
    if (!folder.empty() && folder.back() != '/') m_pSettings->outputFolder += '/';
    m_pSettings->outputFolderSet = true;
}

void CObsmill::SetRinexVersion(int code) {
    if (m_pSettings && static_cast<unsigned>(code) <= 3u) m_pSettings->versionCode = code;
}

void CObsmill::SetSoftwareName(const std::string& text) {
    if (m_pSettings) GlobalParam().programName = CGlobalParam::CutText(text);
}
void CObsmill::SetCompanyName(const std::string& text) {
    if (m_pSettings) GlobalParam().agency = CGlobalParam::CutText(text);
}
void CObsmill::SetRecRec(const std::string& text) {
    if (m_pSettings) GlobalParam().receiverNumber = CGlobalParam::CutText(text);
}
void CObsmill::SetRecType(const std::string& text) {
    if (m_pSettings) GlobalParam().receiverType = CGlobalParam::CutText(text);
}
void CObsmill::SetRecVers(const std::string& text) {
    if (m_pSettings) GlobalParam().receiverVersion = CGlobalParam::CutText(text);
}

bool CObsmill::SetApproxPosXyz(double x, double y, double z) {
    if (!m_pSettings) return false;
    const double xyz[3] = {x, y, z};
    if (!CGlobalParam::FitsHeaderFields(xyz)) return false;
    CGlobalParam& p = GlobalParam();
    for (int i = 0; i < 3; ++i) p.approxXyzM[i] = xyz[i];
    return true;
}

bool CObsmill::SetAntDelteHEN(double h, double e, double n) {
    if (!m_pSettings) return false;
    const double hen[3] = {h, e, n};
    if (!CGlobalParam::FitsHeaderFields(hen)) return false;
    CGlobalParam& p = GlobalParam();
    for (int i = 0; i < 3; ++i) p.antennaHenM[i] = hen[i];
    return true;
}

void CObsmill::SetOutPutL2C(bool on) {
    if (m_pSettings) m_pSettings->outputL2c = on;
}
void CObsmill::SetOutPutGPS(bool on) {
    if (m_pSettings) GlobalParam().outputGps = on;
}
void CObsmill::SetOutPutGLO(bool on) {
    if (m_pSettings) GlobalParam().outputGlonass = on;
}
void CObsmill::SetOutPutBDS(bool on) {
    if (m_pSettings) GlobalParam().outputBds = on;
}
void CObsmill::SetOutPutGAL(bool on) {
    if (m_pSettings) GlobalParam().outputGalileo = on;
}
void CObsmill::SetOutPutObsType(uint32_t mask) {
    if (m_pSettings) GlobalParam().obsTypeMask = mask;
}
void CObsmill::SetOutPutObsSingleP(bool on) {
    if (m_pSettings) GlobalParam().writePseudorange = on;
}
void CObsmill::SetOutPutObsSingleL(bool on) {
    if (m_pSettings) GlobalParam().writePhase = on;
}
void CObsmill::SetOutPutObsSingleS(bool on) {
    if (m_pSettings) GlobalParam().writeStrength = on;
}
void CObsmill::SetOutPutObsSingleD(bool on) {
    if (m_pSettings) GlobalParam().writeDoppler = on;
}

void CObsmill::SetOutPutSampleRate(int seconds) {
    if (m_pSettings && CGlobalParam::IsAllowedSampleRate(seconds)) GlobalParam().sampleRateS = seconds;
}

void CObsmill::SetGPSWeek(int week) {
    if (!m_pSettings) return;
    m_pSettings->gpsWeekOverride = true;
    m_pSettings->gpsWeek = week;
    m_pSettings->gpsDayOfWeek = -1;
}

void CObsmill::SetGPSDay(int gpsDay) {
    if (!m_pSettings) return;
    m_pSettings->gpsWeekOverride = true;
    m_pSettings->gpsWeek = gpsDay / 7;
    m_pSettings->gpsDayOfWeek = gpsDay % 7;
}

bool CObsmill::BeginConvert(ObsmillProgress progress, int kind) {
    if (!m_pSettings) return false;
    GlobalParam();   // created at the latest when a conversion starts
    // RINEX numbers must not take the program's decimal comma.
    obsmill::CCLocaleScope cLocale;
    if (kind == kKindRaw) return obsmill::ConvertRawFile(*m_pSettings, progress);
    if (kind == kKindRtcm) return obsmill::ConvertRtcmFile(*m_pSettings, progress);
    return false;
}

std::string CObsmill::GetWriteError() const { return m_pSettings ? m_pSettings->writeError : std::string(); }

std::vector<std::string> CObsmill::GetOutputFiles() const {
    return m_pSettings ? m_pSettings->writtenFiles : std::vector<std::string>();
}

int CObsmill::GetOutOfOrderEpochs() const { return m_pSettings ? m_pSettings->outOfOrderEpochs : 0; }

int CObsmill::GetMsm4Epochs() const { return m_pSettings ? m_pSettings->msm4Epochs : 0; }

bool CObsmill::IsWeekFromWholeWeek() const { return m_pSettings && m_pSettings->weekFromWholeWeek; }

int CObsmill::GetUndatedEpochs() const { return m_pSettings ? m_pSettings->undatedEpochs : 0; }

int CObsmill::GetRtcmFrames() const { return m_pSettings ? m_pSettings->rtcmFrames : 0; }

int CObsmill::GetFirstEpochGpsDay() const { return m_pSettings ? m_pSettings->firstEpochGpsDay : -1; }

int CObsmill::GetStreamOwnWeek() const { return m_pSettings ? m_pSettings->streamOwnWeek : 0; }

double CObsmill::GetOwnDaysFromData() const { return m_pSettings ? m_pSettings->ownDaysFromData : -1.0; }

int CObsmill::GetMsmEpochs() const { return m_pSettings ? m_pSettings->msmEpochs : 0; }
