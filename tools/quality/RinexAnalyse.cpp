/*
 * Runs a quality analysis over a list of observation files on a worker thread and publishes its
 * progress to a dialog. Start checks the limits, stores the options and launches Run, which takes
 * the files in order through AnalyseFile: extraction, statistics, list rows, then the report page.
 * What the dialog reads sits in m_state behind m_mutex, while m_options and m_excluded change only
 * in Start after the previous worker is joined, so the worker reads them without a lock. m_stop is
 * both the stop request and the not-running mark: Start clears it just before the launch, and a
 * stop request or the end of Run sets it.
 */
#include "tools/quality/RinexAnalyse.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <system_error>

#include "obsio/ObsFile.h"
#include "platform/Text.h"

namespace {

constexpr const char* kStatusStart = "开始";
constexpr const char* kStatusNoThread = "无法启动分析，建议关闭软件后重新运行";
constexpr const char* kStatusExtract = "提取数据信息，请等待......";
constexpr const char* kStatusAnalyse = "正在分析数据结果......";
constexpr const char* kStatusDone = "数据分析完成";

// Each system has its own block of indexes, and a satellite's index is the block's offset plus its
// number: G05 is 5, R05 is 42 and C05 is 145. Any other letter gives -1, which makes the parser
// drop the entry.
int LetterOffset(char c) {
    switch (c) {
    case 'G': return 0;
    case 'R': return 37;
    case 'E': return 70;
    case 'C': return 140;
    case 'B': return 210;
    case 'Q': return 280;
    default: return -1;
    }
}

std::string Abs4(double v) { return platform::Format("%.4f", std::fabs(v)); }

}  // namespace

// A letter opens an entry, and a comma or the end of the text closes it. In "G01,C05" the comma
// closes G01 as index 1, and the final 5 closes C05 as 140 + 5 = 145.
std::vector<int> ParseExcludedSatellites(const std::string& raw) {
    std::vector<int> indexes;
    const std::string text = platform::Trim(raw);
    if (text.size() <= 2) return indexes;
    int offset = -1;
    size_t letterAt = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isalpha(static_cast<unsigned char>(c))) {
            offset = LetterOffset(c);
            letterAt = i;
            if (offset >= 0 && i + 1 < text.size()) continue;
        }
        if (offset >= 0 && (c == ',' || i + 1 == text.size())) {
            int number = 0;
            for (size_t k = letterAt + 1; k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])); ++k)
                number = number * 10 + (text[k] - '0');
            const int index = number + offset;
            // A satellite named twice, as in "G01,G1", is kept once.
            if (std::find(indexes.begin(), indexes.end(), index) == indexes.end()) indexes.push_back(index);
            offset = -1;
        }
    }
    return indexes;
}

// The worker uses this object's members, and destroying a std::thread that is still joinable ends
// the program, so the join has to come first.
CRinexAnalyse::~CRinexAnalyse() {
    m_stop = true;
    Wait();
}

int CRinexAnalyse::Start(const QualityRunOptions& options, platform::MessageTarget& dialog) {
    if (IsRunning()) return kAnalyseNoThread;
    const QualityLimits& l = options.limits;
    // Written as negated in-range tests so that a NaN limit, for which every comparison is false,
    // is refused too.
    if (!(l.mp1 > 0.2 && l.mp1 < 1) || !(l.mp2 > 0.2 && l.mp2 < 1) ||
        !(l.completeness > 60 && l.completeness < 99.999))
        return kAnalyseLimitsRefused;
    // After RequestStop, IsRunning is already false while the old worker may still be finishing.
    // It must be joined before its options are replaced, and assigning to a joinable std::thread
    // would terminate the program.
    Wait();
    m_options = options;
    m_excluded = ParseExcludedSatellites(options.excludedText);
    m_dialog = &dialog;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state.rows.clear();
        m_state.reports.clear();
        m_state.running = true;
        m_state.status = kStatusStart;
    }
    // Must come before the thread exists: a worker that still saw the flag set would leave
    // AnalyseFile at its first check.
    m_stop = false;
    // The worker positions the files on their ephemerides and only reads
    // them: they load here, on the dialog's thread.
    for (CObsFile* file : m_options.files)
        if (file) file->LoadEphemerides(false, nullptr);
    try {
        m_worker = std::thread([this, &dialog] { Run(dialog); });
    } catch (const std::system_error&) {
        // Without a worker nobody else would set the flag again, and later calls of Start would
        // find a run that never ends.
        m_stop = true;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state.running = false;
        m_state.status = kStatusNoThread;
        return kAnalyseNoThread;
    }
    return kAnalyseStarted;
}

