/*
 * Turns the selected vectors into a list of stations with their touching vectors, then walks it
 * depth first for two purposes. The constructor resolves marker names to station indexes once; the
 * connectivity check visits everything reachable from the first node, while the loop search starts
 * a path with each vector in turn and extends it until it meets that vector's other end. Both
 * walks share the path arrays and m_depth, so each resets what it uses before it starts. Selection
 * is read in the constructor alone, and a later change of it does not alter the nodes.
 */
#include "processing/Graph.h"

#include <algorithm>

#include "model/MyObjectSet.h"
#include "model/Vector.h"

namespace {

constexpr const char* kNetworkConnected = "网图连接成功!";
constexpr const char* kNetworkNotConnected = "网图未连通!站点未连通:";

}  // namespace

GRAPH::GRAPH(const CMyObjectSet& stations, const CMyObjectSet& vectors)
    : m_stations(stations), m_vectors(vectors) {
    m_vectorCount = vectors.GetCount();
    m_stationCount = stations.GetCount();
    // A negative count would turn into a huge size_t, hence the clamp to 0.
    const size_t pathSize = static_cast<size_t>(std::max(m_stationCount, 0));
    m_windowStart.assign(pathSize, -1);
    m_windowEnd.assign(pathSize, -1);
    m_pathStation.assign(pathSize, -1);
    m_pathVector.assign(pathSize, -1);

    // The node lists keep 16-bit indexes, as the stored word arrays did.
    const int indexable = std::min(m_vectorCount, 65536);
    for (int v = 0; v < indexable; ++v) {
        const CVector* vector = VectorAt(v);
        if (!vector || !vector->IsSelected()) continue;
        const std::string names[2] = {vector->GetStartMarkerName(), vector->GetEndMarkerName()};
        const int ends[2] = {StationOf(names[0]), StationOf(names[1])};
        if (ends[0] < 0 || ends[1] < 0) continue;
        // Enters the vector at both ends. Vectors 0 (A-B) and 1 (B-C) give the nodes A{0}, B{0,1},
        // C{1}; the first node is thus the start station of the first vector taken.
        for (int k = 0; k < 2; ++k) {
            auto node = std::find_if(m_nodes.begin(), m_nodes.end(), [&](const CNode& n) {
                return m_stations.GetAt(n.station)->GetName() == names[k];
            });
            if (node == m_nodes.end()) {
                m_nodes.push_back(CNode{ends[k], {}});
                node = std::prev(m_nodes.end());
            }
            node->vectors.push_back(static_cast<uint16_t>(v));
        }
    }
}

GRAPH::~GRAPH() = default;

const CVector* GRAPH::VectorAt(int index) const { return dynamic_cast<const CVector*>(m_vectors.GetAt(index)); }

// With duplicate names the first index wins, so a later station of the same name gets no node and
// is never reached.
int GRAPH::StationOf(const std::string& name) const {
    for (int i = 0; i < m_stationCount; ++i) {
        const CMyObject* s = m_stations.GetAt(i);
        if (s && s->GetName() == name) return i;
    }
    return -1;
}

// Null for a station that no accepted vector touches. The pointer stays valid because m_nodes does
// not grow after construction.
const GRAPH::CNode* GRAPH::FindNode(int station) const {
    for (const CNode& n : m_nodes)
        if (n.station == station) return &n;
    return nullptr;
}

// The station must be one of the vector's ends: if it is not the start, the start is returned
// without checking the end.
int GRAPH::OtherEnd(int station, int vector) const {
    const CVector* v = VectorAt(vector);
    if (!v) return -1;
    const int start = StationOf(v->GetStartMarkerName());
    return start == station ? StationOf(v->GetEndMarkerName()) : start;
}

void GRAPH::ClearPath() {
    std::fill(m_windowStart.begin(), m_windowStart.end(), -1);
    std::fill(m_windowEnd.begin(), m_windowEnd.end(), -1);
    std::fill(m_pathStation.begin(), m_pathStation.end(), -1);
    std::fill(m_pathVector.begin(), m_pathVector.end(), -1);
}

void GRAPH::ClearDepth(int depth) {
    m_windowStart.at(depth) = -1;
    m_windowEnd.at(depth) = -1;
    m_pathStation.at(depth) = -1;
    m_pathVector.at(depth) = -1;
}

// ---- connectivity ----

void GRAPH::Visit(int station) {
    // The depth only grows: the station path becomes the visiting order.
    m_pathStation.at(m_depth++) = station;
    const CNode* node = FindNode(station);
    if (!node) return;
    const std::string name = m_stations.GetAt(station)->GetName();
    for (const uint16_t w : node->vectors) {
        const CVector* v = VectorAt(w);
        const std::string start = v->GetStartMarkerName();
        const std::string other = start == name ? v->GetEndMarkerName() : start;
        const int next = StationOf(other);
        if (next < 0) continue;
        // Taken anew for each vector, because the recursive Visit raises m_depth. An older end
        // would miss stations visited meanwhile, and a second visit could run past the path's one
        // entry per station.
        const auto visitedEnd = m_pathStation.begin() + m_depth;
        if (std::find(m_pathStation.begin(), visitedEnd, next) == visitedEnd) Visit(next);
    }
}

