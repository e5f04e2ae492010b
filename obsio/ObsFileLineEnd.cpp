// The observation file as the end of a line: the line reads and walks the
// solver's epoch records, which CObsFile's own reads deliver wrapped in
// CEpoch; these forward to them and copy the records out.
#include "obsio/ObsFile.h"

int CObsFile::GetFirstEphemerisWeek() const {
    return m_ephemerides.empty() ? -1 : static_cast<int>(m_ephemerides.front().week);
}

void CObsFile::CopyNavigationFilesFrom(const LineEndFile& other) {
    // Navigation files are named only by observation files; any other end
    // has none to give.
    if (const auto* file = dynamic_cast<const CObsFile*>(&other)) CopyNavigationFilesFrom(*file);
}

bool CObsFile::ReadFirstEpoch(tag_StaticEpoch& epoch) {
    CEpoch read;
    if (!ReadFirstEpoch(&read)) return false;
    epoch = read.Record();
    return true;
}

bool CObsFile::ReadNextEpoch(tag_StaticEpoch& epoch) {
    CEpoch read;
    if (!ReadNextEpoch(&read)) return false;
    epoch = read.Record();
    return true;
}

namespace {

// One step of the file's pair walk with both epochs copied out.
template <class Step>
int CopiedPair(Step step, tag_StaticEpoch& current, tag_StaticEpoch& next) {
    CEpoch c;
    CEpoch n;
    const int result = step(&c, &n);
    current = c.Record();
    next = n.Record();
    return result;
}

}  // namespace

int CObsFile::StartPairWalk(int64_t targetMs, tag_StaticEpoch& current, tag_StaticEpoch& next) {
    return CopiedPair([&](CEpoch* c, CEpoch* n) { return StartPairWalk(targetMs, c, n); }, current, next);
}

int CObsFile::ReadNextEpochs(int64_t targetMs, tag_StaticEpoch& current, tag_StaticEpoch& next) {
    return CopiedPair([&](CEpoch* c, CEpoch* n) { return ReadNextEpochs(targetMs, c, n); }, current, next);
}

void CObsFile::SubtractGlonassBias(tag_StaticEpoch& epoch) const { CEpoch::SubtractGlonassBias(epoch, GetGlonassBias()); }

void CObsFile::CompactEpoch(tag_StaticEpoch& epoch) const { CEpoch::SortBySystem(epoch); }
