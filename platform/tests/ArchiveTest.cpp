// The archive against byte sequences written by hand from the MFC archive
// rules, round trips, and the refusals that keep a crafted project file
// from crashing or confusing the program.
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include "asidetag/AsideTag.h"
#include "platform/testing/EndedProcess.h"
#include "platform/testing/HexBytes.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using platform::Archive;
using platform::ArchiveError;
using platform::SchemaPolicy;
using platform::Serializable;
using Bytes = std::vector<std::uint8_t>;
using Cause = ArchiveError::Cause;

// Bytes from hex pairs ("FF FF 01 00"), blanks ignored.
Bytes Hex(std::string_view hex) { return vtest::HexToBytes(hex); }

Bytes Ascii(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A project-like object: a number and a name. Versionable, schema 2.
class ArcPoint : public Serializable {
    VESTREL_DECLARE_SERIAL(ArcPoint)
public:
    ArcPoint() = default;
    ArcPoint(std::int32_t v, std::string n) : value(v), name(std::move(n)) {}
    void Serialize(Archive& ar) override {
        seenSchema = ar.GetObjectSchema();
        if (ar.IsStoring())
            ar << value << name;
        else
            ar >> value >> name;
    }
    std::int32_t value = 0;
    std::string name;
    int seenSchema = -2;
};
VESTREL_IMPLEMENT_SERIAL(ArcPoint, platform::Serializable, 2, SchemaPolicy::Versionable)

// Derived from ArcPoint: accepted wherever an ArcPoint is expected.
class ArcHeavyPoint : public ArcPoint {
    VESTREL_DECLARE_SERIAL(ArcHeavyPoint)
public:
    void Serialize(Archive& ar) override {
        ArcPoint::Serialize(ar);
        if (ar.IsStoring())
            ar << weight;
        else
            ar >> weight;
    }
    double weight = 0;
};
VESTREL_IMPLEMENT_SERIAL(ArcHeavyPoint, ArcPoint, 1, SchemaPolicy::Fixed)

// Stores nothing, like an empty note set; fixed schema 1.
class ArcMark : public Serializable {
    VESTREL_DECLARE_SERIAL(ArcMark)
};
VESTREL_IMPLEMENT_SERIAL(ArcMark, platform::Serializable, 1, SchemaPolicy::Fixed)

// An owning set of points, serialized as an MFC object array.
class ArcSet : public Serializable {
    VESTREL_DECLARE_SERIAL(ArcSet)
public:
    void Serialize(Archive& ar) override {
        seenSchema = ar.GetObjectSchema();
        if (ar.IsStoring()) {
            ar.WriteCount(members.size());
            for (const auto& m : members) ar.WriteObject(m.get());
        } else {
            const std::uint32_t n = ar.ReadCount(2);
            for (std::uint32_t i = 0; i < n; ++i) members.push_back(ar.ReadObject<ArcPoint>());
        }
        schemaAfterMembers = ar.GetObjectSchema();
    }
    std::vector<std::unique_ptr<ArcPoint>> members;
    int seenSchema = -2;
    int schemaAfterMembers = -2;
};
VESTREL_IMPLEMENT_SERIAL(ArcSet, platform::Serializable, 1, SchemaPolicy::Versionable)

// Owns one point and refers to another one read before.
class ArcPair : public Serializable {
    VESTREL_DECLARE_SERIAL(ArcPair)
public:
    void Serialize(Archive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteObject(owned.get());
            ar.WriteObject(ref);
        } else {
            owned = ar.ReadObject<ArcPoint>();
            ref = ar.ReadObjectReference<ArcPoint>();
        }
    }
    std::unique_ptr<ArcPoint> owned;
    ArcPoint* ref = nullptr;
};
VESTREL_IMPLEMENT_SERIAL(ArcPair, platform::Serializable, 1, SchemaPolicy::Fixed)

