// The map settings sheet's values: the display options page and the print
// page, taken from the project's draw flags and print settings and turned
// back into them on OK.
#pragma once

#include "model/MapRecords.h"

namespace views {

struct MapOptionPage {
    int scaleBar = 0;
    int ellipses = 0;
    int graticule = 0;
    int heightErrors = 0;
    int showMode = 0;  // 0 all, 1 selected, 2 current
    int arrows = 1;
    int vectors = 0;
    int baselines = 0;
    int fromBase = 0;
    int stations = 0;
    bool notConnected = false;  // the note "注释: 网图未连通!"
    // "全选" and "全否": every check box on or off.
    void SetAll(int on);
};

MapOptionPage OptionsFromFlags(MapDrawFlags flags);
MapDrawFlags FlagsFromOptions(const MapOptionPage& page);

}  // namespace views
