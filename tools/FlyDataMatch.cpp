#include "tools/FlyDataMatch.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/Text.h"
#include "tools/AtoiText.h"

namespace {

constexpr size_t kPhotoFields = 11;
constexpr size_t kPosFields = 10;

// The whitespace-separated fields of a line (a CR before its LF is blank too).
std::vector<std::string> Split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    return fields;
}

}  // namespace

FlyDataResult MergeFlightData(const std::string& photoPath, const std::string& posPath,
                              const std::string& resultPath, const std::function<void(int)>& progress) {
    FlyDataResult result;
    if (photoPath.empty()) return {kFlyNoPhotoPath, 0};
    if (posPath.empty()) return {kFlyNoPosPath, 0};
    if (resultPath.empty()) return {kFlyNoResultPath, 0};
    // The inputs open first, so a missing one never empties an earlier result.
    std::ifstream photo(photoPath, std::ios::binary);
    if (!photo) return {kFlyCannotOpen + photoPath, 0};
    std::ifstream pos(posPath, std::ios::binary);
    if (!pos) return {kFlyCannotOpen + posPath, 0};
    std::ofstream out(resultPath, std::ios::binary | std::ios::trunc);
    if (!out) return {kFlyResultNotCreated + resultPath, 0};
    platform::CrLfWriter writer(out);

    photo.seekg(0, std::ios::end);
    const double photoBytes = static_cast<double>(photo.tellg());
    photo.seekg(0);
    progress(0);
    std::string photoLine, posLine;
    while (std::getline(photo, photoLine)) {
        const std::vector<std::string> p = Split(photoLine);
        if (p.size() < kPhotoFields) return {kFlyPhotoDataError, result.linesWritten};
        if (!std::getline(pos, posLine)) break;
        const std::vector<std::string> q = Split(posLine);
        if (q.size() < kPosFields) return {kFlyPosDataError, result.linesWritten};
        if (AtoiText(p[0]) != AtoiText(q[0]))
            return {platform::Format("Error on %d line.\r\nPhoto data can not be matched with Pos data!",
                                     AtoiText(p[0])),
                    result.linesWritten};
        writer.Printf(
            "%5s   %s  %15s  %15s  %12s  %15s  %15s  %15s  %12s  %12s  %12s  %12s  %12s  %12s  %15s   %s %s   %d\n",
            p[0].c_str(), p[1].c_str(), q[3].c_str(), q[4].c_str(), q[5].c_str(), q[6].c_str(), q[7].c_str(),
            q[8].c_str(), p[5].c_str(), p[6].c_str(), p[7].c_str(), p[8].c_str(), p[9].c_str(), p[10].c_str(),
            q[9].c_str(), q[1].c_str(), q[2].c_str(), 1);
        ++result.linesWritten;
        const std::streamoff at = photo.tellg();
        if (at >= 0 && photoBytes > 0) progress(static_cast<int>(static_cast<double>(at) * 100 / photoBytes));
    }
    progress(100);
    out.flush();
    result.message = writer.Good() ? kFlyDone : kFlyResultWriteFailed;  // a full disk is no success
    return result;
}