// Holds another of its kind, so a file can nest it without end.
class ArcNest : public Serializable {
    VESTREL_DECLARE_SERIAL(ArcNest)
public:
    void Serialize(Archive& ar) override {
        if (ar.IsStoring())
            ar.WriteObject(inner.get());
        else
            inner = ar.ReadObject<ArcNest>();
    }
    std::unique_ptr<ArcNest> inner;
};
VESTREL_IMPLEMENT_SERIAL(ArcNest, platform::Serializable, 1, SchemaPolicy::Fixed)

// Enough objects that indexes pass 0x7FFF, a class first named after that,
// and references on both sides of the escape.
class ArcBig : public Serializable {
    VESTREL_DECLARE_SERIAL(ArcBig)
public:
    void Serialize(Archive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteCount(points.size());
            for (const auto& p : points) ar.WriteObject(p.get());
            ar.WriteObject(mark1.get());
            ar.WriteObject(mark2.get());
            for (ArcPoint* r : refs) ar.WriteObject(r);
        } else {
            const std::uint32_t n = ar.ReadCount(2);
            for (std::uint32_t i = 0; i < n; ++i) points.push_back(ar.ReadObject<ArcPoint>());
            mark1 = ar.ReadObject<ArcMark>();
            mark2 = ar.ReadObject<ArcMark>();
            for (ArcPoint*& r : refs) r = ar.ReadObjectReference<ArcPoint>();
        }
    }
    std::vector<std::unique_ptr<ArcPoint>> points;
    std::unique_ptr<ArcMark> mark1, mark2;
    std::vector<ArcPoint*> refs = std::vector<ArcPoint*>(4);
};
VESTREL_IMPLEMENT_SERIAL(ArcBig, platform::Serializable, 1, SchemaPolicy::Fixed)

// Has a class record but no factory, so no archive could create it again.
class ArcAbstract : public Serializable {
    VESTREL_DECLARE_DYNAMIC(ArcAbstract)
};
VESTREL_IMPLEMENT_DYNAMIC(ArcAbstract, platform::Serializable)

const Bytes kSetHeader = Hex("FF FF 01 00 06 00") + Ascii("ArcSet");      // class 1, object 2
const Bytes kPointClass = Hex("FF FF 02 00 08 00") + Ascii("ArcPoint");   // class 3 when it follows the set

// A set holding (7, "A") and (8, "BC"): the first point names its class,
// the second refers to the class by index 3.
const Bytes kTwoPointSet =
    kSetHeader + Hex("02 00") + kPointClass + Hex("07 00 00 00 01") + Ascii("A") + Hex("03 80 08 00 00 00 02") + Ascii("BC");

std::unique_ptr<ArcSet> MakeSet(std::initializer_list<ArcPoint*> points) {
    auto set = std::make_unique<ArcSet>();
    for (ArcPoint* p : points) set->members.emplace_back(p);
    return set;
}

Bytes Store(Serializable* object) {
    Archive ar;
    ar.WriteObject(object);
    return ar.Bytes();
}

// ---- scalars, strings, counts ----

TEST(ArchiveScalars, LittleEndianBytesAndBack) {
    Archive out;
    out << std::int8_t(-2) << std::uint8_t(0xAB) << std::int16_t(-2) << std::uint16_t(0x1234)
        << std::int32_t(-123456789) << std::uint32_t(0xDEADBEEF) << std::int64_t(-2)
        << std::uint64_t(0x0102030405060708) << 1.5f << -2.0 << true << false;
    EXPECT_EQ(out.Bytes(), Hex("FE AB FEFF 3412 EB32A4F8 EFBEADDE FEFFFFFFFFFFFFFF 0807060504030201"
                               "0000C03F 00000000000000C0 01 00"));

    Archive in(out.Bytes());
    std::int8_t i8 = 0;
    std::uint8_t u8 = 0;
    std::int16_t i16 = 0;
    std::uint16_t u16 = 0;
    std::int32_t i32 = 0;
    std::uint32_t u32 = 0;
    std::int64_t i64 = 0;
    std::uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    bool yes = false, no = true;
    in >> i8 >> u8 >> i16 >> u16 >> i32 >> u32 >> i64 >> u64 >> f >> d >> yes >> no;
    EXPECT_EQ(i8, -2);
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(i32, -123456789);
    EXPECT_EQ(u32, 0xDEADBEEFu);
    EXPECT_EQ(i64, -2);
    EXPECT_EQ(u64, 0x0102030405060708u);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -2.0);
    EXPECT_TRUE(yes);
    EXPECT_FALSE(no);
    EXPECT_EQ(in.BytesLeft(), 0u);
}