bool CRinexAnalyse::StopNeedsQuestion() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // With 1000 epochs the range is 1200, so the question is asked from position 481 on.
    return m_state.progressPosition > m_state.progressRange * 0.4;
}

void CRinexAnalyse::RequestStop() {
    SetStatus("正在停止......");
    m_stop = true;
}

void CRinexAnalyse::Wait() {
    if (m_worker.joinable()) m_worker.join();
}

QualityRunState CRinexAnalyse::Snapshot() const {
    // The copy is made under the lock, so the caller can go through it while the worker keeps
    // appending.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

void CRinexAnalyse::Run(platform::MessageTarget& dialog) {
    const int count = static_cast<int>(m_options.files.size());
    bool completed = true;
    for (int n = 0; n < count; ++n) {
        CObsFile* file = m_options.files[static_cast<size_t>(n)];
        if (!file) continue;
        m_stats = ObsQualityStats();  // nothing of the previous file stays
        const bool done = AnalyseFile(*file, n, count);
        // Done even when this file's analysis was stopped halfway; the stop is acted on only
        // afterwards, so the remaining files are left untouched.
        if (m_options.rebuildTracks && m_options.settings && m_options.solver) {
            file->BuildSatelliteTracks(*m_options.settings, m_options.solver);
            file->ClearSatellitePhases();
        }
        if (!done) {
            completed = false;
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state.running = false;
    }
    // Must be read before the next line sets the flag, or each run would end as stopped. A stop
    // that arrives after the last file's final check still counts here.
    const bool stopped = !completed || m_stop.load();
    m_stop = true;
    dialog.Send(stopped ? kMsgAnalyseStopped : kMsgAnalyseDone);
}

void CRinexAnalyse::SetStatus(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.status = text;
}

void CRinexAnalyse::SetPosition(int position) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.progressPosition = position;
}

// The epoch count needs no scaling, because AnalyseFile sets the range to 1.2 times the file's
// epochs.
void CRinexAnalyse::SetProgress(int epochs) { SetPosition(epochs); }

bool CRinexAnalyse::IsExcluded(int satIndex) const {
    return std::find(m_excluded.begin(), m_excluded.end(), satIndex) != m_excluded.end();
}

bool CRinexAnalyse::AnalyseFile(CObsFile& file, int n, int count) {
    // Call this only with m_mutex released: Send waits for the dialog, whose Snapshot needs the
    // same mutex, so holding it would deadlock.
    const auto refresh = [this] {
        if (m_dialog) m_dialog->Send(kMsgAnalyseRefresh);
    };
    const std::string prefix = platform::Format("[%d/%d] : ", n + 1, count);
    const std::string name = file.GetName();
    if (m_stop) return false;
    const int range = static_cast<int>(file.GetEpochCount() * 1.2);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state.progressRange = range;
        m_state.progressPosition = 0;
        m_state.status = prefix + kStatusExtract + " - " + name;
    }
    refresh();
    // Without settings or solver the extraction is skipped, but the statistics below still run.
    if (m_options.settings && m_options.solver)
        file.AnalyseObservations(*this, *m_options.settings, m_options.solver, m_options.cutoffDeg);
    if (m_stop) return false;
    SetStatus(prefix + kStatusAnalyse + " - " + name);
    m_stats.ComputeSignalStrengthStats(file, *this);
    m_stats.ComputeLostEpochs(file);
    if (m_stop) return false;
    SetPosition(static_cast<int>(range / 1.05));
    refresh();
    m_stats.ComputeMultipathStats(file, *this);
    if (m_stop) return false;
    SetPosition(static_cast<int>(range / 1.1));
    refresh();
    m_stats.ComputeCompleteness(file);
    m_stats.ComputeNoise(file, *this);
    if (m_stop) return false;
    FillResultList(file);
    SetPosition(range - 1);
    SetStatus(prefix + kStatusDone + " - " + name);
    refresh();
    QualityReportInput input;
    input.file = &file;
    input.stats = &m_stats;
    input.limits = m_options.limits;
    input.cutoffDeg = m_options.cutoffDeg;
    input.excluded = m_excluded;
    input.reportFolder = m_options.reportFolder;
    input.styleFile = m_options.styleFile;
    const std::string page = WriteQualityReport(input);
    // An empty name means there is no page to list; the file still counts as analysed and its rows
    // stay.
    if (!page.empty()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state.reports.push_back(page);
    }
    return true;
}

