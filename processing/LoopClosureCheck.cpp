/*
 * Finds the loops that vectors form between stations and reports how well each one closes.
 * SearchAndReport clears what the last search left and hands this object to the graph search, and
 * the loops found come in through AddLoop. That sums the components around a loop, drops repeats,
 * appends the loop's text to m_text and gives the cycle to the sink. The summary is written after
 * the search because it prints the counters gathered during it.
 */
#include "processing/LoopClosureCheck.h"

#include <algorithm>
#include <sstream>

#include "core/MessageBox.h"
#include "platform/AsideFile.h"
#include "model/MyObjectSet.h"
#include "model/Vector.h"
#include "model/VestrelConfig.h"

namespace {

constexpr const char* kCannotCreate = "无法创建!";

void ReportCannotCreate() { ShowMessageBox(kCannotCreate, 2, false, false); }

}  // namespace

CLoopClosureCheck::CLoopClosureCheck(const CMyObjectSet& stations, CMyObjectSet& vectors,
                                     const CVestrelConfig& options, std::filesystem::path reportPath,
                                     CycleSink addCycle)
    : m_stations(stations),
      m_vectors(vectors),
      m_options(options),
      m_reportPath(std::move(reportPath)),
      m_addCycle(std::move(addCycle)) {}

bool CLoopClosureCheck::SearchAndReport(int32_t argument, const HeaderWriter& writeHeader) {
    // The report is gathered in memory and written aside, taking its name
    // only when complete: a failed write never leaves half a report over the
    // previous one. The file is made first, so nothing is searched for a
    // report that cannot be written.
    platform::AsideFile report(m_reportPath);
    if (!report.IsOpen()) {
        ReportCannotCreate();
        return false;
    }
    // Records left from an earlier search would make AddLoop drop the same loops as already known.
    m_records.clear();
    m_counters = LoopCounters{};
    m_text.str("");
    // Emptying the string leaves the stream's error flags set, so they are reset separately.
    m_text.clear();
    {
        platform::CrLfWriter out(m_text);
        writeHeader(out, "闭合环检测结果");
        out.Printf("2.%s:\n", "闭合环检测详细信息");
    }

    GRAPH graph(m_stations, m_vectors);
    graph.SearchLoops(argument, *this);

    WriteSummary();
    report.Stream() << m_text.str();
    // The sink already has the cycles by now; a failed commit withholds the report and leaves the
    // vectors' selection as it was.
    if (!report.Commit()) {
        ReportCannotCreate();
        return false;
    }
    for (int i = 0; i < m_vectors.GetCount(); ++i)
        if (CMyObject* v = m_vectors.GetAt(i)) v->SetSelected(0);
    return true;
}

void CLoopClosureCheck::WriteSummary() {
    platform::CrLfWriter out(m_text);
    const std::string rule(92, '*');
    out.Write(rule + "\n" + "\n\n" + rule + "\n" + "\n");
    out.Printf("3.%s:\n", "闭合环检测总结");
    out.Printf("        a.%s: %f\n", "闭合环最小PPM", m_options.m_minPpm);
    out.Printf("        b.%s(m): %f\n", "闭合环最小闭合差", m_options.m_minMisclosure);
    out.Printf("        c.%s: %d\n", "闭合环总数", m_counters.reported);
    out.Printf("        d.%s: %d\n", "闭合环节点数", m_counters.largestLoop);
    out.Printf("        e.%s: %d\n", "检测通过闭合环数", m_counters.passed);
    out.Printf("        f.%s: %d\n", "检测失败闭合环数", m_counters.failed);
    out.Write("\n" + rule + "\n");
}

// Only the first count indexes are used. A vector's sign depends on the one after it, so each is
// added a step late. For A-B, B-C and A-C the sum is AB + BC - AC: A is no marker of B-C and B
// none of A-C, but A is a marker of A-B.
void CLoopClosureCheck::AddLoop(const std::vector<int>& vectorIndexes, int synchronous, int count) {
    if (count < 1 || static_cast<size_t>(count) > vectorIndexes.size()) return;
    auto vectorAt = [&](int k) { return dynamic_cast<CVector*>(m_vectors.GetAt(vectorIndexes[k])); };

    auto cycle = std::make_unique<CCycle>();
    double sum[3] = {0.0, 0.0, 0.0};
    CVector* previous = vectorAt(0);
    std::string previousStart = previous ? previous->GetStartMarkerName() : std::string();
    VectorClosureValues dPrevious = previous ? ReadClosureValues(*previous) : VectorClosureValues{};
    for (int i = 1; i <= count; ++i) {
        cycle->AddVector(previous);
        // The index wraps to the first vector, which gives the last one its sign.
        CVector* current = vectorAt(i % count);
        const std::string currentStart = current ? current->GetStartMarkerName() : std::string();
        const std::string currentEnd = current ? current->GetEndMarkerName() : std::string();
        const VectorClosureValues dCurrent = current ? ReadClosureValues(*current) : VectorClosureValues{};
        if (count == 2) {
            // Two vectors between the same stations: a repeated baseline.
            cycle->AddVector(current);
            // Two vectors with the same start are subtracted, opposite ones added: 100.000 and
            // 100.003 from the same start leave -0.003.
            const double sign = previousStart == currentStart ? -1.0 : 1.0;
            for (int k = 0; k < 3; ++k) sum[k] = dPrevious.d[k] + sign * dCurrent.d[k];
            break;
        }
        // The previous vector runs from its start to its end exactly when
        // its start is not a marker of the next vector.
        const double sign = previousStart == currentStart || previousStart == currentEnd ? -1.0 : 1.0;
        for (int k = 0; k < 3; ++k) sum[k] += sign * dPrevious.d[k];
        previous = current;
        previousStart = currentStart;
        dPrevious = dCurrent;
    }
    cycle->SetClosure(sum[0], sum[1], sum[2]);
    cycle->SetLoopType(count == 2 ? kLoopRepeatedBaseline : (synchronous ? kLoopSynchronous : kLoopAsynchronous));
    m_counters.largestLoop = std::max(m_counters.largestLoop, count);

    ClosureRecord record{cycle->GetLoopType(), std::vector<int32_t>(vectorIndexes.begin(),
                                                                  vectorIndexes.begin() + count)};
    // A repeat ends here, before it can reach the report text or the sink.
    if (IsKnownLoop(record)) return;
    m_records.push_back(std::move(record));
    platform::CrLfWriter out(m_text);
    cycle->WriteReport(out, m_options, m_counters);
    // The cycle is given away here, so its report has to be written before.
    m_addCycle(std::move(cycle));
    m_addedLoops = true;
}

// Order does not matter: 3, 5, 8 matches 8, 3, 5. With equal sizes, checking one direction is
// enough as long as no loop holds a vector twice.
bool CLoopClosureCheck::IsKnownLoop(const ClosureRecord& record) const {
    for (const ClosureRecord& r : m_records) {
        if (r.type != record.type || r.vectors.size() != record.vectors.size()) continue;
        const bool allIn = std::all_of(record.vectors.begin(), record.vectors.end(), [&](int32_t v) {
            return std::find(r.vectors.begin(), r.vectors.end(), v) != r.vectors.end();
        });
        if (allIn) return true;
    }
    return false;
}