TEST(ArchiveScalars, AnyNonZeroByteReadsAsTrue) {
    Archive in(Hex("02"));
    bool b = false;
    in >> b;
    EXPECT_TRUE(b);
}

struct StringCase {
    size_t length;
    const char* prefix;  // hex
};

class ArchiveStringPrefix : public ::testing::TestWithParam<StringCase> {};

TEST_P(ArchiveStringPrefix, PrefixThenTextAndBack) {
    const StringCase& c = GetParam();
    std::string text(c.length, 'x');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    Archive out;
    out << text;
    EXPECT_EQ(out.Bytes(), Hex(c.prefix) + Ascii(text));

    Archive in(out.Bytes());
    std::string back;
    in >> back;
    EXPECT_EQ(back, text);
    EXPECT_EQ(in.BytesLeft(), 0u);
}

INSTANTIATE_TEST_SUITE_P(EachPrefixLength, ArchiveStringPrefix,
                         ::testing::Values(StringCase{0, "00"}, StringCase{1, "01"}, StringCase{254, "FE"},
                                           StringCase{255, "FF FF00"}, StringCase{0xFFFD, "FF FDFF"},
                                           StringCase{0xFFFE, "FF FFFF FEFF0000"},
                                           StringCase{0x10000, "FF FFFF 00000100"}));

TEST(ArchiveStrings, Utf8IsStoredAsItStandsAndGbkFromWindowsIsDecoded) {
    Archive out;
    out << "北京";  // a literal is text, never a bool
    EXPECT_EQ(out.Bytes(), Hex("06 E58C97 E4BAAC"));

    // "中文" as the Windows program writes it in code page 936, then plain ASCII.
    Archive in(Hex("04 D6D0 CEC4 03") + Ascii("abc"));
    std::string gbk, ascii;
    in >> gbk >> ascii;
    EXPECT_EQ(gbk, "中文");
    EXPECT_EQ(ascii, "abc");
}

struct CountCase {
    std::uint32_t count;
    const char* bytes;  // hex
};

class ArchiveCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(ArchiveCount, WordBelowFfffElseEscapeAndUint32) {
    const CountCase& c = GetParam();
    Archive out;
    out.WriteCount(c.count);
    EXPECT_EQ(out.Bytes(), Hex(c.bytes));

    // A count is only believed when that many items could follow.
    Archive in(Hex(c.bytes) + Bytes(c.count, 0));
    EXPECT_EQ(in.ReadCount(), c.count);
}

INSTANTIATE_TEST_SUITE_P(BelowAndAtFfff, ArchiveCount,
                         ::testing::Values(CountCase{0, "0000"}, CountCase{0xFFFE, "FEFF"},
                                           CountCase{0xFFFF, "FFFF FFFF0000"}, CountCase{0x12345, "FFFF 45230100"}));

TEST(ArchiveRawBytes, BlockOfFixedSizeAndBack) {
    Archive out;
    const Bytes block = Hex("00 01 02 FF");
    out.WriteBytes(block);
    EXPECT_EQ(out.Bytes(), block);
    Archive in(out.Bytes());
    Bytes back(4);
    in.ReadBytes(back);
    EXPECT_EQ(back, block);
}

// ---- object records ----

TEST(ArchiveObjects, TwoObjectsOfOneClassNameTheClassOnce) {
    auto set = MakeSet({new ArcPoint(7, "A"), new ArcPoint(8, "BC")});
    EXPECT_EQ(Store(set.get()), kTwoPointSet);

    Archive in(kTwoPointSet);
    const auto back = in.ReadObject<ArcSet>();
    ASSERT_TRUE(back);
    ASSERT_EQ(back->members.size(), 2u);
    EXPECT_EQ(back->members[0]->value, 7);
    EXPECT_EQ(back->members[0]->name, "A");
    EXPECT_EQ(back->members[1]->value, 8);
    EXPECT_EQ(back->members[1]->name, "BC");
    EXPECT_EQ(in.BytesLeft(), 0u);
}

