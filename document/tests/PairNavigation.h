// The shared 1.2 m pair as the document's tests use it: its navigation
// file, given at the import's question for both receivers as a surveyor
// would, and its base file thinned to a reference station's coarser rate.
#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "document/tests/ScenarioFixture.h"
#include "processing/tests/QuietRouteSolve.h"

namespace doctest {

// The pair's base file with one epoch every `every` seconds (the header as
// it stands). The pair's epochs lie on whole seconds from 08:20:00.
inline void WriteThinnedPairBase(const std::filesystem::path& to, int every) {
    std::ifstream in(ptest::PairDir() / "base.obs");
    std::ofstream out(to);
    std::string line;
    bool header = true;
    bool keep = true;
    while (std::getline(in, line)) {
        if (header) {
            header = line.find("END OF HEADER") == std::string::npos;
        } else if (!line.empty() && line[0] == '>') {
            // "> 2024 06 24 08 20  0.0000000  0 57": the minute, then the second.
            const int second =
                std::stoi(line.substr(16, 2)) * 60 + static_cast<int>(std::lround(std::stod(line.substr(18, 11))));
            keep = second % every == 0;
        }
        if (keep) out << line << '\n';
    }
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