// Adds a head row with the file name and lost epochs, then one row per listed system with columns
// 0 and 1 left empty.
void CRinexAnalyse::FillResultList(const CObsFile& file) {
    struct Listed {
        int group;
        const char* label;
        double low, high;  // listed when the completeness lies strictly inside; always when high is 0
        bool mp5, s5;
    };
    static const Listed kListed[] = {
        {kQualityGps, "GPS", 0, 0, true, true},
        {kQualityBds, "BDS", 0, 0, true, true},
        {kQualityBdsSet2, "BD3(B1c/B2a/B2b)", 0.001, 1.1, true, true},
        {kQualityBdsSet3, "BDQ(B1A/B3A/B3Q)", 0.001, 1.5, false, true},
        {kQualityAbove400, "XW", 0.001, 1.5, true, true},
        {kQualityGlonass, "GLONASS", 0, 0, false, false},
        {kQualityGalileo, "GALILEO", 0, 0, true, true},
    };
    std::vector<QualityListRow> rows;
    QualityListRow head{};
    head[0] = file.GetName();
    head[1] = platform::Format("%d", m_stats.GetLostEpochs());
    rows.push_back(head);
    for (const Listed& l : kListed) {
        const double completeness = m_stats.GetCompleteness(l.group);
        // The bounds apply to the completeness as a fraction: at 1.2 the BD3 row is dropped while
        // XW stays.
        if (l.high > 0 && !(completeness > l.low && completeness < l.high)) continue;
        // A system the file does not hold is not listed: "失败" there would
        // read as bad data.
        if (m_stats.GetGroup(l.group).observations == 0) continue;
        const GroupQualityStats& g = m_stats.GetGroup(l.group);
        QualityListRow row{};
        row[2] = l.label;
        row[3] = QualityPasses(m_options.limits, g.mp1, g.mp2, completeness, g.slips, g.slipRatio) ? "通过" : "失败";
        row[4] = Abs4(g.mp1);
        row[5] = Abs4(g.mp2);
        row[6] = l.mp5 ? Abs4(g.mp5) : "- -";
        row[7] = platform::Format("%d", g.slipRatio);
        row[8] = platform::Format("%.4f %%", completeness * 100);
        for (int j = 0; j < 3; ++j) {
            const SignalStrengthStats& s = m_stats.GetSignalStrength(l.group, j);
            const bool shown = j < 2 || l.s5;
            // The three signals fill columns 9 to 14 in minimum and maximum pairs; j = 2 lands on
            // 13 and 14, the last of the 15.
            row[static_cast<size_t>(9 + 2 * j)] = shown ? platform::Format("%d", s.minimum) : "- -";
            row[static_cast<size_t>(10 + 2 * j)] = shown ? platform::Format("%d", s.maximum) : "- -";
        }
        rows.push_back(row);
    }
    // Locked only for the append, so a snapshot holds either the file's whole block or none of it.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.rows.insert(m_state.rows.end(), rows.begin(), rows.end());
}
