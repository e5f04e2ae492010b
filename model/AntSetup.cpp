#include "model/AntSetup.h"

#include "platform/Archive.h"

VESTREL_IMPLEMENT_SERIAL(AntSetup, CMyObject, 1, platform::SchemaPolicy::Versionable)

// The record keeps room for later fields: one byte between the time and the
// height, three words after it; written 0 and skipped on reading.
void AntSetup::Serialize(platform::Archive& ar) {
    uint8_t reservedByte = 0;
    int32_t reservedWords[3] = {};
    if (ar.IsStoring()) {
        ar << m_week << m_second << reservedByte << m_height;
        for (int32_t w : reservedWords) ar << w;
        return;
    }
    if (ar.GetObjectSchema() < 1) return;
    ar >> m_week >> m_second >> reservedByte >> m_height;
    for (int32_t& w : reservedWords) ar >> w;
}
