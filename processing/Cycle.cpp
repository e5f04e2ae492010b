/*
 * Judges a loop of vectors by how far its stored closure departs from zero, and shows the verdict
 * in the text report, the loop list and the property grid. The closure components are not computed
 * here: they arrive through SetClosure or from the archive, while lengths, ratios and RMS are read
 * from the vectors at each call. After a vector's results change, the closure must therefore be
 * set again before a verdict is asked for. The report and the list both take that verdict from
 * CheckClosure, so they cannot disagree on pass or fail.
 */
#include "processing/Cycle.h"

#include <cmath>

#include "model/Vector.h"
#include "model/VestrelConfig.h"
#include "platform/Archive.h"
#include "platform/ui/ListRows.h"
#include "platform/ui/PropertyGrid.h"

VESTREL_IMPLEMENT_SERIAL(CCycle, CMyObject, 1, platform::SchemaPolicy::Versionable)

namespace {

constexpr const char* kBaselineText = "基线";
constexpr const char* kDistanceText = "距离";
constexpr const char* kPassedText = "检测结果：通过";
constexpr const char* kFailedText = "检测结果：失败";
constexpr const char* kNotAssessableText = "检测结果：无法评估(基线无解算结果)";
constexpr const char* kRelativeErrorText = "相对误差";

// A type code that is neither synchronous nor repeated counts as asynchronous, as it does in
// LoopTypeText, so an unexpected value from a file still follows a switch and gets a label.
bool IsReported(int32_t type, const CVestrelConfig& options) {
    switch (type) {
    case kLoopSynchronous: return options.m_syncLoops != 0;
    case kLoopRepeatedBaseline: return options.m_repeatedBaselines != 0;
    default: return options.m_asyncLoops != 0;
    }
}

// The ratio is held in tenths: 35 prints as 3.5. The values -1 and -2 are codes for solution
// kinds, not ratios; zero and other negatives print as an empty text.
std::string RatioText(const VectorClosureValues& v) {
    if (!v.hasResult) return "--";
    if (v.ratioX10 >= 1) return platform::Format("%4.1f", v.ratioX10 / 10.0);
    if (v.ratioX10 == -1) return "双差";
    if (v.ratioX10 == -2) return "三差";
    return "";
}

}  // namespace

std::string LoopTypeText(int32_t type) {
    switch (type) {
    case kLoopSynchronous: return "同步环";
    case kLoopRepeatedBaseline: return "重复基线";
    default: return "异步环";
    }
}

VectorClosureValues ReadClosureValues(const CVector& vector) {
    VectorClosureValues v;
    // Only the values count here; the vector's acceptance does not.
    v.hasResult = !vector.GetResults().empty();
    // The return value is dropped on purpose, since the call is used for its output arguments.
    // Without results it is skipped and the fields keep their initial values.
    if (v.hasResult) vector.IsResultAccepted(v.ratioX10, v.rms, v.d[0], v.d[1], v.d[2], v.length);
    return v;
}

CCycle::CCycle() { SetObjectKind(kObjectTypeCycle); }

// Both branches must keep the same field order: count, vector references, the reserved integer,
// type, then the three components. The list may hold null entries, which is why the other methods
// test each pointer.
void CCycle::Serialize(platform::Archive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(m_vectors.size());
        for (CVector* v : m_vectors) ar.WriteObject(v);
        ar << int32_t{0} << m_type << m_closure[0] << m_closure[1] << m_closure[2];
        return;
    }
    // Each vector is at least a reference tag of two bytes.
    const uint32_t count = ar.ReadCount(2);
    m_vectors.clear();
    for (uint32_t i = 0; i < count; ++i) m_vectors.push_back(ar.ReadObjectReference<CVector>());
    // Holds no information but occupies a place in the stream; leaving it out would shift the type
    // and closure that follow.
    int32_t reserved = 0;
    ar >> reserved >> m_type >> m_closure[0] >> m_closure[1] >> m_closure[2];
}

void CCycle::SetClosure(double dX, double dY, double dZ) {
    m_closure[0] = dX;
    m_closure[1] = dY;
    m_closure[2] = dZ;
}

void CCycle::GetClosure(double& dX, double& dY, double& dZ) const {
    dX = m_closure[0];
    dY = m_closure[1];
    dZ = m_closure[2];
}

// The total length is the divisor of the relative error, so everything that divides by it is
// guarded against a loop whose vectors give no length.
ClosureTest CCycle::CheckClosure(const CVestrelConfig& options) const {
    ClosureTest t;
    for (const CVector* v : m_vectors)
        if (v) t.totalLength += ReadClosureValues(*v).length;
    const double L = t.totalLength;
    if (std::fabs(L) > 1e-20) {
        t.ex = m_closure[0];
        t.ey = m_closure[1];
        t.ez = m_closure[2];
        t.ppmPerVector = std::sqrt(t.ex * t.ex + t.ey * t.ey + t.ez * t.ez) / L * 1000000.0;
    }
    // The limit applies to the error per vector, so a loop of many vectors is not penalised for
    // its size. The test for an empty list avoids dividing by zero.
    if (!m_vectors.empty()) t.ppmPerVector /= static_cast<double>(m_vectors.size());
    const double limit = options.m_minMisclosure;
    const bool componentsWithin = std::fabs(t.ex) <= limit && std::fabs(t.ey) <= limit && std::fabs(t.ez) <= limit;
    // Vectors without results sum to zero whatever they are: such a loop
    // is not assessable rather than passed.
    t.assessable = std::fabs(L) > 1e-20;
    // 10000 / L is 0.01 length units expressed in ppm, so short loops get a wider allowance. With
    // L = 2000, three vectors and a closure of 0.024, the error is 12 / 3 = 4 ppm against 5 +
    // m_minPpm. Testing assessable first keeps a zero L out of the division.
    const bool relativeWithin = t.assessable && t.ppmPerVector <= 10000.0 / L + options.m_minPpm;
    t.passed = componentsWithin && relativeWithin;
    return t;
}

