// Re-selecting the epoch nearest a time of day after the route list was
// rebuilt: the list is walked in order until the difference grows.
#pragma once

#include <functional>

namespace views {

// `timeOfRow(i)` gives row i's time in seconds (of the GPS week). Returns
// the row nearest `seconds` by time of day (wrapping at midnight), or -1
// when there is none within one hour.
int SearchNearestTime(int rowCount, const std::function<double(int)>& timeOfRow, double seconds);

}  // namespace views
