// Helpers of the model tests: golden bytes written out by hand, archive
// round trips, and small member classes that stand in for the project's
// observation files, stations, vectors and baselines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/MyObject.h"
#include "platform/Archive.h"

namespace mtest {

using Bytes = std::vector<std::uint8_t>;

// Little-endian bytes built field by field, as the archive rules describe them.
class ByteWriter {
public:
    ByteWriter& U8(std::uint8_t v) { m_b.push_back(v); return *this; }
    ByteWriter& U16(std::uint16_t v) { return Le(v, 2); }
    ByteWriter& U32(std::uint32_t v) { return Le(v, 4); }
    ByteWriter& I32(std::int32_t v) { return Le(static_cast<std::uint32_t>(v), 4); }
    ByteWriter& I64(std::int64_t v) { return Le(static_cast<std::uint64_t>(v), 8); }
    ByteWriter& F64(double v) {
        std::uint64_t u = 0;
        std::memcpy(&u, &v, 8);
        return Le(u, 8);
    }
    // A string with its one-byte length prefix (texts under 255 bytes).
    ByteWriter& Str(std::string_view s) {
        U8(static_cast<std::uint8_t>(s.size()));
        m_b.insert(m_b.end(), s.begin(), s.end());
        return *this;
    }
    // The record header of a class met for the first time.
    ByteWriter& NewClass(std::uint16_t schema, std::string_view name) {
        U16(0xFFFF).U16(schema).U16(static_cast<std::uint16_t>(name.size()));
        m_b.insert(m_b.end(), name.begin(), name.end());
        return *this;
    }
    const Bytes& Get() const { return m_b; }

private:
    ByteWriter& Le(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) m_b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes m_b;
};

// The common block of a line as a store writes it (no residuals, satellites
// or bands).
inline ByteWriter& LineCommonBlock(ByteWriter& w, const std::string& name, int shown, const std::string& startPath,
                                   const std::string& endPath, int windowStart, int windowEnd) {
    w.Str(name).I32(0).I32(0).I32(0).I32(0).I32(-1).I32(0).Str("").Str("").I32(shown).Str(startPath).Str(endPath);
    w.I32(0).I32(0).I32(0).I32(windowStart).I32(windowEnd).I32(0).I32(0);
    w.F64(0).F64(0).F64(0).I32(0).I32(0).I32(0).I32(0);
    return w.U16(0).U16(0).U16(0);
}

// The bytes of one object written as the first object of an archive.
inline Bytes Store(platform::Serializable& object) {
    platform::Archive ar;
    ar.WriteObject(&object);
    return ar.Bytes();
}

// Reads one object of class T that must use up the bytes.
template <class T>
std::unique_ptr<T> Load(const Bytes& bytes) {
    platform::Archive ar(bytes);
    std::unique_ptr<T> object = ar.ReadObject<T>();
    EXPECT_EQ(ar.BytesLeft(), 0u) << "bytes left after the object";
    return object;
}

// A named project object whose archive block is its name; it counts how
// many of its kind are alive so tests see what a set deletes.
class CTestMember : public CMyObject {
    VESTREL_DECLARE_SERIAL(CTestMember)
public:
    CTestMember() { ++alive; }
    explicit CTestMember(const std::string& name) : CTestMember() { SetName(name); }
    ~CTestMember() override { --alive; }
    void Serialize(platform::Archive& ar) override;
    static inline int alive = 0;
};

// A second class, for archives that must name two classes.
class CTestOther : public CTestMember {
    VESTREL_DECLARE_SERIAL(CTestOther)
public:
    CTestOther() = default;
    explicit CTestOther(const std::string& name) { SetName(name); }
};

// Stand-in for a project class that sets hold, registered under that
// class's own name while the real class is not part of this program.
class StandIn : public CMyObject {
public:
    explicit StandIn(const platform::RuntimeClass& cls) : m_cls(cls) {}
    const platform::RuntimeClass& GetRuntimeClass() const override { return m_cls; }
    void Serialize(platform::Archive& ar) override;

private:
    const platform::RuntimeClass& m_cls;
};

// The stand-in class of that name ("CObsFile", "CStation", "CVector",
// "CBaseline"), or null when a real class of the name is registered.
const platform::RuntimeClass* StandInClass(std::string_view name);

// Creates an object of the stand-in class of that name.
std::unique_ptr<CMyObject> MakeStandIn(std::string_view name, const std::string& objectName);

// A member of a project set: the stand-in while the real class is not in
// the program, else a default-constructed object of the real class.
std::unique_ptr<CMyObject> MakeMember(std::string_view name, const std::string& objectName);
// The bytes by which a store writes such a member as the first object of
// its class: the class record header, then the body; and the body alone.
Bytes MemberRecord(std::string_view name, const std::string& objectName);
Bytes MemberBody(std::string_view name, const std::string& objectName);

}  // namespace mtest

// Skips a test that needs the stand-in when the real class is linked in;
// that class's own tests then cover its set.
#define MTEST_REQUIRE_STAND_IN(name)                                                    \
    do {                                                                                \
        if (!::mtest::StandInClass(name))                                               \
            GTEST_SKIP() << "the real " << (name) << " is registered; its tests cover this"; \
    } while (0)
