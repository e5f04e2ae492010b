#include "processing/UnreadableLineFiles.h"

#include "model/MyLine.h"
#include "obsio/ObsFile.h"

namespace {

constexpr const char* kUnreadableFileText = "观测文件无法读取: ";

}  // namespace

std::vector<std::string> UnreadableLineFiles(const CMyLine& line) {
    std::vector<std::string> texts;
    // A single-difference file's line has the file at both ends.
    LineEndFile* const start = line.GetStartFile();
    LineEndFile* const end = line.GetEndFile() == start ? nullptr : line.GetEndFile();
    for (LineEndFile* each : {start, end}) {
        auto* file = dynamic_cast<CObsFile*>(each);
        if (!file) continue;
        if (const std::string why = file->WhyEpochsUnreadable(); !why.empty())
            texts.push_back(kUnreadableFileText + file->GetFilePath() + " (" + why + ")");
    }
    return texts;
}
