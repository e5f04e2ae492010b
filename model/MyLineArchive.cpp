// The archive block every kind of line writes first. Items that old versions
// of the program filled and nothing reads now are written as zeros or empty
// texts and skipped on load; they stay because the file format has them.
#include "model/ArchiveFields.h"
#include "model/MyLine.h"
#include "model/Residual.h"
#include "model/Satellite.h"
#include "platform/Archive.h"

namespace {

// Every object record takes at least its two-byte tag.
constexpr size_t kMinObjectBytes = 2;

using modelarchive::ReadWords;
using modelarchive::Reserved;
using modelarchive::Value;
using modelarchive::WriteWords;

// An array of owned objects of class T.
template <class T>
void ObjectArray(platform::Archive& ar, std::vector<T*>& list) {
    if (ar.IsStoring()) {
        ar.WriteCount(list.size());
        for (T* object : list) ar.WriteObject(object);
        return;
    }
    const uint32_t n = ar.ReadCount(kMinObjectBytes);
    std::vector<std::unique_ptr<T>> loaded;
    loaded.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        std::unique_ptr<T> object = ar.ReadObject<T>();
        if (object) loaded.push_back(std::move(object));
    }
    for (T* object : list) delete object;
    list.clear();
    for (auto& object : loaded) list.push_back(object.release());
}

}  // namespace

void CMyLine::RebuildSatelliteMap() {
    m_satelliteMap.clear();
    for (CSatellite* s : m_satellites) m_satelliteMap[s->GetId()] = s;
}

void CMyLine::SerializeCommon(platform::Archive& ar, int schema) {
    const bool storing = ar.IsStoring();
    std::string name = storing ? GetName() : std::string();
    if (storing || (schema >= 1 && schema <= 4)) {
        Value(ar, name);
        Reserved<int32_t>(ar, 2);
        Value(ar, m_resultRecordCount);
        Value(ar, m_chosenFlag);
        Value(ar, m_chosenType);
        Reserved<int32_t>(ar);
        Reserved<std::string>(ar, 2);
        int32_t shown = IsShown();
        Value(ar, shown);
        Value(ar, m_startPath);
        Value(ar, m_endPath);
        Reserved<int32_t>(ar, 3);
        Value(ar, m_windowStart);
        Value(ar, m_windowEnd);
        Reserved<int32_t>(ar);
        int32_t selected = IsSelected();
        Value(ar, selected);
        Reserved<double>(ar, 3);
        Reserved<int32_t>(ar, 4);
        if (!storing) {
            SetShown(shown);
            SetSelected(selected);
        }
    }
    if (storing) {
        WriteWords(ar, m_bands);
    } else {
        m_bands = ReadWords<uint16_t>(ar);
    }
    ObjectArray(ar, m_residuals);
    ObjectArray(ar, m_satellites);
    if (!storing) {
        RebuildSatelliteMap();
        SetName(name);
    }
}
