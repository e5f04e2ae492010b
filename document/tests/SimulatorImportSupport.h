// What a headless import of the simulator's kinematic set needs: a progress
// dialog that shows nothing and a listener that answers the ephemeris
// question with the simulator's navigation files, whose names the import
// does not find by itself.
#pragma once

#include <string>
#include <vector>

#include "document/DocumentListener.h"
#include "obsio/ObsFile.h"

namespace doctest {

struct SilentProgress : DocumentProgress {
    void SetText(const std::string&) override {}
    void SetRange(int, int, bool) override {}
    void SetPos(int, bool) override {}
    bool IsVisible() const override { return true; }
    void Close() override {}
};

struct NavigationAnswer : DocumentListener {
    std::vector<std::string> nav;
    void OnDocumentUpdate(CVestrelDoc&, int, CMyObject*) override {}
    void OnActiveProject(CVestrelDoc&) override {}
    void OnCurrentObjectCleared(CVestrelDoc&) override {}
    bool ConfirmStationName(const std::string&, std::string&) override { return true; }
    bool EditEphemerisFiles(CVestrelDoc&, CObsFile& file, bool& applyToAll) override {
        for (const std::string& n : nav) file.AddNavigationFile(n);
        applyToAll = true;
        return true;
    }
};

}  // namespace doctest