TEST(ArchiveObjects, SetWithNullMemberKeepsItsPlace) {
    auto set = MakeSet({new ArcPoint(1, ""), nullptr, new ArcPoint(2, "")});
    const Bytes golden =
        kSetHeader + Hex("03 00") + kPointClass + Hex("01 00 00 00 00") + Hex("00 00") + Hex("03 80 02 00 00 00 00");
    EXPECT_EQ(Store(set.get()), golden);

    Archive in(golden);
    const auto back = in.ReadObject<ArcSet>();
    ASSERT_EQ(back->members.size(), 3u);
    EXPECT_EQ(back->members[0]->value, 1);
    EXPECT_EQ(back->members[1], nullptr);
    EXPECT_EQ(back->members[2]->value, 2);
}

TEST(ArchiveObjects, NullObjectIsWordZero) {
    EXPECT_EQ(Store(nullptr), Hex("00 00"));
    Archive in(Hex("00 00"));
    EXPECT_EQ(in.ReadObject<ArcSet>(), nullptr);
}

TEST(ArchiveObjects, ObjectMetAgainIsWrittenAsItsIndex) {
    ArcPair pair;
    pair.owned = std::make_unique<ArcPoint>(5, "P");
    pair.ref = pair.owned.get();
    // ArcPair: class 1, object 2; ArcPoint: class 3, object 4; then the reference 4.
    const Bytes golden = Hex("FF FF 01 00 07 00") + Ascii("ArcPair") + kPointClass + Hex("05 00 00 00 01") +
                         Ascii("P") + Hex("04 00");
    EXPECT_EQ(Store(&pair), golden);

    Archive in(golden);
    const auto back = in.ReadObject<ArcPair>();
    ASSERT_TRUE(back->owned);
    EXPECT_EQ(back->ref, back->owned.get());
    EXPECT_EQ(back->owned->name, "P");
}

TEST(ArchiveObjects, DerivedClassIsAcceptedWhereItsBaseIsExpected) {
    auto heavy = new ArcHeavyPoint;
    heavy->value = 3;
    heavy->weight = 0.5;
    auto set = MakeSet({heavy});
    Archive in(Store(set.get()));
    const auto back = in.ReadObject<ArcSet>();
    ASSERT_EQ(back->members.size(), 1u);
    const auto* h = dynamic_cast<ArcHeavyPoint*>(back->members[0].get());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->value, 3);
    EXPECT_EQ(h->weight, 0.5);
}

TEST(ArchiveObjects, SchemaOfTheObjectBeingReadAndTheOuterOneRestored) {
    // The set stored with schema 3, its point with the older schema 1.
    const Bytes file = Hex("FF FF 03 00 06 00") + Ascii("ArcSet") + Hex("01 00") + Hex("FF FF 01 00 08 00") +
                       Ascii("ArcPoint") + Hex("09 00 00 00 00");
    Archive in(file);
    EXPECT_EQ(in.GetObjectSchema(), -1);
    const auto set = in.ReadObject<ArcSet>();
    EXPECT_EQ(set->seenSchema, 3);
    EXPECT_EQ(set->members[0]->seenSchema, 1);
    EXPECT_EQ(set->schemaAfterMembers, 3);
    EXPECT_EQ(in.GetObjectSchema(), -1);

    // A later object of a class already named reads the schema stored with the class.
    Archive two(kTwoPointSet);
    const auto set2 = two.ReadObject<ArcSet>();
    EXPECT_EQ(set2->members[1]->seenSchema, 2);

    // Storing writes the class's current schema and reports none.
    ArcPoint p(1, "");
    EXPECT_EQ(Store(&p), Hex("FF FF 02 00 08 00") + Ascii("ArcPoint") + Hex("01 00 00 00 00"));
    EXPECT_EQ(p.seenSchema, -1);
}

