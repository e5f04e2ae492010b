// Owning object sets: order and ownership in memory, the archive record
// against bytes written by hand from the MFC archive rules, round trips of
// every set class, and the refusal of crafted files.
#include "model/MyObjectSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "model/ModelClasses.h"

namespace {

using mtest::ByteWriter;
using mtest::Bytes;
using mtest::CTestMember;
using mtest::CTestOther;
using platform::Archive;
using platform::ArchiveError;
using Cause = ArchiveError::Cause;

std::vector<std::string> Names(const CMyObjectSet& set) {
    std::vector<std::string> names;
    for (int i = 0; i < set.GetCount(); ++i) names.push_back(set.GetAt(i) ? set.GetAt(i)->GetName() : "(null)");
    return names;
}

std::vector<std::string> g_deleted;
void RecordDeletion(const CMyObject* object) {
    g_deleted.push_back(object->GetName());
}

// Records the names of the objects deleted while it lives.
class DeletionLog {
public:
    DeletionLog() : m_before(SetMapObjectDeletionHook(RecordDeletion)) { g_deleted.clear(); }
    ~DeletionLog() { SetMapObjectDeletionHook(m_before); }
    const std::vector<std::string>& Deleted() const { return g_deleted; }

private:
    MapObjectDeletionHook m_before;
};

// A processing-settings block for tests: one int32 tag, so the tests see
// where the vector set puts it and which version it is read with.
constexpr int32_t kBlockTag = 0x5E771265;
int g_blockVersionRead = -1;
void InstallTestSettingsBlock() {
    CVectorSet::SetSettingsBlockIo([](Archive& ar, int version) {
        if (ar.IsStoring()) {
            ar << kBlockTag;
        } else {
            int32_t tag = 0;
            ar >> tag;
            EXPECT_EQ(tag, kBlockTag);
            g_blockVersionRead = version;
        }
    });
}

TEST(ObjectSet, GetAtAndIndexOf) {
    CMyObjectSet set;
    auto* a = new CTestMember("a");
    set.Add(a);
    set.Add(new CTestMember("b"));
    set.Add(a);  // held twice
    EXPECT_EQ(set.GetAt(-1), nullptr);
    EXPECT_EQ(set.GetAt(set.GetCount()), nullptr);
    EXPECT_EQ(set.IndexOf(a), 2) << "the last occurrence wins";
    EXPECT_EQ(set.IndexOf(nullptr), -1);
}

TEST(ObjectSet, AddByNameKeepsNamesDescendingAndPutsEqualNamesInFront) {
    CMyObjectSet set;
    for (const char* n : {"A", "C", "B"}) set.AddByName(new CTestMember(n));
    EXPECT_EQ(Names(set), (std::vector<std::string>{"C", "B", "A"}));

    CMyObjectSet ba;
    ba.Add(new CTestMember("B"));
    auto* oldA = new CTestMember("A");
    ba.Add(oldA);
    ba.AddByName(new CTestMember("C"));
    EXPECT_EQ(Names(ba), (std::vector<std::string>{"C", "B", "A"}));
    ba.AddByName(new CTestMember("AB"));
    EXPECT_EQ(Names(ba), (std::vector<std::string>{"C", "B", "AB", "A"}));
    auto* newA = new CTestMember("A");
    ba.AddByName(newA);
    EXPECT_EQ(ba.IndexOf(newA), 3);
    EXPECT_EQ(ba.IndexOf(oldA), 4);

    // Byte order of the UTF-8 text: every Chinese name sorts above ASCII.
    CMyObjectSet utf8;
    for (const char* n : {"Z1", "点2", "a"}) utf8.AddByName(new CTestMember(n));
    EXPECT_EQ(Names(utf8), (std::vector<std::string>{"点2", "a", "Z1"}));
}

TEST(ObjectSet, AddByNameStopsAtANullEntry) {
    CMyObjectSet set;
    set.Add(nullptr);
    set.Add(new CTestMember("Z"));
    set.AddByName(new CTestMember("A"));
    EXPECT_EQ(Names(set), (std::vector<std::string>{"A", "(null)", "Z"}));
}

TEST(ObjectSet, InsertAtGrowsWithNullEntries) {
    CMyObjectSet set;
    set.Add(new CTestMember("a"));
    set.InsertAt(0, new CTestMember("b"));
    set.InsertAt(4, new CTestMember("c"));
    EXPECT_EQ(Names(set), (std::vector<std::string>{"b", "a", "(null)", "(null)", "c"}));
    EXPECT_THROW(set.InsertAt(-1, nullptr), std::out_of_range);
}

TEST(ObjectSet, RemoveAtDeletesOnlyWhenAskedAndOnlyTheLastHolder) {
    const DeletionLog log;
    const int alive = CTestMember::alive;
    {
        CMyObjectSet set;
        auto* kept = new CTestMember("kept");
        auto* twice = new CTestMember("twice");
        set.Add(kept);
        set.Add(twice);
        set.Add(twice);
        set.RemoveAt(0, false);
        EXPECT_EQ(log.Deleted().size(), 0u);
        delete kept;
        set.RemoveAt(0, true);  // the other entry still holds it
        EXPECT_EQ(log.Deleted().size(), 0u);
        EXPECT_EQ(set.GetAt(0), twice);
        set.RemoveAt(0, true);
        EXPECT_EQ(log.Deleted(), (std::vector<std::string>{"twice"}));
        EXPECT_THROW(set.RemoveAt(0, true), std::out_of_range);
        EXPECT_THROW(set.RemoveAt(-1, false), std::out_of_range);
    }
    EXPECT_EQ(CTestMember::alive, alive);
}

TEST(ObjectSet, DeleteAllGoesForwardAndTheDestructorBackwardEachObjectOnce) {
    const DeletionLog log;
    const int alive = CTestMember::alive;
    {
        CMyObjectSet set;
        auto* shared = new CTestMember("s");
        for (const char* n : {"1", "2"}) set.Add(new CTestMember(n));
        set.Add(shared);
        set.Add(nullptr);
        set.Add(shared);
        set.DeleteAll();
        EXPECT_EQ(set.GetCount(), 0);
        EXPECT_EQ(log.Deleted(), (std::vector<std::string>{"1", "2", "s"}));

        g_deleted.clear();
        for (const char* n : {"1", "2", "3"}) set.Add(new CTestMember(n));
    }
    EXPECT_EQ(log.Deleted(), (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_EQ(CTestMember::alive, alive);
}

TEST(ObjectSetArchive, NoteSetIsItsClassHeaderAlone) {
    CNoteSet notes;
    notes.Add(new CTestMember("never stored"));
    const Bytes golden = ByteWriter().NewClass(1, "CNoteSet").Get();
    EXPECT_EQ(mtest::Store(notes), golden);
    const auto loaded = mtest::Load<CNoteSet>(golden);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetCount(), 0);
}

TEST(ObjectSetArchive, NullAndRepeatedMembersMatchTheHandWrittenBytes) {
    CMyObjectSet set;
    auto* a = new CTestMember("A");
    set.Add(a);
    set.Add(nullptr);
    set.Add(a);
    set.Add(new CTestMember("B"));
    // Index 1 the set's class, 2 the set, 3 CTestMember, 4 member A, 5 member B.
    const Bytes golden = ByteWriter()
                             .NewClass(1, "CMyObjectSet")
                             .U16(4)                      // count
                             .NewClass(1, "CTestMember")
                             .Str("A")
                             .U16(0)                      // null member
                             .U16(4)                      // object 4 again
                             .U16(0x8003)                 // class 3 again
                             .Str("B")
                             .Get();
    EXPECT_EQ(mtest::Store(set), golden);
}

TEST(ObjectSetArchive, ARepeatedMemberIsRefusedOnLoadSinceTwoOwnersWouldDeleteIt) {
    const Bytes crafted = ByteWriter()
                              .NewClass(1, "CMyObjectSet")
                              .U16(2)
                              .NewClass(1, "CTestMember")
                              .Str("A")
                              .U16(4)
                              .Get();
    const int alive = CTestMember::alive;
    Archive ar(crafted);
    try {
        ar.ReadObject<CMyObjectSet>();
        ADD_FAILURE() << "a repeated member was accepted";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.GetCause(), Cause::BadIndex);
    }
    EXPECT_EQ(CTestMember::alive, alive) << "the member read before the fault is deleted";
}

TEST(ObjectSetArchive, NullMembersRoundTrip) {
    CMyObjectSet set;
    set.Add(nullptr);
    set.Add(new CTestOther("o"));
    set.Add(new CTestMember("m"));
    const auto loaded = mtest::Load<CMyObjectSet>(mtest::Store(set));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(Names(*loaded), (std::vector<std::string>{"(null)", "o", "m"}));
    EXPECT_NE(dynamic_cast<CTestOther*>(loaded->GetAt(1)), nullptr);
}

struct TypedSetCase {
    const char* setClass;
    const char* memberClass;
    uint16_t schema;
    bool settingsBlock;
};

class TypedSet : public ::testing::TestWithParam<TypedSetCase> {};

TEST_P(TypedSet, RoundTripsItsMembersInStoredOrder) {
    const TypedSetCase& c = GetParam();
    InstallTestSettingsBlock();
    RegisterModelClasses();
    const platform::RuntimeClass* cls = platform::RuntimeClass::FromName(c.setClass);
    ASSERT_NE(cls, nullptr);
    std::unique_ptr<CMyObjectSet> set(dynamic_cast<CMyObjectSet*>(cls->CreateObject().release()));
    ASSERT_TRUE(set);
    for (const char* n : {"b", "c", "a"}) set->Add(mtest::MakeMember(c.memberClass, n).release());

    // The member bodies are the members' own (a stand-in writes its name);
    // the set writes the count, one class record and back references.
    const Bytes stored = mtest::Store(*set);
    ByteWriter expected;
    expected.NewClass(c.schema, c.setClass).U16(3);
    Bytes bytes = expected.Get();
    const Bytes first = mtest::MemberRecord(c.memberClass, "b");
    bytes.insert(bytes.end(), first.begin(), first.end());
    for (const char* n : {"c", "a"}) {
        bytes.push_back(0x03);
        bytes.push_back(0x80);
        const Bytes body = mtest::MemberBody(c.memberClass, n);
        bytes.insert(bytes.end(), body.begin(), body.end());
    }
    if (c.settingsBlock) {
        const Bytes block = ByteWriter().I32(kBlockTag).Get();
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    EXPECT_EQ(stored, bytes);

    Archive ar(stored);
    const auto loaded = ar.ReadObject<CMyObjectSet>();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(&loaded->GetRuntimeClass(), cls);
    EXPECT_EQ(Names(*loaded), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(ar.BytesLeft(), 0u);
    if (c.settingsBlock) {
        EXPECT_EQ(g_blockVersionRead, 5);
    }
}

INSTANTIATE_TEST_SUITE_P(ProjectSets, TypedSet,
                         // The station set holds the real CStation; its
                         // round trip is tested with the station itself.
                         ::testing::Values(TypedSetCase{"CObsFileSet", "CObsFile", 1, false},
                                           TypedSetCase{"CVectorSet", "CVector", 5, true},
                                           TypedSetCase{"CBaselineSet", "CBaseline", 5, false}),
                         [](const auto& info) { return std::string(info.param.setClass); });

struct ForeignCase {
    const char* setClass;
    const char* memberClass;
    const char* foreignClass;  // a project class that is not the set's member class
    uint16_t schema;
};

class ForeignMember : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignMember, IsRefusedAsAnArchiveError) {
    const ForeignCase& c = GetParam();
    // The set is refused at the intruder's class, before any member body is
    // read, so the real member class serves as well as its stand-in.
    InstallTestSettingsBlock();
    RegisterModelClasses();
    mtest::StandInClass(c.memberClass);
    ASSERT_NE(platform::RuntimeClass::FromName(c.memberClass), nullptr);
    ASSERT_NE(platform::RuntimeClass::FromName(c.foreignClass), nullptr);
    // The intruder is a whole record of its class as a store writes it, so
    // it is refused for its class, not for a body cut short.
    Bytes crafted = ByteWriter().NewClass(c.schema, c.setClass).U16(1).Get();
    const Bytes intruder = mtest::MemberRecord(c.foreignClass, "intruder");
    ASSERT_FALSE(intruder.empty());
    crafted.insert(crafted.end(), intruder.begin(), intruder.end());
    const Bytes block = ByteWriter().I32(kBlockTag).Get();
    crafted.insert(crafted.end(), block.begin(), block.end());
    Archive ar(crafted);
    try {
        ar.ReadObject<CMyObjectSet>();
        ADD_FAILURE() << "a " << c.foreignClass << " was accepted into " << c.setClass;
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.GetCause(), Cause::BadClass) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.foreignClass), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(ProjectSets, ForeignMember,
                         ::testing::Values(ForeignCase{"CVectorSet", "CVector", "CStation", 5},
                                           ForeignCase{"CStationSet", "CStation", "CBaseline", 1},
                                           ForeignCase{"CObsFileSet", "CObsFile", "CBaseline", 1},
                                           ForeignCase{"CBaselineSet", "CBaseline", "CObsFile", 5},
                                           ForeignCase{"CStationSet", "CStation", "CTestMember", 1}),
                         [](const auto& info) {
                             return std::string(info.param.foreignClass) + "In" + info.param.setClass;
                         });

TEST(ObjectSetArchive, ASetWhoseMemberClassIsNotInTheProgramTakesNoMember) {
    // The observation file class lives above the model; without it (and
    // without its stand-in) the set of observation files takes no member.
    if (platform::RuntimeClass::FromName("CObsFile")) GTEST_SKIP() << "a CObsFile class is registered";
    RegisterModelClasses();
    const Bytes crafted = ByteWriter().NewClass(1, "CObsFileSet").U16(1).NewClass(1, "CTestMember").Str("m").Get();
    Archive ar(crafted);
    EXPECT_THROW(ar.ReadObject<CMyObjectSet>(), ArchiveError);
    // Without members the set reads as ever.
    const auto empty = mtest::Load<CObsFileSet>(ByteWriter().NewClass(1, "CObsFileSet").U16(0).Get());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetCount(), 0);
}

TEST(ObjectSetArchive, CountsBeyondTheFileAreRefusedBeforeAnyAllocation) {
    RegisterModelClasses();
    const Bytes bigCount = ByteWriter().NewClass(1, "CStationSet").U16(0xFFFF).U32(0x7FFFFFFF).U16(0).Get();
    const Bytes shortFile = ByteWriter().NewClass(1, "CMyObjectSet").U16(3).U16(0).U16(0).Get();
    for (const Bytes& crafted : {bigCount, shortFile}) {
        Archive ar(crafted);
        try {
            ar.ReadObject<CMyObjectSet>();
            ADD_FAILURE() << "a count beyond the file was accepted";
        } catch (const ArchiveError& e) {
            EXPECT_TRUE(e.GetCause() == Cause::BadLength || e.GetCause() == Cause::EndOfFile) << e.what();
        }
    }
}

Bytes SetWithOneMember(const char* setClass, uint16_t schema, const char* memberClass, const std::string& name,
                       bool settingsBlock) {
    Bytes bytes = ByteWriter().NewClass(schema, setClass).U16(1).Get();
    const Bytes member = mtest::MemberRecord(memberClass, name);
    bytes.insert(bytes.end(), member.begin(), member.end());
    if (settingsBlock) {
        const Bytes block = ByteWriter().I32(kBlockTag).Get();
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    return bytes;
}

TEST(ObjectSetArchive, BaselineSetKeepsTheSchemaItWasStoredWith) {
    RegisterModelClasses();
    for (const uint16_t schema : {1, 3, 5}) {
        const auto loaded = mtest::Load<CBaselineSet>(SetWithOneMember("CBaselineSet", schema, "CBaseline", "k", false));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->GetSchema(), schema);
        EXPECT_EQ(Names(*loaded), (std::vector<std::string>{"k"}));
    }
}

TEST(ObjectSetArchive, VectorSetReadsItsSettingsBlockWithItsStoredSchema) {
    InstallTestSettingsBlock();
    RegisterModelClasses();
    const auto loaded = mtest::Load<CVectorSet>(SetWithOneMember("CVectorSet", 3, "CVector", "v", true));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(g_blockVersionRead, 3);
    EXPECT_EQ(Names(*loaded), (std::vector<std::string>{"v"}));
}

TEST(ObjectSetArchive, FortyThousandMembersRoundTripThroughTheBigIndexEscape) {
    constexpr int kMembers = 40000;
    CMyObjectSet set;
    for (int i = 0; i < kMembers; ++i) set.Add(new CTestMember(std::to_string(i)));
    // Two members of a class first named beyond index 0x7FFF: the second
    // names its class by the escaped 32-bit class index.
    set.Add(new CTestOther("x"));
    set.Add(new CTestOther("y"));
    const Bytes stored = mtest::Store(set);

    // Indexes: 1 set class, 2 set, 3 member class, 4..40003 members,
    // 40004 CTestOther, 40005 and 40006 its objects.
    const Bytes tail = ByteWriter().NewClass(3, "CTestOther").Str("x").U16(0x7FFF).U32(0x80000000u | 40004).Str("y").Get();
    ASSERT_GE(stored.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), stored.end() - static_cast<std::ptrdiff_t>(tail.size())));

    const auto loaded = mtest::Load<CMyObjectSet>(stored);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->GetCount(), kMembers + 2);
    EXPECT_EQ(loaded->GetAt(0)->GetName(), "0");
    EXPECT_EQ(loaded->GetAt(kMembers - 1)->GetName(), std::to_string(kMembers - 1));
    EXPECT_NE(dynamic_cast<CTestOther*>(loaded->GetAt(kMembers + 1)), nullptr);
    EXPECT_EQ(loaded->GetAt(kMembers + 1)->GetName(), "y");
}

TEST(ModelClasses, EveryArchivedClassCanBeCreatedByItsName) {
    RegisterModelClasses();
    for (const char* name : {"CMyObjectSet", "CObsFileSet", "CStationSet", "CVectorSet", "CBaselineSet", "CNoteSet",
                             "CVestrelConfig", "CSatellite", "CResidual", "CDelAntenna"}) {
        const platform::RuntimeClass* cls = platform::RuntimeClass::FromName(name);
        ASSERT_NE(cls, nullptr) << name;
        const auto object = cls->CreateObject();
        ASSERT_TRUE(object) << name;
        EXPECT_EQ(object->GetRuntimeClass().Name(), name);
    }
}

}  // namespace
