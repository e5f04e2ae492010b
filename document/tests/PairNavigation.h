// The shared 1.2 m pair as the document's tests use it: its navigation
// file, given at the import's question for both receivers as a surveyor
// would, and its base file thinned to a reference station's coarser rate.
#pragma once

#include <filesystem>

#include "document/tests/ScenarioFixture.h"
#include "processing/tests/PairEpochs.h"
#include "processing/tests/QuietRouteSolve.h"

namespace doctest {

// The pair's base file with one epoch every `every` seconds (the header as
// it stands).
inline void WriteThinnedPairBase(const std::filesystem::path& to, int every) {
    ptest::WritePairEpochs(to, "base.obs", [every](int second) { return second % every == 0; });
}

class PairNavigation : public RecordingListener {
public:
    bool EditEphemerisFiles(CVestrelDoc&, CObsFile& file, bool& applyToAll) override {
        file.AddNavigationFile((ptest::PairDir() / "base.nav").string());
        applyToAll = true;
        return true;
    }
};

}  // namespace doctest
