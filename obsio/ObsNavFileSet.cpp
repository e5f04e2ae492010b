#include "obsio/ObsNavFileSet.h"

#include "obsio/ReaderFactory.h"
#include "platform/Archive.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"

namespace {

// An SP3 file carries precise orbits, never a broadcast record.
bool IsPreciseOrbitFile(const std::string& path) {
    return platform::EqualsNoCase(std::filesystem::path(path).extension().string(), ".SP3");
}

// The reader of a navigation file; none for what is no regular file (a
// pipe's open would wait for ever), a name that gives no reader, or a
// reader with nothing to read (a RINEX observation file named as the
// navigation files are).
std::unique_ptr<CFileGNSS> NavigationReader(const std::string& path) {
    if (!platform::RegularFileProblem(path).empty()) return nullptr;
    std::unique_ptr<CFileGNSS> reader = CreateReaderByExtension(path);
    std::string first;
    if (!reader || !reader->GetFirstDataFile(&first)) return nullptr;
    return reader;
}

}  // namespace

bool CObsNavFileSet::AddFile(const std::string& path) {
    std::unique_ptr<CFileGNSS> reader = NavigationReader(path);
    if (!reader) {
        m_refused.push_back(path);
        return false;
    }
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
    m_unread.clear();
    for (const auto& reader : m_readers) {
        const int read = reader->ReadEphemerides(ephemerides, glonass);
        if (read == 0 && !IsPreciseOrbitFile(reader->GetFileName())) m_unread.push_back(reader->GetFileName());
        total += read;
    }
    return total;
}

int CObsNavFileSet::ReadPreciseOrbits(COrbit* orbit) const {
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
    m_refused.clear();
    m_unread.clear();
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
        if (std::unique_ptr<CFileGNSS> reader = NavigationReader(name))
            m_readers.push_back(std::move(reader));
        else
            m_refused.push_back(name);
    }
}

std::string NavFileProblem(const std::string& path) {
    if (std::string why = platform::RegularFileProblem(path); !why.empty()) return why;
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) == 0 && !ec) return "文件为空";
    return "不是可读的星历文件, 没有读出星历记录";
}
