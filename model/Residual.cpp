#include "model/Residual.h"

#include "model/ArchiveFields.h"
#include "platform/Archive.h"

VESTREL_IMPLEMENT_SERIAL(CResidual, platform::Serializable, 1, platform::SchemaPolicy::Versionable)

using modelarchive::ReadWords;
using modelarchive::WriteWords;

void CResidual::Add(uint16_t key, int16_t valueMm) {
    m_keys.push_back(key);
    m_values.push_back(valueMm);
}

bool CResidual::HasKey(uint16_t key) const {
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i] == key && m_values[i] != kNoResidual) return true;
    return false;
}

void CResidual::Serialize(platform::Archive& ar) {
    if (ar.IsStoring()) {
        ar << int32_t(0) << int32_t(0) << m_timeMs;
        WriteWords(ar, m_keys);
        WriteWords(ar, m_values);
        return;
    }
    if (ar.GetObjectSchema() == 1) {
        int32_t dropped = 0;
        ar >> dropped >> dropped >> m_timeMs;
    }
    std::vector<uint16_t> keys = ReadWords<uint16_t>(ar);
    std::vector<int16_t> values = ReadWords<int16_t>(ar);
    // Every lookup pairs a key with the value at its position.
    if (keys.size() != values.size())
        throw platform::ArchiveError(platform::ArchiveError::Cause::BadLength,
                                     "archive offset " + std::to_string(ar.Position()) + ": residual record with " +
                                         std::to_string(keys.size()) + " keys but " + std::to_string(values.size()) +
                                         " values");
    m_keys = std::move(keys);
    m_values = std::move(values);
}
