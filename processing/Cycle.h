// A loop: a closed chain of static vectors found by the loop search, with
// the misclosure of the vectors summed around it and its kind. The test
// against the project's tolerances and the list values are recomputed from
// the vectors' current results whenever they are asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/MyObject.h"
#include "platform/Text.h"

class CVector;
class CVestrelConfig;

inline constexpr int32_t kLoopAsynchronous = 0;
inline constexpr int32_t kLoopSynchronous = 1;
inline constexpr int32_t kLoopRepeatedBaseline = 2;

// "异步环", "同步环", "重复基线" for the loop types 0, 1, 2.
std::string LoopTypeText(int32_t type);

// A vector's current result as the closures read it; a vector without a
// result counts with zeros and has no ratio text ("--" in the report).
struct VectorClosureValues {
    bool hasResult = false;
    int ratioX10 = 0;
    double rms = 0.0;
    double d[3] = {0.0, 0.0, 0.0};  // start to end, m
    double length = 0.0;
};
VectorClosureValues ReadClosureValues(const CVector& vector);

// The counters of one loop search that the summary of the report shows.
struct LoopCounters {
    int32_t largestLoop = 0;  // most vectors in one loop found
    int32_t reported = 0;
    int32_t passed = 0;
    int32_t failed = 0;
};

// The outcome of the closure test.
struct ClosureTest {
    // False when the loop's vectors have no length (no results): nothing
    // can be judged, and such a loop never counts as passed.
    bool assessable = true;
    bool passed = true;
    double ex = 0.0, ey = 0.0, ez = 0.0;  // misclosure, m
    double ppmPerVector = 0.0;            // relative misclosure per vector
    double totalLength = 0.0;             // sum of the vector lengths, m
};

class CCycle : public CMyObject {
    VESTREL_DECLARE_SERIAL(CCycle)

public:
    CCycle();

    // The vectors are referred to as the archive's earlier objects: the
    // vector set must be read before the loops.
    void Serialize(platform::Archive& ar) override;
    int GetObjectType() const override { return kObjectTypeCycle; }

    // The loop refers to its vectors; it does not own them.
    void AddVector(CVector* vector) { m_vectors.push_back(vector); }
    const std::vector<CVector*>& GetVectors() const { return m_vectors; }
    int32_t GetVectorCount() const { return static_cast<int32_t>(m_vectors.size()); }
    void SetClosure(double dX, double dY, double dZ);
    void GetClosure(double& dX, double& dY, double& dZ) const;
    void SetLoopType(int32_t type) { m_type = type; }
    int32_t GetLoopType() const { return m_type; }

    // Misclosure against the tolerances of the project configuration: each
    // component within the minimum misclosure and the relative misclosure
    // per vector within 10000 / total length + the minimum ppm.
    ClosureTest CheckClosure(const CVestrelConfig& options) const;

    // Writes the loop's block of the closure text and counts it; a loop of
    // a kind the options leave out writes and counts nothing.
    void WriteReport(platform::CrLfWriter& out, const CVestrelConfig& options, LoopCounters& counters) const;

    // The tolerances the list row judges the loop by: the project
    // configuration of the document that keeps the loop (not owned).
    void SetOptions(const CVestrelConfig* options) { m_options = options; }
    // Row r of the loop list: "C<r><name>(<n>基线)", type, verdict, total
    // length, the misclosure and the relative misclosure.
    void FillListRow(CVestrelDoc* doc, int row, platform::ListRows* list, bool rowExists) override;
    // The loop's type and vectors with their results; nothing is editable.
    int FillPropertyGrid(platform::PropertyGrid* grid) override;

private:
    std::vector<CVector*> m_vectors;
    int32_t m_type = kLoopAsynchronous;
    double m_closure[3] = {0.0, 0.0, 0.0};
    const CVestrelConfig* m_options = nullptr;
};
