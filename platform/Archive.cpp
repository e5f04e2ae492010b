#include "platform/Archive.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/AsideFile.h"
#include "platform/RegularFile.h"
#include "platform/TextEncoding.h"

namespace platform {
namespace {

constexpr std::uint16_t kNullTag = 0;
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kClassTag = 0x8000;        // or-ed with a class index
constexpr std::uint16_t kBigIndexTag = 0x7FFF;     // a uint32 index follows
constexpr std::uint32_t kBigClassTag = 0x80000000; // or-ed with a big class index
constexpr std::uint32_t kMaxIndex = 0x3FFFFFFE;    // the last index the format allows

// Deeper than any project nests objects; stops a crafted file from
// exhausting the stack with sets inside sets.
constexpr int kMaxDepth = 256;

// A class name from a file, safe to print.
std::string Printable(std::string_view bytes) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

// Messages start with std::string("..."): GCC 12 at -O3 takes the inlined
// insert at the front of `"literal" + std::string` for an overlapping copy and
// stops a Release build with a false -Wrestrict; appending is equal and clean.
std::string Quoted(std::string_view name) {
    return std::string("\"") + Printable(name) + "\"";
}

// The bytes a read gave, or the archive's error with the reason.
std::vector<std::uint8_t> ReadOrThrow(const std::filesystem::path& path, FileReadStatus status, std::vector<std::uint8_t> bytes,
                                      std::string why) {
    switch (status) {
        case FileReadStatus::Read: return bytes;
        case FileReadStatus::Missing: why = std::strerror(ENOENT); break;
        case FileReadStatus::Refused: break;
    }
    throw ArchiveError(ArchiveError::Cause::FileError, std::string("cannot read ") + path.string() + ": " + why);
}

}  // namespace

struct Archive::Tag {
    enum class Kind { Null, NewClass, Class, Object } kind;
    std::uint32_t index;  // of a class or an object met before
    size_t offset;        // where the tag starts
};

Archive::Archive() : m_storing(true), m_in(std::span<const std::uint8_t>{}) {}

Archive::Archive(std::vector<std::uint8_t> bytes)
    : m_storing(false), m_bytes(std::move(bytes)), m_in(m_bytes), m_loaded(1, LoadedEntry{nullptr, nullptr, 0}) {}

Archive Archive::LoadFile(const std::filesystem::path& path, std::uint64_t maxBytes) {
    std::vector<std::uint8_t> bytes;
    std::string why;
    const FileReadStatus status = ReadRegularFile(path, maxBytes, bytes, why);
    return Archive(ReadOrThrow(path, status, std::move(bytes), std::move(why)));
}

Archive Archive::LoadFileStart(const std::filesystem::path& path, size_t count, std::uint64_t maxBytes) {
    std::vector<std::uint8_t> bytes;
    std::string why;
    const FileReadStatus status = ReadRegularFileStart(path, maxBytes, count, bytes, why);
    return Archive(ReadOrThrow(path, status, std::move(bytes), std::move(why)));
}

void Archive::SaveToFile(const std::filesystem::path& path) const {
    RequireStoring();
    // A fresh name beside the target; open() applies the user's umask, so the
    // saved file gets the permissions any new file of theirs would.
    const std::string temp = AsideName(path).string();
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throw ArchiveError(ArchiveError::Cause::FileError, std::string("cannot create ") + temp + ": " + std::strerror(errno));
    size_t done = 0;
    while (done < m_bytes.size()) {
        const ssize_t n = ::write(fd, m_bytes.data() + done, m_bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const int err = errno;
    const bool written = done == m_bytes.size() && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        const int why = written && closed ? errno : err;
        ::unlink(temp.c_str());
        throw ArchiveError(ArchiveError::Cause::FileError, std::string("cannot write ") + path.string() + ": " + std::strerror(why));
    }
}

void Archive::RequireStoring() const {
    if (!m_storing) throw std::logic_error("writing to an archive that loads");
}

void Archive::Need(size_t n) {
    if (m_storing) throw std::logic_error("reading from an archive that stores");
    if (n > m_in.Remaining())
        Fail(ArchiveError::Cause::EndOfFile, m_in.Position(),
             std::string("the file ends: ") + std::to_string(n) + " byte(s) needed, " + std::to_string(m_in.Remaining()) + " left");
}

void Archive::Fail(ArchiveError::Cause cause, size_t offset, const std::string& what) const {
    throw ArchiveError(cause, std::string("archive offset ") + std::to_string(offset) + ": " + what);
}

void Archive::ThrowNotDerived(const RuntimeClass& found, const RuntimeClass& expected) {
    m_broken = true;  // the object was deleted, its table entry dangles
    throw ArchiveError(ArchiveError::Cause::BadClass, std::string("class ") + Quoted(found.Name()) +
                                                          " is registered as derived from " + Quoted(expected.Name()) +
                                                          " but is not");
}

Archive& Archive::operator>>(bool& v) {
    std::uint8_t b = 0;
    Take(b);
    v = b != 0;
    return *this;
}

// Length prefix: one byte below 255; else 0xFF and a word below 0xFFFE;
// else 0xFF, the word 0xFFFF and a uint32.
Archive& Archive::operator<<(std::string_view text) {
    RequireStoring();
    const size_t len = text.size();
    if (len < 0xFF) {
        Put(static_cast<std::uint8_t>(len));
    } else if (len < 0xFFFE) {
        Put(std::uint8_t(0xFF));
        Put(static_cast<std::uint16_t>(len));
    } else if (len <= 0xFFFFFFFFu) {
        Put(std::uint8_t(0xFF));
        Put(std::uint16_t(0xFFFF));
        Put(static_cast<std::uint32_t>(len));
    } else {
        Fail(ArchiveError::Cause::BadLength, Position(), std::string("a string of ") + std::to_string(len) + " bytes cannot be stored");
    }
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    return *this;
}

Archive& Archive::operator>>(std::string& text) {
    const size_t start = Position();
    std::uint8_t shortLen = 0;
    Take(shortLen);
    std::uint32_t len = shortLen;
    if (shortLen == 0xFF) {
        std::uint16_t wordLen = 0;
        Take(wordLen);
        len = wordLen;
        if (wordLen == 0xFFFE)  // the prefix of a UTF-16 string, never written in a project file
            Fail(ArchiveError::Cause::BadLength, start, "a wide-character string where narrow text belongs");
        if (wordLen == 0xFFFF) Take(len);
    }
    if (len > m_in.Remaining())
        Fail(ArchiveError::Cause::BadLength, start,
             std::string("string length ") + std::to_string(len) + " exceeds the " + std::to_string(m_in.Remaining()) + " bytes left");
    const auto bytes = m_in.GetBytes(len);
    text = LegacyToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return *this;
}

void Archive::WriteCount(std::uint64_t count) {
    RequireStoring();
    if (count < 0xFFFF) {
        Put(static_cast<std::uint16_t>(count));
    } else if (count <= 0xFFFFFFFFu) {
        Put(std::uint16_t(0xFFFF));
        Put(static_cast<std::uint32_t>(count));
    } else {
        Fail(ArchiveError::Cause::BadLength, Position(), std::string("a count of ") + std::to_string(count) + " cannot be stored");
    }
}

std::uint32_t Archive::ReadCount(size_t minBytesPerItem) {
    const size_t start = Position();
    std::uint16_t word = 0;
    Take(word);
    std::uint32_t count = word;
    if (word == 0xFFFF) Take(count);
    const size_t perItem = std::max<size_t>(minBytesPerItem, 1);
    if (count > m_in.Remaining() / perItem)
        Fail(ArchiveError::Cause::BadLength, start,
             std::string("count ") + std::to_string(count) + " exceeds what the " + std::to_string(m_in.Remaining()) +
                 " bytes left can hold");
    return count;
}

void Archive::WriteBytes(std::span<const std::uint8_t> bytes) {
    RequireStoring();
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

void Archive::ReadBytes(std::span<std::uint8_t> out) {
    Need(out.size());
    const auto bytes = m_in.GetBytes(out.size());
    std::copy(bytes.begin(), bytes.end(), out.begin());
}

std::uint32_t Archive::NextIndex() {
    if (m_nextIndex > kMaxIndex)
        Fail(ArchiveError::Cause::BadIndex, Position(), "more classes and objects than the format can index");
    return m_nextIndex++;
}

void Archive::WriteIndex(std::uint32_t index, bool isClass) {
    if (index < kBigIndexTag) {
        Put(static_cast<std::uint16_t>(isClass ? (kClassTag | index) : index));
    } else {
        Put(kBigIndexTag);
        Put(isClass ? (kBigClassTag | index) : index);
    }
}

void Archive::WriteClassTag(const RuntimeClass& cls) {
    if (const auto it = m_storedClasses.find(&cls); it != m_storedClasses.end()) {
        WriteIndex(it->second, true);
        return;
    }
    Put(kNewClassTag);
    Put(cls.Schema());
    Put(static_cast<std::uint16_t>(cls.Name().size()));
    m_bytes.insert(m_bytes.end(), cls.Name().begin(), cls.Name().end());
    m_storedClasses.emplace(&cls, NextIndex());
}

void Archive::WriteObject(Serializable* object) {
    RequireStoring();
    if (!object) {
        Put(kNullTag);
        return;
    }
    if (const auto it = m_storedObjects.find(object); it != m_storedObjects.end()) {
        WriteIndex(it->second, false);
        return;
    }
    const RuntimeClass& cls = object->GetRuntimeClass();
    if (RuntimeClass::FromName(cls.Name()) != &cls || cls.Name().size() > 0xFFFF)
        Fail(ArchiveError::Cause::BadClass, Position(),
             std::string("class ") + Quoted(cls.Name()) + " is not registered, so it could not be read back");
    WriteClassTag(cls);
    m_storedObjects.emplace(object, NextIndex());
    object->Serialize(*this);
}

Archive::Tag Archive::ReadTag() {
    Tag tag{Tag::Kind::Null, 0, Position()};
    std::uint16_t word = 0;
    Take(word);
    if (word == kNullTag) return tag;
    if (word == kNewClassTag) {
        tag.kind = Tag::Kind::NewClass;
    } else if (word == kBigIndexTag) {
        std::uint32_t big = 0;
        Take(big);
        tag.kind = (big & kBigClassTag) ? Tag::Kind::Class : big ? Tag::Kind::Object : Tag::Kind::Null;
        tag.index = big & ~kBigClassTag;
    } else if (word & kClassTag) {
        tag.kind = Tag::Kind::Class;
        tag.index = word & ~kClassTag;
    } else {
        tag.kind = Tag::Kind::Object;
        tag.index = word;
    }
    return tag;
}

// The class of a new object: a class named here (which joins the table) or
// one named before. It must be registered and derived from the expected one.
const Archive::LoadedEntry& Archive::ReadClassOf(const Tag& tag, const RuntimeClass& expected) {
    if (tag.kind == Tag::Kind::Class) {
        if (tag.index == 0 || tag.index >= m_loaded.size() || m_loaded[tag.index].object)
            Fail(ArchiveError::Cause::BadIndex, tag.offset,
                 std::string("class index ") + std::to_string(tag.index) + " does not name a class read before");
    } else {
        std::uint16_t schema = 0, nameLen = 0;
        Take(schema);
        Take(nameLen);
        Need(nameLen);
        const auto nameBytes = m_in.GetBytes(nameLen);
        const std::string_view name(reinterpret_cast<const char*>(nameBytes.data()), nameBytes.size());
        const RuntimeClass* cls = RuntimeClass::FromName(name);
        if (!cls) Fail(ArchiveError::Cause::BadClass, tag.offset, std::string("unknown class ") + Quoted(name));
        if (!cls->AcceptsSchema(schema))
            Fail(ArchiveError::Cause::BadSchema, tag.offset,
                 std::string("class ") + Quoted(name) + " stored with schema " + std::to_string(schema) + ", this program reads " +
                     std::to_string(cls->Schema()) + " only");
        NextIndex();
        m_loaded.push_back({cls, nullptr, schema});
        if (!cls->IsDerivedFrom(expected))
            Fail(ArchiveError::Cause::BadClass, tag.offset,
                 std::string("found class ") + Quoted(name) + " where " + Quoted(expected.Name()) + " was expected");
        return m_loaded.back();
    }
    const LoadedEntry& entry = m_loaded[tag.index];
    if (!entry.cls->IsDerivedFrom(expected))
        Fail(ArchiveError::Cause::BadClass, tag.offset,
             std::string("found class ") + Quoted(entry.cls->Name()) + " where " + Quoted(expected.Name()) + " was expected");
    return entry;
}

std::unique_ptr<Serializable> Archive::ReadNewObject(const RuntimeClass& expected) {
    if (m_broken) throw std::logic_error("reading objects from an archive after a failed read");
    const Tag tag = ReadTag();
    if (tag.kind == Tag::Kind::Null) return nullptr;
    if (tag.kind == Tag::Kind::Object) {
        EarlierObject(tag, expected);  // refuses a reference that is itself bad
        Fail(ArchiveError::Cause::BadIndex, tag.offset,
             std::string("object ") + std::to_string(tag.index) + " read again where a new object belongs");
    }
    return ReadNewObjectOf(tag, expected);
}

Serializable* Archive::ReadNewOrEarlierObject(const RuntimeClass& expected, std::unique_ptr<Serializable>& created) {
    if (m_broken) throw std::logic_error("reading objects from an archive after a failed read");
    const Tag tag = ReadTag();
    if (tag.kind == Tag::Kind::Null) return nullptr;
    if (tag.kind == Tag::Kind::Object) return EarlierObject(tag, expected);
    created = ReadNewObjectOf(tag, expected);
    return created.get();
}

std::unique_ptr<Serializable> Archive::ReadNewObjectOf(const Tag& tag, const RuntimeClass& expected) {
    const LoadedEntry& classEntry = ReadClassOf(tag, expected);
    const RuntimeClass* cls = classEntry.cls;
    const int schema = classEntry.schema;
    if (m_depth >= kMaxDepth)
        Fail(ArchiveError::Cause::TooDeep, tag.offset, std::string("objects nested more than ") + std::to_string(kMaxDepth) + " deep");

    std::unique_ptr<Serializable> object = cls->CreateObject();
    NextIndex();
    m_loaded.push_back({cls, object.get(), 0});

    const int outerSchema = m_objectSchema;
    m_objectSchema = schema;
    ++m_depth;
    try {
        object->Serialize(*this);
    } catch (...) {
        m_broken = true;
        throw;
    }
    --m_depth;
    m_objectSchema = outerSchema;
    return object;
}

Serializable* Archive::ReadEarlierObject(const RuntimeClass& expected) {
    if (m_broken) throw std::logic_error("reading objects from an archive after a failed read");
    const Tag tag = ReadTag();
    switch (tag.kind) {
        case Tag::Kind::Null:
            return nullptr;
        case Tag::Kind::Object:
            return EarlierObject(tag, expected);
        case Tag::Kind::NewClass:
        case Tag::Kind::Class:
            break;
    }
    Fail(ArchiveError::Cause::BadIndex, tag.offset, "a new object where a reference to an object read before belongs");
}

Serializable* Archive::EarlierObject(const Tag& tag, const RuntimeClass& expected) {
    if (tag.index >= m_loaded.size() || !m_loaded[tag.index].object)
        Fail(ArchiveError::Cause::BadIndex, tag.offset,
             std::string("object index ") + std::to_string(tag.index) + " does not name an object read before (" +
                 std::to_string(m_loaded.size() - 1) + " classes and objects so far)");
    const LoadedEntry& entry = m_loaded[tag.index];
    if (!entry.cls->IsDerivedFrom(expected))
        Fail(ArchiveError::Cause::BadClass, tag.offset,
             std::string("found an object of class ") + Quoted(entry.cls->Name()) + " where " + Quoted(expected.Name()) +
                 " was expected");
    return entry.object;
}

}  // namespace platform
