// A project made of the GEONET static pair: two RINEX files opened as
// observation files, their stations and the vector between them, added
// to a document the way an import adds them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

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

inline CObsFile* OpenStatic(const std::filesystem::path& path) {
    auto file = std::make_unique<CObsFile>();
    if (file->OpenFile(path.string(), 2, false) < 0) return nullptr;
    file->ScanEpochs();
    return file.release();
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