TEST(ArchiveObjects, IndexesBeyond7fffUseTheBigEscape) {
    constexpr std::uint32_t kPoints = 0x8000;  // objects 4 .. 0x8003
    ArcBig big;
    for (std::uint32_t i = 0; i < kPoints; ++i) big.points.push_back(std::make_unique<ArcPoint>(int32_t(i), ""));
    big.mark1 = std::make_unique<ArcMark>();
    big.mark2 = std::make_unique<ArcMark>();
    big.refs = {big.points.back().get(), big.points[0x7FFA].get(), big.points[0x7FFB].get(), big.points[0].get()};

    const Bytes bytes = Store(&big);
    const Bytes tail = Hex("FF FF 01 00 07 00") + Ascii("ArcMark")  // class 0x8004, mark1 0x8005
                       + Hex("FF7F 04800080")                      // mark2: big class index 0x8004
                       + Hex("FF7F 03800000")                      // last point, object 0x8003
                       + Hex("FE7F")                               // object 0x7FFE still fits a word
                       + Hex("FF7F FF7F0000")                      // object 0x7FFF needs the escape
                       + Hex("0400");                              // the first point
    const size_t head = 12 + 2 + (14 + 5) + (kPoints - 1) * 7;
    ASSERT_EQ(bytes.size(), head + tail.size());
    EXPECT_EQ(Bytes(bytes.begin() + head, bytes.end()), tail);

    Archive in(bytes);
    const auto back = in.ReadObject<ArcBig>();
    ASSERT_EQ(back->points.size(), kPoints);
    EXPECT_EQ(back->points[0x7FFB]->value, 0x7FFB);
    EXPECT_TRUE(back->mark1 && back->mark2);
    EXPECT_EQ(back->refs[0], back->points.back().get());
    EXPECT_EQ(back->refs[1], back->points[0x7FFA].get());
    EXPECT_EQ(back->refs[2], back->points[0x7FFB].get());
    EXPECT_EQ(back->refs[3], back->points[0].get());
    EXPECT_EQ(in.BytesLeft(), 0u);
}

TEST(ArchiveObjects, NestedObjectsWithinTheDepthLimitLoad) {
    Bytes file = Hex("FF FF 01 00 07 00") + Ascii("ArcNest");
    for (int i = 0; i < 100; ++i) file = file + Hex("01 80");
    file = file + Hex("00 00");
    Archive in(file);
    auto nest = in.ReadObject<ArcNest>();
    int depth = 0;
    for (ArcNest* n = nest.get(); n; n = n->inner.get()) ++depth;
    EXPECT_EQ(depth, 101);
}

TEST(ArchiveFile, SaveAndLoadAFile) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / ("archive-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "project.vtj";
    auto set = MakeSet({new ArcPoint(7, "A"), new ArcPoint(8, "BC")});
    Archive out;
    out.WriteObject(set.get());
    out.SaveToFile(path);
    out.SaveToFile(path);  // replacing an existing file works too

    Archive in = Archive::LoadFile(path);
    EXPECT_EQ(in.Bytes(), kTwoPointSet);
    EXPECT_EQ(in.ReadObject<ArcSet>()->members[1]->name, "BC");
    // Only the project file is left, no temporary beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(dir);
}

// Saves killed before their rename leave whole copies of the project
// ("<project>.~<host>-<pid>-<n>"); the next save into the folder removes
// those of this machine's processes no longer running.
TEST(ArchiveFile, ASaveRemovesTheCopiesKilledSavesLeft) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / ("archive-left-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "project.vtj";
    const std::string ended = asidetag::ThisHost() + "-" + std::to_string(vtest::EndedProcessId());
    for (const std::string& name : {"project.vtj.~" + ended + "-0", "other.vtj.~" + ended + "-2"})
        std::ofstream(dir / name) << "a whole copy";
    Archive out;
    out << std::int32_t(1004);
    out.SaveToFile(path);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    EXPECT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove_all(dir);
}