int32_t GRAPH::CheckConnectivity(platform::CrLfWriter* out) {
    m_depth = 0;
    std::fill(m_pathStation.begin(), m_pathStation.end(), -1);
    if (!m_nodes.empty()) Visit(m_nodes.front().station);

    for (int i = 0; i < m_stationCount; ++i) {
        // Visited stations fill the path from the front, so the first -1 ends them: with 4 of 6
        // reached, entries 0 to 3 are listed and i = 4 reports the rest. With no stations the loop
        // is skipped and the result is 1.
        const int station = m_pathStation[i];
        if (station < 0) {
            if (out) {
                out->Printf("\n%s\n", kNetworkNotConnected);
                int written = 0;
                for (int s = 0; s < m_stationCount; ++s) {
                    if (std::find(m_pathStation.begin(), m_pathStation.end(), s) != m_pathStation.end()) continue;
                    out->Printf(written == 0 ? "%10s" : ", %10s", m_stations.GetAt(s)->GetName().c_str());
                    ++written;
                }
                if ((written + 1) % 5 == 0) out->Write("\n");
            }
            return 0;
        }
        if (out) {
            if (i % 5 == 0) out->Write("    ");
            out->Printf(i == 0 ? "%10s" : " ---> %10s", m_stations.GetAt(station)->GetName().c_str());
            if ((i + 1) % 5 == 0) out->Write("\n");
        }
    }
    if (out) out->Printf("\n%s\n", kNetworkConnected);
    return 1;
}

int32_t CheckNetworkConnectivity(const CMyObjectSet& stations, CMyObjectSet& vectors, platform::CrLfWriter* out) {
    auto selectAll = [&](int selected) {
        for (int i = 0; i < vectors.GetCount(); ++i)
            if (CMyObject* v = vectors.GetAt(i)) v->SetSelected(selected);
    };
    // Must come before the graph is built, since its constructor skips unselected vectors.
    selectAll(1);
    const int32_t connected = GRAPH(stations, vectors).CheckConnectivity(out);
    selectAll(0);
    return connected;
}

// ---- loop search ----

void GRAPH::SearchLoops(int32_t argument, LoopSink& sink) {
    m_sink = &sink;
    m_mode = argument < 0 ? 0 : argument;
    // Lets a path be extended once beyond its second vector, which limits loops to three vectors.
    m_maxDepth = 1;
    for (int v = 0; v < m_vectorCount && v < 65536; ++v) {
        const CVector* vector = VectorAt(v);
        if (!vector) continue;
        m_firstVector = v;
        const int s = StationOf(vector->GetStartMarkerName());
        const int e = StationOf(vector->GetEndMarkerName());
        if (s == e || s < 0 || e < 0) continue;
        m_depth = 0;
        ClearPath();
        m_windowStart.at(0) = vector->GetStartTime();
        m_windowEnd.at(0) = vector->GetEndTime();
        m_pathStation.at(0) = s;
        m_pathVector.at(0) = v;
        // The path runs from the first vector's start to its end by other vectors. For A-B with
        // A-C and C-B, it holds A, C, B and the vectors AB, AC, CB. The same triangle is met again
        // from its other two vectors.
        Extend(s, e);
    }
    m_sink = nullptr;
}

void GRAPH::Extend(int station, int target) {
    const int d = ++m_depth;
    const CNode* node = FindNode(station);
    if (node) {
        for (const uint16_t w : node->vectors) {
            // The first vector would otherwise close the loop with itself.
            if (w == m_firstVector) continue;
            const int o = OtherEnd(station, w);
            const auto pathEnd = m_pathStation.begin() + d;
            if (o != target && std::find(m_pathStation.begin(), pathEnd, o) != pathEnd) continue;
            const CVector* v = VectorAt(w);
            // Each depth keeps the time common to all vectors so far: 100-200 with 150-300 leaves
            // 150-200, while 100-200 with 250-300 gives 250-200, where begin > end means no common
            // time.
            const int begin = std::max(v->GetStartTime(), m_windowStart.at(d - 1));
            const int end = std::min(v->GetEndTime(), m_windowEnd.at(d - 1));
            // Further vectors can only narrow the window, so an empty one ends the branch here.
            // Mode 2 must go on, as empty windows are what it looks for.
            if (m_mode == 1 && begin > end) continue;
            m_windowStart.at(d) = begin;
            m_windowEnd.at(d) = end;
            m_pathStation.at(d) = o;
            m_pathVector.at(d) = w;
            if (o == target) {
                // Modes 1 and 2 need d > 1, that is three vectors; two parallel vectors count as a
                // loop in the remaining mode alone.
                const bool record = m_mode == 1   ? d > 1
                                    : m_mode == 2 ? d > 1 && begin > end
                                                  : true;
                if (record) RecordLoop();
                ClearDepth(d);
            } else if (d <= m_maxDepth) {
                Extend(o, target);
            }
        }
    }
    // Leaves m_depth as the caller had it, so that its own d and m_depth agree again when it goes
    // on to its next vector.
    ClearDepth(d);
    --m_depth;
}

void GRAPH::RecordLoop() {
    const int d = m_depth;
    // Depths 0 to d are in use, hence d + 1 vectors; entries beyond them do not belong to the
    // loop.
    std::vector<int> indexes(m_pathVector.begin(), m_pathVector.begin() + d + 1);
    const int synchronous = m_windowStart[d] < m_windowEnd[d] ? 1 : 0;
    m_sink->AddLoop(indexes, synchronous, d + 1);
}
