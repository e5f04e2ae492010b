// Run-time class records of the objects that a project file stores: the
// class name written into the file, the schema, whether older (or other)
// schemas may be read, how to create an empty object and the base class.
// Only registered classes can be created from a name read out of a file.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace platform {

class Archive;
class Serializable;

enum class SchemaPolicy {
    Fixed,        // a stored object must carry exactly the class's schema
    Versionable,  // any stored schema is read; Serialize asks the archive which
};

class RuntimeClass {
public:
    using Factory = std::unique_ptr<Serializable> (*)();

    // name must live as long as the program (a string literal).
    RuntimeClass(const char* name, std::uint16_t schema, SchemaPolicy policy, Factory factory,
                 const RuntimeClass* base);
    RuntimeClass(const RuntimeClass&) = delete;
    RuntimeClass& operator=(const RuntimeClass&) = delete;

    std::string_view Name() const { return m_name; }
    std::uint16_t Schema() const { return m_schema; }
    bool IsVersionable() const { return m_policy == SchemaPolicy::Versionable; }
    const RuntimeClass* Base() const { return m_base; }

    // True for this class itself and every class it derives from.
    bool IsDerivedFrom(const RuntimeClass& base) const;

    // Whether an object stored with this schema can be read by the class.
    bool AcceptsSchema(std::uint16_t storedSchema) const;

    // A new empty object; null for a class that has no factory (abstract bases).
    std::unique_ptr<Serializable> CreateObject() const;

    // Adds a class with a factory to the process-wide registry. A second
    // class under a name already taken, or a class without a factory, is a
    // programming error and throws std::logic_error.
    static void Register(const RuntimeClass& cls);

    // The registered class of that name, or null. This is the only way an
    // archive turns a name from a file into an object.
    static const RuntimeClass* FromName(std::string_view name);

private:
    const char* m_name;
    std::uint16_t m_schema;
    SchemaPolicy m_policy;
    Factory m_factory;
    const RuntimeClass* m_base;
};

// Base of every object that an archive can store and load.
class Serializable {
public:
    virtual ~Serializable() = default;

    // Writes the object's block when the archive stores, reads it when it
    // loads. The base stores nothing.
    virtual void Serialize(Archive& ar);

    virtual const RuntimeClass& GetRuntimeClass() const;
    static const RuntimeClass& StaticRuntimeClass();

    bool IsKindOf(const RuntimeClass& cls) const { return GetRuntimeClass().IsDerivedFrom(cls); }

protected:
    Serializable() = default;
    Serializable(const Serializable&) = default;
    Serializable& operator=(const Serializable&) = default;
};

// Registers a class while the program starts (one static object per class).
struct RuntimeClassRegistrar {
    explicit RuntimeClassRegistrar(const RuntimeClass& cls) { RuntimeClass::Register(cls); }
};

}  // namespace platform

// In the class body: the class's own run-time class record.
#define VESTREL_DECLARE_DYNAMIC(ClassName)                                   \
public:                                                                      \
    static const ::platform::RuntimeClass& StaticRuntimeClass();            \
    const ::platform::RuntimeClass& GetRuntimeClass() const override;

// In the class body of a class that archives create by name.
#define VESTREL_DECLARE_SERIAL(ClassName) VESTREL_DECLARE_DYNAMIC(ClassName)

// In the .cpp of an abstract class that has a record of its own (so that
// archives can check "derived from it") but is never created by name.
#define VESTREL_IMPLEMENT_DYNAMIC(ClassName, BaseName)                              \
    const ::platform::RuntimeClass& ClassName::StaticRuntimeClass() {               \
        static const ::platform::RuntimeClass cls(#ClassName, 0xFFFF,               \
                                                  ::platform::SchemaPolicy::Fixed,  \
                                                  nullptr,                          \
                                                  &BaseName::StaticRuntimeClass()); \
        return cls;                                                                 \
    }                                                                               \
    const ::platform::RuntimeClass& ClassName::GetRuntimeClass() const { return StaticRuntimeClass(); }

// In the .cpp of a class that archives create by name; use it in the class's
// own namespace, since the unqualified class name is the name in the file.
// The class needs a default constructor (it may be private or protected).
#define VESTREL_IMPLEMENT_SERIAL(ClassName, BaseName, schema, policy)                         \
    const ::platform::RuntimeClass& ClassName::StaticRuntimeClass() {                         \
        static const ::platform::RuntimeClass cls(                                            \
            #ClassName, schema, policy,                                                       \
            []() -> std::unique_ptr<::platform::Serializable> { return std::unique_ptr<ClassName>(new ClassName); }, \
            &BaseName::StaticRuntimeClass());                                                 \
        return cls;                                                                           \
    }                                                                                         \
    const ::platform::RuntimeClass& ClassName::GetRuntimeClass() const { return StaticRuntimeClass(); } \
    static const ::platform::RuntimeClassRegistrar vestrelRuntimeClassRegistrar##ClassName(   \
        ClassName::StaticRuntimeClass());