TEST(ArchiveFile, MissingFileAndUnwritableFolderAreArchiveErrors) {
    const auto missing = std::filesystem::path(::testing::TempDir()) / "no-such-folder-for-archive" / "p.vtj";
    try {
        Archive::LoadFile(missing);
        FAIL() << "loaded a missing file";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.GetCause(), Cause::FileError);
        EXPECT_NE(std::string(e.what()).find("p.vtj"), std::string::npos);
    }
    Archive out;
    out << std::int32_t(1);
    try {
        out.SaveToFile(missing);
        FAIL() << "saved into a missing folder";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.GetCause(), Cause::FileError);
    }
}

// ---- refusals ----

std::unique_ptr<Serializable> ReadSet(Archive& ar) { return ar.ReadObject<ArcSet>(); }
std::unique_ptr<Serializable> ReadPair(Archive& ar) { return ar.ReadObject<ArcPair>(); }
std::unique_ptr<Serializable> ReadNest(Archive& ar) { return ar.ReadObject<ArcNest>(); }
std::unique_ptr<Serializable> ReadPoint(Archive& ar) { return ar.ReadObject<ArcPoint>(); }

Bytes DeepNest(int depth) {
    Bytes file = Hex("FF FF 01 00 07 00") + Ascii("ArcNest");
    for (int i = 0; i < depth; ++i) file = file + Hex("01 80");
    return file + Hex("00 00");
}

struct RefusalCase {
    const char* what;
    Bytes file;
    std::unique_ptr<Serializable> (*read)(Archive&);
    Cause cause;
    const char* inMessage;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.what;
}

class ArchiveRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ArchiveRefuses, WithTheRightCauseAndMessage) {
    const RefusalCase& c = GetParam();
    Archive in(c.file);
    try {
        c.read(in);
        FAIL() << c.what << ": read without error";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.GetCause(), c.cause) << c.what << ": " << e.what();
        EXPECT_NE(std::string(e.what()).find(c.inMessage), std::string::npos) << c.what << ": " << e.what();
    }
}

const Bytes kPairHeader = Hex("FF FF 01 00 07 00") + Ascii("ArcPair");  // class 1, object 2

