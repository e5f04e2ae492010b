// Owning, ordered sets of project objects. A set owns its members (null
// entries are allowed), finds them by index or pointer, inserts new ones by
// name, and archives them as object records so each member is recreated
// from its class name on load. A member read from a file must be of the
// set's member class; anything else is refused as an archive error.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/MyObject.h"

namespace platform {
class Archive;
}

class CMyObjectSet : public CMyObject {
    VESTREL_DECLARE_SERIAL(CMyObjectSet)

public:
    CMyObjectSet() = default;
    ~CMyObjectSet() override;

    int GetCount() const { return static_cast<int>(m_members.size()); }
    // Null when the index is out of range.
    CMyObject* GetAt(int index) const;
    // The set takes ownership of what is added.
    void Add(CMyObject* object);
    // Inserts before the index; an index at or beyond the count grows the
    // array with null entries up to it. A negative index throws.
    void InsertAt(int index, CMyObject* object);
    // Inserts before the first entry that is null or whose name is not
    // greater in byte order, so a set filled this way lists names
    // descending and an equal name goes in front of the first equal one.
    void AddByName(CMyObject* object);
    // Removes the entry; with destroy set the object is deleted too, unless
    // another entry still holds it. An index out of range throws.
    void RemoveAt(int index, bool destroy);
    // The last index that holds the pointer, -1 when absent.
    int IndexOf(const CMyObject* object) const;
    // Deletes every member (each object once, however often it is held)
    // from the first to the last, then empties the set.
    void DeleteAll();

    void Serialize(platform::Archive& ar) override;

protected:
    // The class every member read from a file must be of (or derive from);
    // null when that class is not registered in this program.
    virtual const platform::RuntimeClass* MemberClass() const;
    // Writes or reads the member array.
    void SerializeMembers(platform::Archive& ar);

private:
    // Deletes the members from last to first (or first to last), each once.
    void DestroyMembers(bool lastFirst);

    std::vector<CMyObject*> m_members;  // owned; entries may be null
};

// The observation files of a project.
class CObsFileSet : public CMyObjectSet {
    VESTREL_DECLARE_SERIAL(CObsFileSet)

protected:
    const platform::RuntimeClass* MemberClass() const override;
};

// The stations of a project.
class CStationSet : public CMyObjectSet {
    VESTREL_DECLARE_SERIAL(CStationSet)

protected:
    const platform::RuntimeClass* MemberClass() const override;
};

// The static vectors of a project. Behind its members the archive record
// carries a processing-settings block of old files' making: written from
// default settings, read and dropped.
class CVectorSet : public CMyObjectSet {
    VESTREL_DECLARE_SERIAL(CVectorSet)

public:
    void Serialize(platform::Archive& ar) override;

    // Writes a default processing-settings block when the archive stores;
    // reads one of the given version and drops it when it loads. The
    // processing settings live above this layer, so their owner installs it.
    using SettingsBlockIo = std::function<void(platform::Archive& ar, int version)>;
    static void SetSettingsBlockIo(SettingsBlockIo io);

protected:
    const platform::RuntimeClass* MemberClass() const override;
};

// The kinematic baselines of a project. It keeps the schema its record was
// read with: the document versions the processing settings after it by it.
class CBaselineSet : public CMyObjectSet {
    VESTREL_DECLARE_SERIAL(CBaselineSet)

public:
    void Serialize(platform::Archive& ar) override;
    // The schema of the record last read (1-5); meaningless after a store.
    int GetSchema() const { return m_schema; }

protected:
    const platform::RuntimeClass* MemberClass() const override;

private:
    int32_t m_schema = 0;
};

// A set that old projects stored; it has no members and its archive record
// is its class header alone.
class CNoteSet : public CMyObjectSet {
    VESTREL_DECLARE_SERIAL(CNoteSet)

public:
    void Serialize(platform::Archive& ar) override;
};
