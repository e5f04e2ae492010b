// The program-wide antenna library: the models of "PelAnt.ini" (the user's
// own list) merged with those of the IGS file "ANTEX.atx". Models are found
// by name; additions and removals reach the file when the library closes,
// updates at once.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "document/Antenna.h"
#include "document/LibraryFiles.h"

inline constexpr const char* kAntennaLibFileName = "PelAnt.ini";
inline constexpr const char* kAntexFileName = "ANTEX.atx";

// How an antenna height was measured (the measuring-kind list).
enum AntennaHeightKind : int {
    kHeightToPhaseCentre = 0,   // "相位中心"
    kHeightToAntennaBottom = 1, // "天线底部", vertical
    kSlantToMeasuringMark = 2,  // "测量标志"
};

class CAntennaLib {
public:
    explicit CAntennaLib(LibraryFolders folders);
    // Saves additions and removals not saved yet.
    ~CAntennaLib();

    CAntennaLib(const CAntennaLib&) = delete;
    CAntennaLib& operator=(const CAntennaLib&) = delete;

    // "PelAnt.ini", then the ANTEX models whose names are new. Neither file
    // needs to exist.
    void Load();
    // Writes name and geometry of every model to the user's "PelAnt.ini";
    // false (the change kept as not saved) when it could not be written.
    bool Save();

    bool FindIndex(std::string_view name, int& index) const;
    bool Exists(std::string_view name) const;
    // out is untouched when the name is absent.
    bool GetAntenna(std::string_view name, CAntenna& out) const;
    bool GetFirst(CAntenna& out);
    bool GetNext(CAntenna& out);
    int GetCount() const { return static_cast<int>(m_antennas.size()); }

    // False, changing nothing, when the name exists.
    bool Add(const CAntenna& antenna);
    bool Remove(std::string_view name);
    bool UpdateAndSave(const CAntenna& antenna);
    // The stored model when the name exists (true); else the caller's record
    // enters the library under that name (false).
    bool GetOrAdd(std::string_view name, CAntenna& antenna);

    // The height of the phase centre from a measured height m of the kind.
    double AntennaHeight(std::string_view name, int kind, double m) const;

    bool IsModified() const { return m_modified != 0; }

private:
    void LoadOwnList();
    void MergeAntex();

    LibraryFolders m_folders;
    std::vector<CAntenna> m_antennas;
    int32_t m_modified = 0;
    int32_t m_cursor = 0;
    bool m_keepAside = false;  // the user's file was read only in part
};
