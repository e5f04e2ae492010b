// The shared 1.2 m pair's navigation file, given at the import's question
// for both receivers as a surveyor would.
#pragma once

#include "document/tests/ScenarioFixture.h"
#include "processing/tests/QuietRouteSolve.h"

namespace doctest {

class PairNavigation : public RecordingListener {
public:
    bool EditEphemerisFiles(CVestrelDoc&, CObsFile& file, bool& applyToAll) override {
        file.AddNavigationFile((ptest::PairDir() / "base.nav").string());
        applyToAll = true;
        return true;
    }
};

}  // namespace doctest
