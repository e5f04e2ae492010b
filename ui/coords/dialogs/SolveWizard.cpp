/*
 * Runs the four- and seven-parameter wizards as plain logic. Construction reads the previous
 * solve's log into two system names and a point list, then walks the datum library for its names.
 * ChooseSystems fetches the two records, CurrentPage hands out a page holding a copy of the entry
 * at m_entry, and LeavePage stores that copy back and moves the index. Finish fixes m_finishCount,
 * which Solve depends on, so Solve belongs after a LeavePage that returned Step::Solve. The
 * solvers get the same log path that the prefill was read from.
 */
#include "ui/coords/dialogs/SolveWizard.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <vector>

#include "coords/FourParameterSolve.h"
#include "coords/SevenParameterSolve.h"
#include "document/DatumLib.h"
#include "platform/RegularFile.h"

namespace {

// The log of the largest solve (256 points and their residuals) is some
// hundred kilobytes.
constexpr uint64_t kMaxLogBytes = 16ull << 20;

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// A missing column reads as an empty string, so a short line leaves fields blank instead of
// indexing past the end.
std::string Word(const std::vector<std::string>& words, size_t i) { return i < words.size() ? words[i] : std::string(); }

// The earliest of the kind words at or after `from`; npos when none follows.
size_t FindKindWord(const std::string& text, size_t from, uint8_t& kind) {
    // The index in this table is the kind number handed back (BLH 0, xyH 1, XYZ 2), so the order
    // must not change.
    static const char* const kWords[] = {"BLH", "xyH", "XYZ"};
    size_t best = std::string::npos;
    for (uint8_t k = 0; k < 3; ++k) {
        const size_t at = text.find(kWords[k], from);
        // npos is the largest size_t, so a word that is absent never wins the comparison. When no
        // word is found, kind keeps the caller's value.
        if (at < best) best = at, kind = k;
    }
    return best;
}

// std::getline removes the line feed only; a log with CRLF line ends would otherwise keep a
// carriage return at the end of the line.
bool ReadLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return true;
}

}  // namespace

SolveLogPrefill ReadSolveLogPrefill(const std::string& path) {
    SolveLogPrefill prefill;
    // Only a regular file is read: the open of a pipe of the log's name
    // would hold the wizard for ever.
    std::vector<uint8_t> bytes;
    std::string why;
    if (platform::ReadRegularFile(path, kMaxLogBytes, bytes, why) != platform::FileReadStatus::Read) return prefill;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    if (!ReadLine(in, line)) return prefill;
    const std::vector<std::string> names = Words(line);
    prefill.systemA = Word(names, 0);
    prefill.systemB = Word(names, 1);
    const std::string separator(33, '-');
    // One pass takes five lines: the separator, the name line and three coordinate lines. The
    // first line without a run of 33 dashes ends the list.
    while (ReadLine(in, line) && line.find(separator) != std::string::npos) {
        CommonPoint p;
        if (!ReadLine(in, line)) break;
        p.name = Word(Words(line), 0);
        // A name line without a semicolon leaves the validity and both kinds at the defaults of
        // CommonPoint.
        if (const size_t semicolon = line.find(';'); semicolon != std::string::npos) {
            const std::string rest = line.substr(semicolon + 1);
            // Only the prefix INVALID switches a point off; any other text after the semicolon
            // counts as valid.
            p.valid = rest.rfind("INVALID", 0) == 0 ? 0 : 1;
            uint8_t kind = 0;
            const size_t first = FindKindWord(rest, 0, kind);
            p.kindA = first == std::string::npos ? 0 : kind;
            kind = 0;
            // The second search starts behind the first word, three characters long, or it would
            // find the same word again. With "BLHXYZ" the first hit is at 0 (kind 0) and the
            // search from 3 gives kind 2.
            const size_t second = first == std::string::npos ? first : FindKindWord(rest, first + 3, kind);
            p.kindB = second == std::string::npos ? 0 : kind;
        }
        // The log is laid out by coordinate: each of the three lines holds one value of system A,
        // then the same one of system B.
        std::string* const a[] = {&p.a1, &p.a2, &p.a3};
        std::string* const b[] = {&p.b1, &p.b2, &p.b3};
        bool whole = true;
        for (int i = 0; i < 3 && whole; ++i) {
            whole = ReadLine(in, line);
            if (!whole) break;
            const std::vector<std::string> texts = Words(line);
            *a[i] = Word(texts, 0);
            *b[i] = Word(texts, 1);
        }
        if (!whole) break;
        prefill.points.push_back(std::move(p));
    }
    return prefill;
}

// ---- CSolvePointPage ----

CSolvePointPage::CSolvePointPage(int entryIndex, int validBefore, int minimum, bool last, CommonPoint point)
    : m_entryIndex(entryIndex),
      m_validCount(validBefore + (point.valid ? 1 : 0)),
      m_minimum(minimum),
      m_last(last),
      m_point(std::move(point)) {}

std::string CSolvePointPage::Caption() const {
    char text[64];
    std::snprintf(text, sizeof text, "Pleast input next point: %d", m_entryIndex + 1);
    return text;
}

void CSolvePointPage::SetValid(bool valid) {
    // Setting the same state again must not move the count. From a count of 3, unticking twice
    // gives 2, not 1.
    if (valid == (m_point.valid != 0)) return;
    m_point.valid = valid ? 1 : 0;
    m_validCount += valid ? 1 : -1;
}

