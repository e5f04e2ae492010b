// The station's record in the project file. Newer schemas added items at
// the front, so an older record is a suffix of the newest one.
#include "model/Station.h"
#include "platform/Archive.h"

namespace {

void Triple(platform::Archive& ar, BLH& p) {
    if (ar.IsStoring())
        ar << p.B << p.L << p.H;
    else
        ar >> p.B >> p.L >> p.H;
}

void Doubles(platform::Archive& ar, double* v, int n) {
    for (int i = 0; i < n; ++i) {
        if (ar.IsStoring())
            ar << v[i];
        else
            ar >> v[i];
    }
}

void Int(platform::Archive& ar, int32_t& v) {
    if (ar.IsStoring())
        ar << v;
    else
        ar >> v;
}

// A reserved item: written as zero, read and dropped.
template <class T>
void Reserved(platform::Archive& ar) {
    T v{};
    if (ar.IsStoring())
        ar << v;
    else
        ar >> v;
}

}  // namespace

void CStation::Serialize(platform::Archive& ar) {
    const int schema = ar.IsStoring() ? StaticRuntimeClass().Schema() : ar.GetObjectSchema();
    std::string name = ar.IsStoring() ? GetName() : std::string();
    if (schema >= 1 && schema <= 4) {
        if (schema >= 4) Int(ar, m_knownFromXyz);
        if (schema >= 3) Doubles(ar, m_knownErrors, 3);
        if (schema >= 2) {
            Reserved<int32_t>(ar);
            Reserved<int32_t>(ar);
            int32_t selected = IsSelected();
            Int(ar, selected);
            if (ar.IsLoading()) SetSelected(selected);
        }
        Int(ar, m_role);
        Triple(ar, m_approx);
        if (ar.IsStoring())
            ar << name;
        else
            ar >> name;
        Int(ar, m_inAdjustment);
        Triple(ar, m_current);
        Reserved<double>(ar);
        Doubles(ar, m_freeCov, 6);
        Int(ar, m_knownKind);
        Int(ar, m_knownActive);
        Doubles(ar, m_known, 3);
        Triple(ar, m_3d);
        Reserved<double>(ar);
        Doubles(ar, m_3dCov, 6);
        Doubles(ar, &m_2d.N, 1);
        Doubles(ar, &m_2d.E, 1);
        Doubles(ar, &m_2d.H, 1);
        Reserved<double>(ar);
        Doubles(ar, m_2dCov, 3);
        Doubles(ar, &m_fittedHeight, 1);
        Doubles(ar, &m_fittedHeightError, 1);
    }
    if (ar.IsLoading()) SetName(name);
}
