#include "model/MyObject.h"

#include <atomic>

VESTREL_IMPLEMENT_DYNAMIC(CMyObject, platform::Serializable)

void CMyObject::SetShown(int shown) {
    m_shown = static_cast<uint8_t>(shown);
    if (!m_shown) m_selected = 0;
}

int CMyObject::IsDrawnForClass(MapDrawFlags flags, MapDrawFlags classBit) const {
    if ((flags & classBit) == 0) return 0;
    if (flags & kDrawAllObjects) return 1;
    if (flags & kDrawSelectedOnly) return m_selected;
    return 0;
}

void CMyObject::Serialize(platform::Archive&) {}
int CMyObject::EditProperties(CVestrelDoc*) { return 0; }
int CMyObject::FillPropertyGrid(platform::PropertyGrid*) { return 0; }
bool CMyObject::OnPropertyChanged(const platform::GridProperty&) { return false; }
int CMyObject::GetObjectType() const { return kObjectTypeNone; }
void CMyObject::SetObjectKind(int kind) { m_objectKind = kind; }
int CMyObject::GetObjectKind() const { return m_objectKind; }
CSatellite* CMyObject::GetSatellite(int) { return nullptr; }
int CMyObject::GetSatelliteCount() const { return 0; }
bool CMyObject::IsLine() const { return false; }
void CMyObject::DrawSkyPlot(platform::Canvas*, const platform::Rect&) {}
void CMyObject::DrawQualityPlot(platform::Canvas*, const platform::Rect&, int, double&, int&) {}
int CMyObject::NextShownSatellite(int) { return 0; }
int CMyObject::PrevShownSatellite(int) { return 0; }
int CMyObject::ListShownSatellites(std::vector<SatBandPair>&, std::vector<int>&) { return 0; }
bool CMyObject::GetMapExtent(int, MapExtent*) { return false; }
void CMyObject::UpdateScreenPos(MapTransform) {}
void CMyObject::DrawOnMap(platform::Canvas*, MapDrawFlags, bool, CVestrelDoc*) {}
void CMyObject::FillListRow(CVestrelDoc*, int, platform::ListRows*, bool) {}
int CMyObject::IsDrawnFor(MapDrawFlags flags) const { return (flags & kDrawAllObjects) ? 1 : 0; }

namespace {
std::atomic<MapObjectDeletionHook> g_deletionHook{nullptr};
}

MapObjectDeletionHook SetMapObjectDeletionHook(MapObjectDeletionHook hook) {
    return g_deletionHook.exchange(hook);
}

void DeleteMapObject(CMyObject* object) {
    if (!object) return;
    if (const MapObjectDeletionHook hook = g_deletionHook.load()) hook(object);
    delete object;
}
