// The project file's archive: the byte format of the MFC archive, written
// and read field by field. Scalars are little-endian; strings carry a 1-, 3-
// or 7-byte length prefix; counts are a word or 0xFFFF and a uint32; objects
// are records with class tags and one shared index table of classes and
// objects, so that an object or class met again is written as its index.
//
// Reading never trusts the file: every length and count is checked against
// the bytes left, only registered classes are created, a read object must be
// of the class the caller expects (or derived from it), and any fault throws
// ArchiveError before a byte past the end is touched.
#pragma once

#include <bit>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/ByteCursor.h"
#include "platform/RuntimeClass.h"

namespace platform {

class ArchiveError : public std::runtime_error {
public:
    enum class Cause {
        EndOfFile,  // the data ends inside a value
        BadLength,  // a string length or count larger than the bytes left, or not writable
        BadClass,   // unknown class, or not the class the reader expects
        BadSchema,  // a stored schema that a non-versionable class does not read
        BadIndex,   // a class or object index that the table does not hold as such
        TooDeep,    // objects nested deeper than any project holds
        FileError,  // the file could not be read or written
    };

    ArchiveError(Cause cause, const std::string& message) : std::runtime_error(message), m_cause(cause) {}
    Cause GetCause() const { return m_cause; }

private:
    Cause m_cause;
};

class Archive {
public:
    // An archive that stores into memory (Bytes, SaveToFile).
    Archive();
    // An archive that loads these bytes.
    explicit Archive(std::vector<std::uint8_t> bytes);
    // No project comes near this size; a file larger is refused unread.
    static constexpr std::uint64_t kLargestFile = std::uint64_t{1} << 30;
    // An archive that loads the whole file. Only a regular file of at most
    // maxBytes is read: a FIFO, a device or a larger file throws a
    // FileError at once, with the reason after the last ": ".
    static Archive LoadFile(const std::filesystem::path& path, std::uint64_t maxBytes = kLargestFile);
    // An archive that loads only the first count bytes of such a file (all
    // of a shorter one), to judge a file by its start before it is read
    // whole; refuses what LoadFile refuses, the same way.
    static Archive LoadFileStart(const std::filesystem::path& path, size_t count, std::uint64_t maxBytes = kLargestFile);

    // The archive hands out its own position in the table of read objects,
    // so it is neither copied nor moved.
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool IsStoring() const { return m_storing; }
    bool IsLoading() const { return !m_storing; }

    // Storing: what has been written so far. Loading: the whole input.
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    // Writes the stored bytes to a file through a temporary file in the same
    // folder that then replaces the target, so a failed save leaves the old
    // file whole.
    void SaveToFile(const std::filesystem::path& path) const;

    // Loading: offset of the next byte and the bytes not yet read.
    size_t Position() const { return m_storing ? m_bytes.size() : m_in.Position(); }
    size_t BytesLeft() const { return m_storing ? 0 : m_in.Remaining(); }

    // Fixed-width scalars; bool is one byte (0 or 1; any non-zero byte reads
    // as true). Other types are refused at compile time, so a char or an
    // enum never silently changes width: cast it to the width of the format.
    Archive& operator<<(std::int8_t v) { return Put(v); }
    Archive& operator<<(std::uint8_t v) { return Put(v); }
    Archive& operator<<(std::int16_t v) { return Put(v); }
    Archive& operator<<(std::uint16_t v) { return Put(v); }
    Archive& operator<<(std::int32_t v) { return Put(v); }
    Archive& operator<<(std::uint32_t v) { return Put(v); }
    Archive& operator<<(std::int64_t v) { return Put(v); }
    Archive& operator<<(std::uint64_t v) { return Put(v); }
    Archive& operator<<(float v) { return Put(v); }
    Archive& operator<<(double v) { return Put(v); }
    Archive& operator<<(bool v) { return Put(std::uint8_t(v ? 1 : 0)); }
    template <class T>
    Archive& operator<<(T) = delete;

    Archive& operator>>(std::int8_t& v) { return Take(v); }
    Archive& operator>>(std::uint8_t& v) { return Take(v); }
    Archive& operator>>(std::int16_t& v) { return Take(v); }
    Archive& operator>>(std::uint16_t& v) { return Take(v); }
    Archive& operator>>(std::int32_t& v) { return Take(v); }
    Archive& operator>>(std::uint32_t& v) { return Take(v); }
    Archive& operator>>(std::int64_t& v) { return Take(v); }
    Archive& operator>>(std::uint64_t& v) { return Take(v); }
    Archive& operator>>(float& v) { return Take(v); }
    Archive& operator>>(double& v) { return Take(v); }
    Archive& operator>>(bool& v);
    template <class T>
    Archive& operator>>(T&) = delete;

    // Strings: our UTF-8 text is written as it stands. On load a string
    // that is not valid UTF-8 comes from the Windows program and is read as
    // code page 936.
    Archive& operator<<(std::string_view text);
    Archive& operator<<(const std::string& text) { return *this << std::string_view(text); }
    Archive& operator<<(const char* text) { return *this << std::string_view(text); }
    Archive& operator>>(std::string& text);

