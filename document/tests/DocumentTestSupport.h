// A project made of the GEONET static pair: two RINEX files opened as
// observation files, their stations and the vector between them, added
// to a document the way an import adds them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/VestrelDoc.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "obsio/ObsFile.h"
#include "processing/Geodetic.h"
#include "platform/testing/TestData.h"

namespace doctest {

inline std::filesystem::path PairFile(const char* name) {
    return vtest::TestDataFile(std::filesystem::path("static/geonet_0759_3040_2005") / name);
}

// Navigation files a user chose for 0759 under 星历管理, copied into
// folder/chosen: its broadcast file and a day's precise orbits (of another
// day: the files are only opened). Empty when the shared data is missing.
inline std::vector<std::filesystem::path> CopyChosenNavigationFiles(const std::filesystem::path& folder) {
    const std::filesystem::path orbit = vtest::TestDataFile("sp3/arlm_2015_200/test_input_sp3_nav_2015_200.sp3");
    if (!std::filesystem::exists(orbit) || !std::filesystem::exists(PairFile("07590920.05n"))) return {};
    const std::vector<std::filesystem::path> chosen = {folder / "chosen" / "brdc0920.05n", folder / "chosen" / "orbit.sp3"};
    std::filesystem::create_directories(folder / "chosen");
    std::filesystem::copy_file(PairFile("07590920.05n"), chosen[0]);
    std::filesystem::copy_file(orbit, chosen[1]);
    return chosen;
}

inline CObsFile* OpenStatic(const std::filesystem::path& path) {
    auto file = std::make_unique<CObsFile>();
    if (file->OpenFile(path.string(), 2, false) < 0) return nullptr;
    file->ScanEpochs();
    return file.release();
}

// rnx2rtkp's static solution of the pair with 3040 held (the data's README).
inline const XYZ kRtklibBase(-3978241.958, 3382840.234, 3649900.853);
inline const XYZ kRtklibPeer(-3976219.1880, 3382371.6059, 3652511.1427);

// A fixed solution row of the pair's vector: the RTKLIB vector between the
// two points, in the vector's direction, with unit cofactors.
inline void AddRtklibSolution(CVector& v) {
    const XYZ d = v.GetStartMarkerName() == "3040" ? kRtklibPeer - kRtklibBase : kRtklibBase - kRtklibPeer;
    tag_ServerResult row{};
    row.solutionType = 5;
    row.ratioX10 = 80;
    row.rmsM = 0.005;
    row.dXyzM[0] = d.X;
    row.dXyzM[1] = d.Y;
    row.dXyzM[2] = d.Z;
    row.varXyz[0] = row.varXyz[1] = row.varXyz[2] = 1.0;
    v.AddResultRow(row);
}

// The two files, a station for each and the vector; false when the data is missing.
inline bool FillWithPair(CVestrelDoc& doc) {
    doc.CreateEmptyContents();
    // A new project's coordinate system comes from its template.
    doc.GetGeodetic()->ApplyDatum();
    CObsFile* a = OpenStatic(PairFile("07590920.05o"));
    CObsFile* b = OpenStatic(PairFile("30400920.05o"));
    if (!a || !b) {
        delete a;
        delete b;
        return false;
    }
    doc.AddObject(a);
    doc.AddObject(b);
    for (CObsFile* f : {a, b}) {
        auto* station = new CStation;
        station->AttachObsFile(f);
        doc.AddObject(station);
    }
    auto* vector = new CVector;
    if (!vector->Attach(a, b, 1, 1000.0, doc.GetConfig())) {
        delete vector;
        return false;
    }
    doc.AddObject(vector);
    return true;
}

}  // namespace doctest
