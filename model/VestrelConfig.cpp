#include "model/VestrelConfig.h"

#include "platform/Archive.h"

VESTREL_IMPLEMENT_SERIAL(CVestrelConfig, CMyObject, 4, platform::SchemaPolicy::Versionable)

namespace {

constexpr uint32_t kGpsBit = 0x80000000u;
constexpr uint32_t kBdsBit = 0x00800000u;
constexpr uint32_t kGlonassBit = 0x00008000u;
constexpr uint32_t kGalileoBit = 0x00000080u;

// Items that older programs kept in the record; written with these values,
// ignored when read.
constexpr int32_t kLegacyHead = 18;
constexpr int32_t kLegacyInts[4] = {0, 800, 5, 14};
constexpr double kLegacyDoubles[2] = {5.0, 3.0};
constexpr uint32_t kLegacyMask = 0xFFFFFFFFu;

void IoTime(platform::Archive& ar, std::time_t& t) {
    if (ar.IsStoring()) {
        ar << static_cast<int64_t>(t);
    } else {
        int64_t v = 0;
        ar >> v;
        t = static_cast<std::time_t>(v);
    }
}

template <class T>
void Io(platform::Archive& ar, T& v) {
    if (ar.IsStoring())
        ar << v;
    else
        ar >> v;
}

// A value written as it stands and dropped on load.
template <class T>
void IoIgnored(platform::Archive& ar, T written) {
    if (ar.IsStoring()) {
        ar << written;
    } else {
        T dropped{};
        ar >> dropped;
    }
}

}  // namespace

CVestrelConfig::CVestrelConfig() {
    SetName("工程项目");
}

int CVestrelConfig::IsDrawn(MapDrawFlags classBit) const {
    if ((m_drawFlags & classBit) == 0) return 0;
    return (m_drawFlags & (kDrawAllObjects | kDrawSelectedOnly)) ? 1 : 0;
}

std::string CVestrelConfig::GetCreatedText() const {
    std::tm local{};
    const std::time_t t = m_createdTime;
    if (!localtime_r(&t, &local)) return std::string();
    char text[64];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, n);
}

void CVestrelConfig::ResetInfo() {
    m_projectName.clear();
    m_projectFolder.clear();
    m_createdTime = std::time(nullptr);
    m_savedTime = m_createdTime;
}

void CVestrelConfig::Touch() {
    m_adjustedTime = std::time(nullptr);
}

uint32_t CVestrelConfig::SystemBit(int system) {
    switch (system) {
        case 1: return kGpsBit;
        case 2:
        case 7: return kBdsBit;
        case 3: return kGlonassBit;
        case 4: return kGalileoBit;
        default: return 0;
    }
}

int CVestrelConfig::IsSystemShown(int system) const {
    const uint32_t bit = SystemBit(system);
    return (bit && (m_shownSystems & bit)) ? 1 : 2;
}

void CVestrelConfig::SetSystemShown(int system, int on) {
    const uint32_t bit = SystemBit(system);
    if (on == 1)
        m_shownSystems |= bit;
    else
        m_shownSystems &= ~bit;
}

void CVestrelConfig::Serialize(platform::Archive& ar) {
    // A stored project carries its save time; a loaded one the time in the file.
    m_savedTime = std::time(nullptr);
    const int schema = ar.IsStoring() ? StaticRuntimeClass().Schema() : ar.GetObjectSchema();
    if (schema < 1 || schema > 4) return;

    if (schema == 4) IoIgnored(ar, kLegacyHead);
    if (schema >= 3) {
        for (const int32_t v : kLegacyInts) IoIgnored(ar, v);
        for (const double v : kLegacyDoubles) IoIgnored(ar, v);
    }
    if (schema >= 2) {
        Io(ar, m_syncLoops);
        Io(ar, m_asyncLoops);
        Io(ar, m_repeatedBaselines);
        Io(ar, m_reportFormat);
        Io(ar, m_loopNodes);
    }
    Io(ar, m_minPpm);
    Io(ar, m_minMisclosure);
    Io(ar, m_drawFlags);
    IoIgnored(ar, kLegacyMask);
    Io(ar, m_ellipseScale);
    Io(ar, m_printMode);
    Io(ar, m_printScale);
    IoIgnored(ar, std::string());
    Io(ar, m_projectName);
    Io(ar, m_templateName);
    IoTime(ar, m_createdTime);
    IoTime(ar, m_adjustedTime);
    IoTime(ar, m_savedTime);
    Io(ar, m_projectFolder);
    IoIgnored(ar, std::string());
    IoIgnored(ar, std::string());
}
