// The short-lived graph over the project's stations and selected vectors:
// the network connectivity check and the search for closed loops of
// vectors whose misclosures the loop-closure check judges. Nothing of it
// is stored; it is built, used and destroyed within one document call.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Text.h"

class CMyObjectSet;
class CVector;

// Receives every loop the search closes: the vector-set indexes in path
// order (the first vector first), 1 when the last window is still open
// (the loop was observed at one time), and the number of vectors. The
// document turns each into a loop object and drops the repetitions.
class LoopSink {
public:
    virtual ~LoopSink() = default;
    virtual void AddLoop(const std::vector<int>& vectorIndexes, int synchronous, int count) = 0;
};

// The document's network check: selects every vector, walks the graph,
// deselects every vector (so afterwards none is selected) and returns 1
// when every station is reached.
int32_t CheckNetworkConnectivity(const CMyObjectSet& stations, CMyObjectSet& vectors, platform::CrLfWriter* out);

class GRAPH {
public:
    // A station that vectors touch, with the vector-set indexes of those
    // vectors in the order the construction met them (16-bit, as stored).
    struct CNode {
        int32_t station = -1;
        std::vector<uint16_t> vectors;
    };

    // Takes the vectors that are selected; stations and vectors are read,
    // never changed, and must outlive the graph. A vector with an end whose
    // marker names no station takes no part: it cannot join a loop or lead
    // anywhere in the connectivity walk.
    GRAPH(const CMyObjectSet& stations, const CMyObjectSet& vectors);
    virtual ~GRAPH();
    GRAPH(const GRAPH&) = delete;
    GRAPH& operator=(const GRAPH&) = delete;

    // 1 when every station is reached from the first node's station, else 0.
    // With a writer, lists the reached stations five a line and then either
    // the stations not reached or the success line.
    int32_t CheckConnectivity(platform::CrLfWriter* out);

    // Search mode: 1 synchronous loops only, 2 asynchronous only, anything
    // else all; a negative argument means all. Loops have two or three vectors.
    void SearchLoops(int32_t argument, LoopSink& sink);

    const std::vector<CNode>& Nodes() const { return m_nodes; }

private:
    const CNode* FindNode(int station) const;
    int OtherEnd(int station, int vector) const;
    void Visit(int station);
    void Extend(int station, int target);
    void RecordLoop();
    void ClearPath();
    void ClearDepth(int depth);
    const CVector* VectorAt(int index) const;
    int StationOf(const std::string& name) const;

    const CMyObjectSet& m_stations;
    const CMyObjectSet& m_vectors;
    LoopSink* m_sink = nullptr;
    int32_t m_mode = 0;
    int32_t m_maxDepth = 1;
    int32_t m_vectorCount = 0;
    int32_t m_stationCount = 0;
    int32_t m_firstVector = -1;
    // One entry per station: a path never holds a station twice before it closes.
    std::vector<int32_t> m_windowStart, m_windowEnd, m_pathStation, m_pathVector;
    int32_t m_depth = 0;
    std::vector<CNode> m_nodes;
};
