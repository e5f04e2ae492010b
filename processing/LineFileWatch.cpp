#include "processing/LineFileWatch.h"

#include "Basaltdll.h"
#include "model/MyLine.h"
#include "obsio/ObsFile.h"
#include "platform/RegularFile.h"
#include "processing/SolverNotify.h"

namespace {

constexpr const char* kUnreadableFileText = "观测文件无法读取: ";
constexpr const char* kChangedWhileReadText = "解算中文件已改变";

// The file's size and time on disk; the reader's option plays no part here.
std::optional<ParsedEpochs::Source> SourceOf(const CObsFile& file) {
    return ParsedEpochs::SourceOf(file.GetFilePath(), 0);
}

}  // namespace

LineFileWatch::LineFileWatch(const CMyLine& line) {
    // A single-difference file's line has the file at both ends.
    LineEndFile* const start = line.GetStartFile();
    LineEndFile* const end = line.GetEndFile() == start ? nullptr : line.GetEndFile();
    for (LineEndFile* each : {start, end})
        if (auto* file = dynamic_cast<CObsFile*>(each)) m_ends.push_back({file, SourceOf(*file)});
}

std::vector<std::string> LineFileWatch::Problems(bool shortRun) const {
    std::vector<std::string> texts;
    for (const End& end : m_ends) {
        std::string why = platform::RegularFileProblem(end.file->GetFilePath());
        // The reads of a file replaced or rewritten meanwhile may have been
        // cut short, or mixed the old file with the new.
        if (why.empty() && SourceOf(*end.file) != end.source) why = kChangedWhileReadText;
        if (why.empty() && shortRun) why = end.file->WhyEpochsUnreadable();
        if (!why.empty()) texts.push_back(kUnreadableFileText + end.file->GetFilePath() + " (" + why + ")");
    }
    return texts;
}

bool LineFileWatch::RefuseIfUnreadable(CMyLine& line, tagSOLVEINFO& info, bool shortRun) const {
    const std::vector<std::string> unreadable = Problems(shortRun);
    if (unreadable.empty()) return false;
    // Refused before anything is said: a stop during the texts must not let
    // the copy's solution of a run cut short replace the line's.
    line.RefuseRun();
    for (const std::string& text : unreadable) {
        info.statusWord = kStateWarning;
        SendSolverNotify(info, kNotifyWarning, reinterpret_cast<intptr_t>(text.c_str()));
    }
    return true;
}