void CSolvePointPage::SetKind(int side, int kind) {
    (side == 0 ? m_point.kindA : m_point.kindB) = static_cast<uint8_t>(kind);
}

std::array<std::string, 3> CSolvePointPage::Labels(int side) const {
    switch (CommonPointKindOf(side == 0 ? m_point.kindA : m_point.kindB)) {
    case kCommonPointXYH: return {"x(north)", "y(east)", "H"};
    case kCommonPointXYZ: return {"X", "Y", "Z"};
    default: return {"B(Lat.)", "L(Lon.)", "H"};
    }
}

// ---- CSolveWizard ----

CSolveWizard::CSolveWizard(SolveWizardKind kind, const std::string& projectFolder, CDatumLib& library)
    : m_kind(kind), m_library(library) {
    m_logPath = projectFolder + (kind == SolveWizardKind::Four ? kFourParameterLogName : kSevenParameterLogName);
    SolveLogPrefill prefill = ReadSolveLogPrefill(m_logPath);
    m_systemA = prefill.systemA;
    m_systemB = prefill.systemB;
    m_points = std::move(prefill.points);
    TORVIN_DATUM record;
    for (bool more = m_library.GetFirst(record); more; more = m_library.GetNext(record))
        m_names.push_back(record.name.c_str());
}

int CSolveWizard::PresetIndex(int side) const {
    const auto found = std::find(m_names.begin(), m_names.end(), SystemName(side));
    return found == m_names.end() ? -1 : static_cast<int>(found - m_names.begin());
}

void CSolveWizard::ChooseSystems(const std::string& systemA, const std::string& systemB) {
    m_systemA = systemA;
    m_systemB = systemB;
    for (int side = 0; side < 2; ++side) {
        TORVIN_DATUM query;
        query.name = SystemName(side).c_str();
        TORVIN_DATUM& record = side == 0 ? m_recordA : m_recordB;
        // Reset first, so that a second choice cannot leave the record of an earlier one standing
        // when the lookup finds nothing.
        record = TORVIN_DATUM();
        m_library.GetDatum(query, record);
    }
}

int CSolveWizard::ValidAmong(int count) const {
    int valid = 0;
    // Bounded by the list as well, so a count larger than the list is harmless.
    for (int i = 0; i < count && i < static_cast<int>(m_points.size()); ++i) valid += m_points[i].valid ? 1 : 0;
    return valid;
}

CSolvePointPage CSolveWizard::CurrentPage() const {
    CommonPoint point;  // a new entry: valid, both sides "BLH", no texts
    if (m_entry < static_cast<int>(m_points.size())) point = m_points[m_entry];
    // Only the four-parameter list has a limit: index 255 is its last entry.
    const bool last = m_kind == SolveWizardKind::Four && m_entry == kFourParameterCapacity - 1;
    // Only the entries before this one are counted here, as the page adds its own. With two valid
    // entries and a new third, the count is 2 + 1 = 3, enough for the seven-parameter Finish.
    return CSolvePointPage(m_entry, ValidAmong(m_entry), Minimum(), last, point);
}

CSolveWizard::Step CSolveWizard::LeavePage(int button, const CSolvePointPage& page) {
    if (button == kSolvePageCancel) return Step::End;
    // m_entry moves one step at a time and its entry is stored before it moves, so it is at most
    // the list's size and push_back lands exactly at m_entry.
    if (m_entry < static_cast<int>(m_points.size()))
        m_points[m_entry] = page.Point();
    else
        m_points.push_back(page.Point());
    if (button == kSolvePageFinish) {
        // Entries behind the current one stay in the list but out of the solve: Finish on index 2
        // of five prefilled points uses three.
        m_finishCount = m_entry + 1;
        return Step::Solve;
    }
    if (button == kSolvePageBack) {
        if (m_entry > 0) --m_entry;
        return Step::ShowPage;
    }
    // The solver takes no entry beyond its capacity: the last page stays,
    // and the points entered so far with it.
    if (!page.NextEnabled()) return Step::ShowPage;
    ++m_entry;
    return Step::ShowPage;
}

bool CSolveWizard::Solve() {
    // Before any Finish the count is 0 and this returns false. Afterwards the range below is
    // valid, since LeavePage stored the entry and the list never shrinks.
    if (ValidAmong(m_finishCount) < Minimum()) return false;
    const std::vector<CommonPoint> used(m_points.begin(), m_points.begin() + m_finishCount);
    if (m_kind == SolveWizardKind::Four) {
        const std::optional<FourParameterResult> r = SolveFourParameterTransform(used, m_recordA, m_recordB, m_logPath);
        if (!r) return false;
        // Labels and texts are matched by index, so this order must follow
        // FourParameterResultTexts; its first three texts carry no label.
        m_resultLabels = {"", "", "", "误差=", "dx=", "dy=", "a=", "k="};
        m_resultTexts = FourParameterResultTexts(*r);
        return true;
    }
    const std::optional<SevenParameterResult> r = SolveSevenParameterTransform(used, m_recordA, m_recordB, m_logPath);
    if (!r) return false;
    // The solver lists DX, DY, DZ, EX, EY, EZ, k, rms; the page starts with the error.
    const std::vector<std::string> texts = SevenParameterResultTexts(r->fit);
    m_resultLabels = {"error=", "DX=", "DY=", "DZ=", "EX=", "EY=", "EZ=", "k="};
    m_resultTexts = {texts[7], texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6]};
    return true;
}

platform::ProgramRun CSolveWizard::ViewLog(const Opener& open) const { return open(m_logPath); }
