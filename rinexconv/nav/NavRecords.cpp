#include "nav/NavRecords.h"

namespace obsmill {

GpsIonoUtcStore& GpsIonoStore() {
    static GpsIonoUtcStore store;
    return store;
}

BdsIonoStore& BdsIonoStoreInstance() {
    static BdsIonoStore store;
    return store;
}

void ResetIonoStores() {
    GpsIonoStore() = GpsIonoUtcStore{};
    BdsIonoStoreInstance() = BdsIonoStore{};
}

int UraToMeters(unsigned index) {
    static constexpr int kUraM[16] = {2, 3, 4, 6, 8, 12, 20, 36, 72, 150, 300, 600, 1200, 2200, 4500, 9000};
    return kUraM[index & 15u];
}

}  // namespace obsmill