    // Array counts. ReadCount refuses a count of more items than the bytes
    // left could hold at minBytesPerItem each.
    void WriteCount(std::uint64_t count);
    std::uint32_t ReadCount(size_t minBytesPerItem = 1);

    // Raw blocks of a fixed documented size.
    void WriteBytes(std::span<const std::uint8_t> bytes);
    void ReadBytes(std::span<std::uint8_t> out);

    // Writes an object reference: null, an object met before (its index),
    // or the class tag (new or its index) followed by the object's block.
    void WriteObject(Serializable* object);

    // Reads an object the caller will own: null, or a new object of class T
    // or one derived from it. A reference to an object read before is
    // refused, since two owners would delete one object twice.
    template <class T>
    std::unique_ptr<T> ReadObject() {
        std::unique_ptr<Serializable> object = ReadNewObject(T::StaticRuntimeClass());
        if (!object) return nullptr;
        T* typed = dynamic_cast<T*>(object.get());
        if (!typed) ThrowNotDerived(object->GetRuntimeClass(), T::StaticRuntimeClass());
        object.release();
        return std::unique_ptr<T>(typed);
    }

    // Reads a reference to an object that this archive has already read and
    // handed to its owner: null, or that object (of class T or derived).
    template <class T>
    T* ReadObjectReference() {
        Serializable* object = ReadEarlierObject(T::StaticRuntimeClass());
        if (!object) return nullptr;
        T* typed = dynamic_cast<T*>(object);
        if (!typed) ThrowNotDerived(object->GetRuntimeClass(), T::StaticRuntimeClass());
        return typed;
    }

    // Reads an object that may have been read before: null, a reference to
    // an object met earlier (returned, created stays empty), or a new
    // object of class T or derived (returned, and owned through created).
    // For lists whose members another owner may have read first.
    template <class T>
    T* ReadObjectOrReference(std::unique_ptr<T>& created) {
        std::unique_ptr<Serializable> fresh;
        Serializable* object = ReadNewOrEarlierObject(T::StaticRuntimeClass(), fresh);
        if (!object) return nullptr;
        T* typed = dynamic_cast<T*>(object);
        if (!typed) ThrowNotDerived(object->GetRuntimeClass(), T::StaticRuntimeClass());
        if (fresh) {
            fresh.release();
            created.reset(typed);
        }
        return typed;
    }

    // The schema stored with the object whose block is being read; the
    // outer object's schema again once a member object has been read.
    // -1 outside any object and while storing.
    int GetObjectSchema() const { return m_objectSchema; }

private:
    template <class T>
    Archive& Put(T v) {
        RequireStoring();
        const auto u = std::bit_cast<std::conditional_t<sizeof(T) == 1, std::uint8_t,
                                     std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                     std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>>(v);
        for (size_t i = 0; i < sizeof(T); ++i) m_bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
        return *this;
    }
    template <class T>
    Archive& Take(T& v) {
        Need(sizeof(T));
        v = m_in.Get<T>();
        return *this;
    }

    struct Tag;
    struct LoadedEntry {
        const RuntimeClass* cls;
        Serializable* object;  // null for a class entry
        std::uint16_t schema;  // schema stored with the class
    };

    void RequireStoring() const;
    void Need(size_t n);
    [[noreturn]] void Fail(ArchiveError::Cause cause, size_t offset, const std::string& what) const;
    [[noreturn]] void ThrowNotDerived(const RuntimeClass& found, const RuntimeClass& expected);

    std::uint32_t NextIndex();
    void WriteIndex(std::uint32_t index, bool isClass);
    void WriteClassTag(const RuntimeClass& cls);

    Tag ReadTag();
    const LoadedEntry& ReadClassOf(const Tag& tag, const RuntimeClass& expected);
    std::unique_ptr<Serializable> ReadNewObject(const RuntimeClass& expected);
    std::unique_ptr<Serializable> ReadNewObjectOf(const Tag& tag, const RuntimeClass& expected);
    Serializable* ReadNewOrEarlierObject(const RuntimeClass& expected, std::unique_ptr<Serializable>& created);
    Serializable* ReadEarlierObject(const RuntimeClass& expected);
    Serializable* EarlierObject(const Tag& tag, const RuntimeClass& expected);

    bool m_storing;
    std::vector<std::uint8_t> m_bytes;
    ByteCursor m_in;

    // Storing: index of every class and object written.
    std::unordered_map<const RuntimeClass*, std::uint32_t> m_storedClasses;
    std::unordered_map<const Serializable*, std::uint32_t> m_storedObjects;
    std::uint32_t m_nextIndex = 1;

    // Loading: entry i is the class or object given index i (entry 0 is null).
    std::vector<LoadedEntry> m_loaded;
    int m_objectSchema = -1;
    int m_depth = 0;
    bool m_broken = false;  // an object read failed; its table entries may dangle
};

}  // namespace platform
