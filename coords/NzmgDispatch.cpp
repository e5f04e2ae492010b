#include "coords/NzmgDispatch.h"

#include <string>

#include "coords/NzMapGrid.h"
#include "platform/ui/MessageBoxHandler.h"

namespace {

void Tell(const char* text) {
    platform::MessageBoxRequest request;
    request.text = text;
    platform::ShowMessageBoxRequest(request);
}

bool EllipsoidAccepted() {
    if (NzmgSetEllipsoid("International") == 0) return true;
    Tell("Ellipse must be International!");
    return false;
}

}  // namespace

void NzmgDispatchToGrid(double B, double L, double H, NEH& grid) {
    if (!EllipsoidAccepted()) return;
    if (GeodeticToNzmg(B, L, &grid.E, &grid.N) != 0) {
        Tell("latitude:33.5S to 48.5S  longtitude:165.5E to 180.0E");
        return;
    }
    grid.H = H;
}

void NzmgDispatchToGeodetic(double N, double E, double H, BLH& geodetic) {
    if (!EllipsoidAccepted()) return;
    if (NzmgToGeodetic(E, N, &geodetic.B, &geodetic.L) != 0) {
        Tell("Easting:1810000 to 3170000  Northing:5160000 to 6900000");
        return;
    }
    geodetic.H = H;
}
