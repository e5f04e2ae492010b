// The network check: a text file beside the project (".chk") listing the
// stations that stand suspiciously close together by their approximate
// positions and whether the vectors connect every station.
#pragma once

#include <ctime>
#include <string>

class CMyObjectSet;
class CVestrelDoc;

namespace views {

struct NetworkCheckOptions {
    bool neighbours = true;    // pairs of stations under 100 m apart
    bool connectivity = true;  // every station reached through the vectors
};

// The project path name with ".chk" appended.
std::string NetworkCheckPath(const CVestrelDoc& doc);

// Writes the check (CR LF lines) to `path`, through a temporary file that
// replaces the old one only when complete. `now` is the creation time the
// heading shows. False, with the reason in `error`, when it cannot be written.
bool WriteNetworkCheck(CVestrelDoc& doc, const std::string& path, const NetworkCheckOptions& options,
                       std::time_t now, std::string& error);

}  // namespace views
