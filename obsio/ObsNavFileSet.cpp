#include "obsio/ObsNavFileSet.h"

#include "obsio/ReaderFactory.h"
#include "platform/Archive.h"

bool CObsNavFileSet::AddFile(const std::string& path) {
    std::unique_ptr<CFileGNSS> reader = CreateReaderByExtension(path);
    if (!reader) return false;
    std::string name;
    for (bool ok = reader->GetFirstDataFile(&name); ok; ok = reader->GetNextDataFile(&name)) m_names.push_back(name);
    m_readers.push_back(std::move(reader));
    return true;
}

bool CObsNavFileSet::GetFirstName(std::string* name) {
    m_cursor = 0;
    if (m_names.empty()) return false;
    *name = m_names[0];
    return true;
}

bool CObsNavFileSet::GetNextName(std::string* name) {
    if (m_cursor < GetFileCount()) ++m_cursor;
    if (m_cursor >= GetFileCount()) return false;
    *name = m_names[static_cast<size_t>(m_cursor)];
    return true;
}

int CObsNavFileSet::LoadEphemerides(std::vector<tag_ServerEphemeris>* ephemerides,
                                    std::vector<tag_TeshGloEphemeris>* glonass) {
    int total = 0;
    for (const auto& reader : m_readers) total += reader->ReadEphemerides(ephemerides, glonass);
    return total;
}

int CObsNavFileSet::ReadPreciseOrbits(COrbit* orbit) {
    int result = 0;
    for (const auto& reader : m_readers) {
        result = reader->ReadPreciseOrbits(orbit);
        if (result > 0) return result;
    }
    return result;
}

void CObsNavFileSet::Clear() {
    m_readers.clear();
    m_names.clear();
    m_cursor = 0;
}

void CObsNavFileSet::Serialize(platform::Archive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(m_names.size());
        for (const std::string& name : m_names) ar << name;
        return;
    }
    Clear();
    // Each stored name is at least its one-byte length prefix.
    const uint32_t count = ar.ReadCount(1);
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        ar >> name;
        m_names.push_back(name);
        if (std::unique_ptr<CFileGNSS> reader = CreateReaderByExtension(name)) m_readers.push_back(std::move(reader));
    }
}
