#include "model/GeoidCache.h"

#include <map>
#include <memory>
#include <mutex>

#include "coords/BufferCommunion.h"

namespace {

struct GeoidGrids {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<Buffer_Communion>> byPath;
};

GeoidGrids& Grids() {
    static GeoidGrids grids;
    return grids;
}

}  // namespace

bool ReduceToGeoid(const std::string& gridPath, double latitude, double longitude, double& height) {
    if (gridPath.empty()) return false;
    GeoidGrids& grids = Grids();
    std::lock_guard lock(grids.mutex);
    auto it = grids.byPath.find(gridPath);
    if (it == grids.byPath.end()) {
        auto grid = std::make_unique<Buffer_Communion>();
        if (!grid->Load(gridPath)) return false;
        it = grids.byPath.emplace(gridPath, std::move(grid)).first;
    }
    height = it->second->Interpolate(latitude, longitude, height, Buffer_Communion::kRadians);
    return true;
}
