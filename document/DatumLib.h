// The program-wide datum library: the coordinate systems the user keeps, in
// the text file "VestrelDatum.ini". Records are held by value and found by
// name; the file is written at once on every change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/TorvinDatum.h"
#include "document/LibraryFiles.h"

inline constexpr const char* kDatumLibFileName = "VestrelDatum.ini";

class CDatumLib {
public:
    // Reads the library (the user's copy first, else the installed one).
    explicit CDatumLib(LibraryFolders folders);
    // Saves a change that could not be saved before.
    ~CDatumLib();

    CDatumLib(const CDatumLib&) = delete;
    CDatumLib& operator=(const CDatumLib&) = delete;

    // Appends the records of the file; a missing file is reported and leaves
    // the list as it was. The current record is forgotten.
    void Load();
    // Writes every record to the user's file; false (the change kept as not
    // saved) when it could not be written.
    bool Save();
    // After another program wrote the file.
    void Reload();
    void RemoveAll();

    // Appends a copy, returns its index; the file is not written.
    int Add(const TORVIN_DATUM& datum);
    void AddAndSave(const TORVIN_DATUM& datum);
    // Overwrites the record of the same name and saves; false when absent.
    bool Update(const TORVIN_DATUM& datum);

    // The first record of that name, byte for byte.
    bool FindIndex(std::string_view name, int& index) const;
    // The stored record named like the query; out is untouched when absent.
    bool GetDatum(const TORVIN_DATUM& query, TORVIN_DATUM& out) const;
    bool GetFirst(TORVIN_DATUM& out);
    bool GetNext(TORVIN_DATUM& out);
    int GetCount() const { return static_cast<int>(m_records.size()); }

    // Remembers the query's name as the user's coordinate system (setting
    // "NameOfDatum") and makes that record current; false when absent.
    bool SetCurrent(const TORVIN_DATUM& query);
    bool GetCurrent(TORVIN_DATUM& out) const;

    bool IsModified() const { return m_modified != 0; }

    // 1 "[DATUM]", 2 "[DATUM2]", 3 "[DATUM3]" anywhere in the line, else 0.
    static int GetRecordKind(std::string_view line);

private:
    std::vector<TORVIN_DATUM> m_records;
    LibraryFolders m_folders;
    int32_t m_current = -1;
    int32_t m_cursor = 0;
    int32_t m_modified = 0;
    bool m_keepAside = false;  // the user's file was read only in part
};

// Reads the value lines of one record of the given kind, starting at
// lines[next]; next moves past them. Fields the kind lacks, and number
// lines without a number, keep their values. False when the lines end
// inside the record.
bool ReadDatumRecord(TORVIN_DATUM& datum, const std::vector<std::string>& lines, size_t& next, int kind);
// Appends the record as "[DATUM3]" and its 42 value lines, CR LF ended.
void WriteDatumRecord(const TORVIN_DATUM& datum, std::string& out);
