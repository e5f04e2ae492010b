// The datum-manager component without windows. It shows one coordinate
// system (the whole record: ellipsoid, projection, zone, sign flags,
// hemisphere, local grid and seven parameters) and, by its mode, either
// manages the program's datum library (list, add, change, delete; each
// change saved to the library file at once) or converts a list of WGS-84
// points into that system's grid, read from and written to "*.TXT" files.
// The dialogs that host it only hand it a record and read it back.
#pragma once

#include <string>
#include <vector>

#include "core/TorvinDatum.h"

class CDatumLib;

enum class DatumManagerMode { Manage, Convert };

// One point of the conversion list: WGS-84 latitude, longitude and
// ellipsoidal height as typed, and the grid point of the shown system.
struct ConvertRow {
    std::string name, latitude, longitude, height;
    bool converted = false;
    double northing = 0.0, easting = 0.0, gridHeight = 0.0;  // m
    std::string error;  // why the row was not converted
};

// The first fault of a record a user typed, as the message shown; empty
// when the record can be used.
std::string CheckDatum(const TORVIN_DATUM& datum);

class CDatumManagerModel {
public:
    // The library is needed in manage mode only.
    CDatumManagerModel(DatumManagerMode mode, CDatumLib* library);

    DatumManagerMode Mode() const { return m_mode; }

    // The shown system, whole.
    void SetDatum(const TORVIN_DATUM& datum) { m_datum = datum; }
    const TORVIN_DATUM& Datum() const { return m_datum; }
    TORVIN_DATUM& EditDatum() { return m_datum; }

    // ---- manage mode ----
    // Lists the library and selects the shown system's name there.
    void Initialise();
    const std::vector<std::string>& Names() const { return m_names; }
    int Selected() const { return m_selected; }
    // Shows the library's record at the index.
    void Select(int index);
    // Each returns the message to show, empty when done.
    std::string AddDatum();      // the shown record as a new system
    std::string ChangeDatum();   // the shown record over the library's system of its name
    std::string DeleteDatum();   // the selected system
    // Before the record is taken: a shown system the library holds keeps
    // the user's changes to it.
    std::string EndEditing();

    // ---- convert mode ----
    const std::vector<ConvertRow>& Rows() const { return m_rows; }
    // Before the row at `at` (appended past the end).
    void InsertRow(int at, ConvertRow row);
    void DeleteRow(int at);
    // Converts every row into the shown system's grid. The current
    // coordinate system is kept.
    void Convert();
    // Empty when done, else the message to show (the list unchanged when
    // a file cannot be read).
    std::string OpenFile(const std::string& path);
    std::string SaveFile(const std::string& path) const;

private:
    void ListNames(const std::string& select);

    DatumManagerMode m_mode;
    CDatumLib* m_library;
    TORVIN_DATUM m_datum;
    std::vector<std::string> m_names;
    int m_selected = -1;
    std::vector<ConvertRow> m_rows;
};