void CCycle::WriteReport(platform::CrLfWriter& out, const CVestrelConfig& options, LoopCounters& counters) const {
    if (!IsReported(m_type, options)) return;
    const ClosureTest t = CheckClosure(options);
    ++counters.reported;
    // A loop that cannot be assessed has passed false and is counted as failed, although its
    // result line below carries its own wording.
    ++(t.passed ? counters.passed : counters.failed);

    out.Write(std::string(92, '=') + "\n");
    out.Printf("  %-16s %5s %8s %13s %13s %13s %13s\n", kBaselineText, "Radio", "RMS", "DX", "DY", "DZ",
               kDistanceText);
    out.Write(std::string(90, '-') + "\n");
    double rowLengths = 0.0;
    for (const CVector* vector : m_vectors) {
        const VectorClosureValues v = vector ? ReadClosureValues(*vector) : VectorClosureValues{};
        const std::string pair = vector ? vector->GetMarkerPair() : std::string();
        out.Printf("  %-16s %5s %8.4lf %13.4lf %13.4lf %13.4lf %13.4lf\n", pair.c_str(), RatioText(v).c_str(),
                   v.rms, v.d[0], v.d[1], v.d[2], v.length);
        rowLengths += v.length;
    }
    out.Write(std::string(90, '-') + "\n");
    out.Printf(" %6s(%2d %s)", LoopTypeText(m_type).c_str(), GetVectorCount(), kBaselineText);
    out.Printf(" %s = %sppm\n", kRelativeErrorText, platform::Format("%6.2lf", t.ppmPerVector).c_str());
    out.Printf(" EX = %7.4lf, EY = %7.4lf, EZ = %7.4lf,", t.ex, t.ey, t.ez);
    out.Printf(" DS = %12.4lf\n", rowLengths);
    out.Printf(" %s\n", !t.assessable ? kNotAssessableText : t.passed ? kPassedText : kFailedText);
    out.Write(std::string(92, '=') + "\n");
    out.Write("\n");
}

// A row that exists at the index is rewritten whatever the caller says:
// the loop list writes its rows again right after a search refilled them.
void CCycle::FillListRow(CVestrelDoc*, int row, platform::ListRows* list, bool) {
    // The list has no options argument to pass on, so the limits come from the member pointer;
    // until that is set, no row is written.
    if (!list || !m_options) return;
    const std::string title =
        platform::Format("C%d%s(%d%s)", row, GetName().c_str(), GetVectorCount(), kBaselineText);
    if (row >= list->RowCount()) {
        // InsertRow's return value replaces the index, so the remaining columns go to the row
        // actually created. The title keeps the number that was asked for.
        row = list->InsertRow(row, title);
        list->SetRowData(row, this);
        list->SetImage(row, 10);
    } else {
        list->SetText(row, 0, title);
    }
    const ClosureTest t = CheckClosure(*m_options);
    list->SetText(row, 1, LoopTypeText(m_type));
    list->SetText(row, 2, t.passed ? "通过" : "失败");
    const double values[] = {t.totalLength, t.ex, t.ey, t.ez, t.ppmPerVector};
    // Columns 0 to 2 hold title, type and verdict, hence the offset: column 3 shows values[0], the
    // total length, and column 7 shows values[4], the ppm per vector.
    for (int column = 3; column <= 7; ++column)
        list->SetText(row, column, platform::Format("%.6lf", values[column - 3]));
}

int CCycle::FillPropertyGrid(platform::PropertyGrid* grid) {
    if (!grid) return 0;
    const auto add = [grid](platform::PropertyGrid::ItemId group, const std::string& name, std::string value) {
        grid->AddProperty(group, {name, std::move(value), name, 0, false, {}});
    };
    const platform::PropertyGrid::ItemId general = grid->AddGroup("常规");
    add(general, "类型", LoopTypeText(m_type));
    add(general, "基线数量", std::to_string(GetVectorCount()));
    for (const CVector* vector : m_vectors) {
        if (!vector) continue;
        const VectorClosureValues v = ReadClosureValues(*vector);
        // Every vector's group has the same caption, so only the returned id ties the properties
        // to the right one.
        const platform::PropertyGrid::ItemId group = grid->AddGroup(kBaselineText);
        add(group, kBaselineText, vector->GetName());
        add(group, "Radio", RatioText(v));
        add(group, "RMS", platform::Format("%.5lf", v.rms));
        add(group, "DX", platform::Format("%.5lf", v.d[0]));
        add(group, "DY", platform::Format("%.5lf", v.d[1]));
        add(group, "DZ", platform::Format("%.5lf", v.d[2]));
        add(group, kDistanceText, platform::Format("%.5lf", v.length));
    }
    return 0;
}
