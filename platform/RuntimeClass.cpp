#include "platform/RuntimeClass.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

namespace platform {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, const RuntimeClass*, std::less<>> byName;
};

// Built on first use, so registrars in any translation unit may run first.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

RuntimeClass::RuntimeClass(const char* name, std::uint16_t schema, SchemaPolicy policy, Factory factory,
                           const RuntimeClass* base)
    : m_name(name), m_schema(schema), m_policy(policy), m_factory(factory), m_base(base) {}

bool RuntimeClass::IsDerivedFrom(const RuntimeClass& base) const {
    for (const RuntimeClass* cls = this; cls; cls = cls->m_base)
        if (cls == &base) return true;
    return false;
}

bool RuntimeClass::AcceptsSchema(std::uint16_t storedSchema) const {
    return IsVersionable() || storedSchema == m_schema;
}

std::unique_ptr<Serializable> RuntimeClass::CreateObject() const {
    return m_factory ? m_factory() : nullptr;
}

void RuntimeClass::Register(const RuntimeClass& cls) {
    if (!cls.m_factory)
        throw std::logic_error("class " + std::string(cls.Name()) + " cannot be created, so it is not registered");
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    if (!registry.byName.emplace(std::string(cls.Name()), &cls).second)
        throw std::logic_error("two classes are registered as " + std::string(cls.Name()));
}

const RuntimeClass* RuntimeClass::FromName(std::string_view name) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.byName.find(name);
    return it == registry.byName.end() ? nullptr : it->second;
}

void Serializable::Serialize(Archive&) {}

const RuntimeClass& Serializable::StaticRuntimeClass() {
    static const RuntimeClass cls("Serializable", 0xFFFF, SchemaPolicy::Fixed, nullptr, nullptr);
    return cls;
}

const RuntimeClass& Serializable::GetRuntimeClass() const {
    return StaticRuntimeClass();
}

}  // namespace platform
