// The navigation files a user attached to one observation file (broadcast
// navigation, raw, single-difference, RTCM 3 and SP3 files). While it holds
// a file, the observation file takes its ephemerides and precise orbits
// from here instead of from its own reader.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Basaltdll.h"
#include "obsio/FileGNSS.h"

namespace platform {
class Archive;
}
class COrbit;

class CObsNavFileSet {
public:
    CObsNavFileSet() = default;
    CObsNavFileSet(const CObsNavFileSet&) = delete;
    CObsNavFileSet& operator=(const CObsNavFileSet&) = delete;

    // False when no reader is made for the path (nor for a file that is
    // missing, a folder, pipe or device, or has nothing to read): the path
    // is only kept among the refused; else the reader and every file of its
    // data set are appended.
    bool AddFile(const std::string& path);
    bool GetFirstName(std::string* name);
    bool GetNextName(std::string* name);
    int GetFileCount() const { return static_cast<int>(m_names.size()); }
    const std::vector<std::string>& GetNames() const { return m_names; }
    int GetReaderCount() const { return static_cast<int>(m_readers.size()); }

    // The sum of what every reader reads into the two arrays.
    int LoadEphemerides(std::vector<tag_ServerEphemeris>* ephemerides, std::vector<tag_TeshGloEphemeris>* glonass);
    // The paths AddFile refused since the last Clear, and the stored names
    // a load made no reader for.
    const std::vector<std::string>& GetRefusedFiles() const { return m_refused; }
    // The files the last LoadEphemerides read no broadcast record from
    // (SP3 files, which hold none, aside).
    const std::vector<std::string>& GetUnreadFiles() const { return m_unread; }
    // The first reader result above 0, else the last reader's (0 without one).
    // The readers read as a worker's epoch walk does; the set stays as it is.
    int ReadPreciseOrbits(COrbit* orbit) const;
    void Clear();

    // The name list as an MFC string array; a load makes one reader per
    // name, and keeps names that give none among the refused.
    void Serialize(platform::Archive& ar);

private:
    int m_cursor = 0;
    std::vector<std::string> m_names;
    std::vector<std::unique_ptr<CFileGNSS>> m_readers;
    std::vector<std::string> m_refused;
    std::vector<std::string> m_unread;
};

// Why a navigation file gave no record: what keeps it from being read as a
// file, else that it is empty or holds nothing readable as ephemerides.
std::string NavFileProblem(const std::string& path);
