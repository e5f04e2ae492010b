#include "controls/ArvelRegKey.h"

CArvelRegKey::~CArvelRegKey() { Close(); }

int CArvelRegKey::Open(platform::Settings& store, const std::string& subKey) {
    // A key exists for its readers as soon as it is named; the store keeps
    // it on disk with its first value.
    m_keyPath = subKey;
    m_store = &store;
    return kRegSuccess;
}

int CArvelRegKey::Read(const std::string& valueName, std::string& text) const {
    text.clear();
    if (!m_store) return kRegInvalidHandle;
    const auto value = m_store->ReadString(m_keyPath, valueName);
    if (!value) return kRegFileNotFound;
    if (value->size() + 1 > kReadBufferBytes) return kRegMoreData;
    text = *value;
    return kRegSuccess;
}

int CArvelRegKey::ReadDword(const std::string& valueName, int& value) const {
    value = 0;
    if (!m_store) return kRegInvalidHandle;
    const auto stored = m_store->ReadInt(m_keyPath, valueName);
    if (!stored) return kRegFileNotFound;
    value = *stored;
    return kRegSuccess;
}

void CArvelRegKey::Write(const std::string& valueName, const std::string& text) {
    if (m_store) m_store->WriteString(m_keyPath, valueName, text);
}

int CArvelRegKey::WriteDword(const std::string& valueName, int value) {
    if (!m_store) return kRegInvalidHandle;
    return m_store->WriteInt(m_keyPath, valueName, value) ? kRegSuccess : kRegAccessDenied;
}

void CArvelRegKey::Close() { m_store = nullptr; }
