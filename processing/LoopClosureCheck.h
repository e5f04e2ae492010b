// The loop-closure check of a project: runs the loop search over the
// selected vectors, turns every new loop into a CCycle with its
// misclosure, drops the loops found again from another first vector, and
// writes the closure text (".isc") around the search: the listing header,
// one block per reported loop and the summary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "processing/Cycle.h"
#include "processing/Graph.h"

class CMyObjectSet;
class CVestrelConfig;

// One distinct loop of the current search: its type and vector-set indexes.
struct ClosureRecord {
    int32_t type = 0;
    std::vector<int32_t> vectors;
};

class CLoopClosureCheck : public LoopSink {
public:
    // Hands a new loop to its owner (the document names and keeps it).
    using CycleSink = std::function<void(std::unique_ptr<CCycle>)>;
    // Writes the listing header with the given title (the document's).
    using HeaderWriter = std::function<void(platform::CrLfWriter&, const std::string& title)>;

    // The report file is the project path followed by ".isc".
    CLoopClosureCheck(const CMyObjectSet& stations, CMyObjectSet& vectors, const CVestrelConfig& options,
                      std::filesystem::path reportPath, CycleSink addCycle);

    // Rewrites the report file around a search with this argument (see
    // GRAPH::SearchLoops). False when the file could not be created (the
    // user is told and nothing is searched). After the summary every
    // vector is deselected; when the summary cannot be appended the
    // vectors stay selected.
    bool SearchAndReport(int32_t argument, const HeaderWriter& writeHeader);

    // One loop of the search, appended to the report when it is new.
    void AddLoop(const std::vector<int>& vectorIndexes, int synchronous, int count) override;

    const LoopCounters& Counters() const { return m_counters; }
    const std::vector<ClosureRecord>& Records() const { return m_records; }
    // True when some loop changed the project (the document marks it modified).
    bool AddedLoops() const { return m_addedLoops; }

private:
    bool IsKnownLoop(const ClosureRecord& record) const;
    void WriteSummary();

    const CMyObjectSet& m_stations;
    CMyObjectSet& m_vectors;
    const CVestrelConfig& m_options;
    std::filesystem::path m_reportPath;
    std::ostringstream m_text;  // the report while the search runs
    CycleSink m_addCycle;
    std::vector<ClosureRecord> m_records;
    LoopCounters m_counters;
    bool m_addedLoops = false;
};
