#include "model/MyObjectSet.h"

#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "platform/Archive.h"
#include "platform/Text.h"

VESTREL_IMPLEMENT_SERIAL(CMyObjectSet, CMyObject, 1, platform::SchemaPolicy::Versionable)
VESTREL_IMPLEMENT_SERIAL(CObsFileSet, CMyObjectSet, 1, platform::SchemaPolicy::Versionable)
VESTREL_IMPLEMENT_SERIAL(CStationSet, CMyObjectSet, 1, platform::SchemaPolicy::Versionable)
VESTREL_IMPLEMENT_SERIAL(CVectorSet, CMyObjectSet, 5, platform::SchemaPolicy::Versionable)
VESTREL_IMPLEMENT_SERIAL(CBaselineSet, CMyObjectSet, 5, platform::SchemaPolicy::Versionable)
VESTREL_IMPLEMENT_SERIAL(CNoteSet, CMyObjectSet, 1, platform::SchemaPolicy::Versionable)

namespace {

// Every member record takes at least its two-byte tag.
constexpr size_t kMinMemberBytes = 2;

}  // namespace

CMyObjectSet::~CMyObjectSet() {
    DestroyMembers(true);
}

CMyObject* CMyObjectSet::GetAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_members[static_cast<size_t>(index)];
}

void CMyObjectSet::Add(CMyObject* object) {
    m_members.push_back(object);
}

void CMyObjectSet::InsertAt(int index, CMyObject* object) {
    if (index < 0) throw std::out_of_range("set index " + std::to_string(index));
    const auto at = static_cast<size_t>(index);
    if (at >= m_members.size()) {
        m_members.resize(at);
        m_members.push_back(object);
        return;
    }
    m_members.insert(m_members.begin() + index, object);
}

void CMyObjectSet::AddByName(CMyObject* object) {
    const std::string name = object ? object->GetName() : std::string();
    for (size_t i = 0; i < m_members.size(); ++i) {
        const CMyObject* entry = m_members[i];
        if (!entry || platform::CompareMultibyte(entry->GetName(), name) <= 0) {
            m_members.insert(m_members.begin() + static_cast<std::ptrdiff_t>(i), object);
            return;
        }
    }
    m_members.push_back(object);
}

void CMyObjectSet::RemoveAt(int index, bool destroy) {
    if (index < 0 || index >= GetCount()) throw std::out_of_range("set index " + std::to_string(index));
    CMyObject* object = m_members[static_cast<size_t>(index)];
    m_members.erase(m_members.begin() + index);
    // A pointer held twice must survive for the entry that still holds it.
    if (destroy && IndexOf(object) < 0) DeleteMapObject(object);
}

int CMyObjectSet::IndexOf(const CMyObject* object) const {
    for (int i = GetCount() - 1; i >= 0; --i)
        if (m_members[static_cast<size_t>(i)] == object) return i;
    return -1;
}

void CMyObjectSet::DeleteAll() {
    DestroyMembers(false);
}

void CMyObjectSet::DestroyMembers(bool lastFirst) {
    std::vector<CMyObject*> members;
    members.swap(m_members);
    std::unordered_set<const CMyObject*> deleted;
    const auto destroy = [&deleted](CMyObject* object) {
        if (object && deleted.insert(object).second) DeleteMapObject(object);
    };
    if (lastFirst) {
        for (auto it = members.rbegin(); it != members.rend(); ++it) destroy(*it);
    } else {
        for (CMyObject* object : members) destroy(object);
    }
}

const platform::RuntimeClass* CMyObjectSet::MemberClass() const {
    return &CMyObject::StaticRuntimeClass();
}

void CMyObjectSet::Serialize(platform::Archive& ar) {
    // The set's own stored schema carries no meaning for its layout.
    SerializeMembers(ar);
}

void CMyObjectSet::SerializeMembers(platform::Archive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(m_members.size());
        for (CMyObject* member : m_members) ar.WriteObject(member);
        return;
    }
    DeleteAll();
    const uint32_t count = ar.ReadCount(kMinMemberBytes);
    const platform::RuntimeClass* memberClass = MemberClass();
    m_members.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<CMyObject> member = ar.ReadObject<CMyObject>();
        // The document casts members by their set: a foreign class here
        // would be used as something it is not.
        if (member && (!memberClass || !member->IsKindOf(*memberClass))) {
            const std::string_view found = member->GetRuntimeClass().Name();
            const std::string_view expected = memberClass ? memberClass->Name() : std::string_view("(unknown)");
            throw platform::ArchiveError(
                platform::ArchiveError::Cause::BadClass,
                "archive offset " + std::to_string(ar.Position()) + ": a " + std::string(found) + " where " +
                    std::string(GetRuntimeClass().Name()) + " holds only " + std::string(expected));
        }
        m_members.push_back(member.release());
    }
}

const platform::RuntimeClass* CObsFileSet::MemberClass() const {
    return platform::RuntimeClass::FromName("CObsFile");
}

const platform::RuntimeClass* CStationSet::MemberClass() const {
    return platform::RuntimeClass::FromName("CStation");
}

namespace {

struct SettingsBlockSlot {
    std::mutex mutex;
    CVectorSet::SettingsBlockIo io;
};

SettingsBlockSlot& TheSettingsBlock() {
    static SettingsBlockSlot slot;
    return slot;
}

}  // namespace

void CVectorSet::SetSettingsBlockIo(SettingsBlockIo io) {
    SettingsBlockSlot& slot = TheSettingsBlock();
    std::lock_guard lock(slot.mutex);
    slot.io = std::move(io);
}

void CVectorSet::Serialize(platform::Archive& ar) {
    // The block's version is the set's own stored schema, read before the
    // members replace the archive's notion of the current object.
    const int version = ar.IsStoring() ? StaticRuntimeClass().Schema() : ar.GetObjectSchema();
    SerializeMembers(ar);
    SettingsBlockIo io;
    {
        SettingsBlockSlot& slot = TheSettingsBlock();
        std::lock_guard lock(slot.mutex);
        io = slot.io;
    }
    if (!io) throw std::logic_error("CVectorSet: no processing-settings block reader is installed");
    io(ar, version);
}

const platform::RuntimeClass* CVectorSet::MemberClass() const {
    return platform::RuntimeClass::FromName("CVector");
}

void CBaselineSet::Serialize(platform::Archive& ar) {
    if (ar.IsLoading()) m_schema = ar.GetObjectSchema();
    SerializeMembers(ar);
}

const platform::RuntimeClass* CBaselineSet::MemberClass() const {
    return platform::RuntimeClass::FromName("CBaseline");
}

void CNoteSet::Serialize(platform::Archive&) {}
