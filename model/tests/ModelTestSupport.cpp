#include "ModelTestSupport.h"

#include <map>
#include <mutex>

namespace mtest {

VESTREL_IMPLEMENT_SERIAL(CTestMember, CMyObject, 1, platform::SchemaPolicy::Versionable)
VESTREL_IMPLEMENT_SERIAL(CTestOther, CTestMember, 3, platform::SchemaPolicy::Versionable)

void CTestMember::Serialize(platform::Archive& ar) {
    if (ar.IsStoring()) {
        ar << GetName();
    } else {
        std::string name;
        ar >> name;
        SetName(name);
    }
}

void StandIn::Serialize(platform::Archive& ar) {
    if (ar.IsStoring()) {
        ar << GetName();
    } else {
        std::string name;
        ar >> name;
        SetName(name);
    }
}

namespace {

// Ties an index to its registered class; a slot is null until StandIns fills it.
const platform::RuntimeClass*& ClassSlot(int n) {
    static const platform::RuntimeClass* slots[4] = {};
    return slots[n];
}

// A factory takes no arguments, so the index is built in as a template parameter, one instance per
// entry of kStandInNames and in the same order.
template <int N>
std::unique_ptr<platform::Serializable> CreateStandIn() {
    return std::make_unique<StandIn>(*ClassSlot(N));
}

constexpr const char* kStandInNames[4] = {"CObsFile", "CStation", "CVector", "CBaseline"};
constexpr platform::RuntimeClass::Factory kFactories[4] = {CreateStandIn<0>, CreateStandIn<1>, CreateStandIn<2>,
                                                            CreateStandIn<3>};

// Registers each stand-in once, unless a real class took its name first.
const std::map<std::string_view, const platform::RuntimeClass*>& StandIns() {
    static std::map<std::string_view, const platform::RuntimeClass*> standIns;
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < 4; ++i) {
            if (platform::RuntimeClass::FromName(kStandInNames[i])) continue;
            // The registry keeps the record for the life of the program.
            static platform::RuntimeClass* owned[4];
            owned[i] = new platform::RuntimeClass(kStandInNames[i], 1, platform::SchemaPolicy::Versionable,
                                                  kFactories[i], &CMyObject::StaticRuntimeClass());
            // The slot is filled before Register makes the class findable, because the factory
            // dereferences it.
            ClassSlot(i) = owned[i];
            platform::RuntimeClass::Register(*owned[i]);
            standIns.emplace(kStandInNames[i], owned[i]);
        }
    });
    return standIns;
}

}  // namespace

const platform::RuntimeClass* StandInClass(std::string_view name) {
    const auto& standIns = StandIns();
    const auto it = standIns.find(name);
    return it == standIns.end() ? nullptr : it->second;
}

std::unique_ptr<CMyObject> MakeStandIn(std::string_view name, const std::string& objectName) {
    const platform::RuntimeClass* cls = StandInClass(name);
    if (!cls) return nullptr;
    auto object = std::make_unique<StandIn>(*cls);
    object->SetName(objectName);
    return object;
}

std::unique_ptr<CMyObject> MakeMember(std::string_view name, const std::string& objectName) {
    if (auto standIn = MakeStandIn(name, objectName)) return standIn;
    const platform::RuntimeClass* cls = platform::RuntimeClass::FromName(std::string(name));
    if (!cls) return nullptr;
    std::unique_ptr<CMyObject> object(dynamic_cast<CMyObject*>(cls->CreateObject().release()));
    if (object) object->SetName(objectName);
    return object;
}

Bytes MemberRecord(std::string_view name, const std::string& objectName) {
    const std::unique_ptr<CMyObject> member = MakeMember(name, objectName);
    return member ? Store(*member) : Bytes{};
}

Bytes MemberBody(std::string_view name, const std::string& objectName) {
    Bytes record = MemberRecord(name, objectName);
    // Three 16-bit fields make the 6: "CStation" has 8 letters, so its header is 14 bytes. An
    // unknown name gives an empty record, which is shorter than that and yields an empty body.
    const size_t header = 6 + name.size();  // new-class tag, schema, name length, name
    if (record.size() < header) return {};
    return Bytes(record.begin() + static_cast<std::ptrdiff_t>(header), record.end());
}

}  // namespace mtest
