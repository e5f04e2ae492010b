#include "Epoch.h"

#include <cstring>

namespace basalt {

void ClearEpoch(CEpoch& e) { std::memset(&e, 0, sizeof e); }

}  // namespace basalt