INSTANTIATE_TEST_SUITE_P(
    CraftedFiles, ArchiveRefuses,
    ::testing::Values(
        RefusalCase{"unknown class", Hex("FF FF 01 00 09 00") + Ascii("ArcNoSuch"), ReadSet, Cause::BadClass,
                    "unknown class \"ArcNoSuch\""},
        RefusalCase{"a mark where the set's members must be points",
                    kSetHeader + Hex("01 00 FF FF 01 00 07 00") + Ascii("ArcMark"), ReadSet, Cause::BadClass,
                    "\"ArcMark\" where \"ArcPoint\""},
        RefusalCase{"a point where a set is expected", kPointClass + Hex("01 00 00 00 00"), ReadSet,
                    Cause::BadClass, "\"ArcPoint\" where \"ArcSet\""},
        RefusalCase{"a class index naming a point where a set is expected",
                    kSetHeader + Hex("01 00") + kPointClass + Hex("01 00 00 00 00") + Hex("03 80 01 00 00 00 00"),
                    [](Archive& ar) {
                        const auto goodSet = ar.ReadObject<ArcSet>();
                        return std::unique_ptr<Serializable>(ar.ReadObject<ArcSet>().release());
                    },
                    Cause::BadClass, "where \"ArcSet\""},
        RefusalCase{"a reference to the pair where a point is expected", kPairHeader + Hex("00 00 02 00"), ReadPair,
                    Cause::BadClass, "\"ArcPair\" where \"ArcPoint\""},
        RefusalCase{"fixed class stored with another schema", Hex("FF FF 02 00 07 00") + Ascii("ArcPair"),
                    ReadPair, Cause::BadSchema, "schema 2"},
        RefusalCase{"reference beyond the table", kPairHeader + Hex("00 00 09 00"), ReadPair, Cause::BadIndex,
                    "object index 9"},
        RefusalCase{"big reference beyond the table", kPairHeader + Hex("00 00 FF7F 00000100"), ReadPair,
                    Cause::BadIndex, "object index 65536"},
        RefusalCase{"reference to a class entry", kPairHeader + Hex("00 00 01 00"), ReadPair, Cause::BadIndex,
                    "object index 1"},
        RefusalCase{"class index of an object entry", kSetHeader + Hex("01 00 02 80"), ReadSet, Cause::BadIndex,
                    "class index 2"},
        RefusalCase{"class index 0", kSetHeader + Hex("01 00 00 80"), ReadSet, Cause::BadIndex, "class index 0"},
        RefusalCase{"big class index beyond the table", kSetHeader + Hex("01 00 FF7F 05000080"), ReadSet,
                    Cause::BadIndex, "class index 5"},
        RefusalCase{"one point owned twice by the set",
                    kSetHeader + Hex("02 00") + kPointClass + Hex("01 00 00 00 00") + Hex("04 00"), ReadSet,
                    Cause::BadIndex, "object 4 read again"},
        RefusalCase{"a new object where a reference belongs",
                    kPairHeader + Hex("00 00") + kPointClass + Hex("01 00 00 00 00"), ReadPair, Cause::BadIndex,
                    "a new object"},
        RefusalCase{"absurd count", kSetHeader + Hex("FFFF FFFFFF7F"), ReadSet, Cause::BadLength,
                    "count 2147483647"},
        RefusalCase{"count just beyond the bytes left", kSetHeader + Hex("0300") + Hex("0000 0000"), ReadSet,
                    Cause::BadLength, "count 3"},
        RefusalCase{"absurd string length", kPointClass + Hex("01000000 FF FFFF FFFFFF7F") + Ascii("abc"),
                    ReadPoint, Cause::BadLength, "string length 2147483647"},
        RefusalCase{"wide-character string", kPointClass + Hex("01000000 FF FEFF 01 4100"), ReadPoint,
                    Cause::BadLength, "wide-character"},
        RefusalCase{"class name longer than the file", Hex("FF FF 01 00 FF FF") + Ascii("ArcSet"), ReadSet,
                    Cause::EndOfFile, "the file ends"},
        RefusalCase{"sets nested without end", DeepNest(5000), ReadNest, Cause::TooDeep, "nested"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) {
        std::string name;
        for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(ArchiveRefusesTruncation, EveryCutOfAGoodFileFailsCleanly) {
    // Cut inside each class header, count, value, string prefix and text.
    const Bytes heavy = kTwoPointSet;
    for (size_t cut = 0; cut < heavy.size(); ++cut) {
        Archive in(Bytes(heavy.begin(), heavy.begin() + cut));
        try {
            in.ReadObject<ArcSet>();
            ADD_FAILURE() << "a file cut to " << cut << " bytes read without error";
        } catch (const ArchiveError& e) {
            EXPECT_TRUE(e.GetCause() == Cause::EndOfFile || e.GetCause() == Cause::BadLength)
                << "cut " << cut << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("archive offset"), std::string::npos);
        }
    }
}

TEST(ArchiveRefusesTruncation, ScalarsAtTheEnd) {
    Archive in(Hex("01 02 03"));
    std::int32_t v = 0;
    try {
        in >> v;
        FAIL() << "read 4 bytes out of 3";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.GetCause(), Cause::EndOfFile);
    }
    Bytes block(4);
    EXPECT_THROW(in.ReadBytes(block), ArchiveError);
}

TEST(ArchiveRefusesToStore, AClassThatCouldNotBeReadBack) {
    ArcAbstract abstract;
    Archive out;
    try {
        out.WriteObject(&abstract);
        FAIL() << "stored an object no archive could create";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.GetCause(), Cause::BadClass);
        EXPECT_NE(std::string(e.what()).find("ArcAbstract"), std::string::npos);
    }
}

TEST(ArchiveRefusesToStore, WrongDirectionIsAProgrammingError) {
    Archive out;
    std::int32_t v = 0;
    EXPECT_THROW(out >> v, std::logic_error);
    Archive in(Hex("00 00 00 00"));
    EXPECT_THROW(in << v, std::logic_error);
}

}  // namespace
