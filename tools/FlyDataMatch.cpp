#include "tools/FlyDataMatch.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/RegularFile.h"
#include "platform/Text.h"
#include "tools/AtoiText.h"

namespace {

constexpr size_t kPhotoFields = 11;
constexpr size_t kPosFields = 10;
// A line of some 150 bytes per photo: far more than any flight takes.
constexpr uint64_t kMaxInputBytes = 256ull << 20;

// The whitespace-separated fields of a line (a CR before its LF is blank too).
std::vector<std::string> Split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    return fields;
}

// The whole of an input; false, with the reason, for a name that is no
// regular file (a pipe's open would wait for ever) or one that cannot be read.
bool ReadInput(const std::string& path, std::string& text, std::string& why) {
    std::vector<uint8_t> bytes;
    switch (platform::ReadRegularFile(path, kMaxInputBytes, bytes, why)) {
    case platform::FileReadStatus::Read: text.assign(bytes.begin(), bytes.end()); return true;
    case platform::FileReadStatus::Missing: why = "文件不存在"; return false;
    case platform::FileReadStatus::Refused: return false;
    }
    return false;
}

}  // namespace

FlyDataResult MergeFlightData(const std::string& photoPath, const std::string& posPath,
                              const std::string& resultPath, const std::function<void(int)>& progress) {
    FlyDataResult result;
    if (photoPath.empty()) return {kFlyNoPhotoPath, 0};
    if (posPath.empty()) return {kFlyNoPosPath, 0};
    if (resultPath.empty()) return {kFlyNoResultPath, 0};
    // The inputs are read first, so a missing one never empties an earlier result.
    std::string photoText, posText, why;
    if (!ReadInput(photoPath, photoText, why)) return {kFlyCannotOpen + photoPath + "\r\n" + why, 0};
    if (!ReadInput(posPath, posText, why)) return {kFlyCannotOpen + posPath + "\r\n" + why, 0};
    std::istringstream photo(photoText), pos(posText);
    std::ofstream out(resultPath, std::ios::binary | std::ios::trunc);
    if (!out) return {kFlyResultNotCreated + resultPath, 0};
    platform::CrLfWriter writer(out);

    const double photoBytes = static_cast<double>(photoText.size());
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
