// The project configuration: its archive record against bytes written by
// hand (schema 4) and the loads of the older schemas, the system and draw
// switches, and the created-time text.
#include "model/VestrelConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "ModelTestSupport.h"

namespace {

using mtest::ByteWriter;
using mtest::Bytes;

constexpr int64_t kCreated = 1700000000;   // 2023-11-14 22:13:20 UTC
constexpr int64_t kAdjusted = 1700003600;
constexpr int64_t kSaved = 1700007200;

// Items 13-28 of the record, common to schemas 1-4.
ByteWriter& Tail(ByteWriter& w) {
    return w.F64(2.5).F64(0.07).U32(0x40000888u).U32(0xFFFFFFFFu).I32(2048).I32(2).I32(5000)
        .Str("").Str("测试工程").Str("默认模板").I64(kCreated).I64(kAdjusted).I64(kSaved).Str("/data/p1")
        .Str("").Str("");
}

// Items 8-12: the five loop switches.
ByteWriter& Loops(ByteWriter& w) {
    return w.I32(0).I32(1).I32(0).I32(1).I32(4);
}

// Items 2-7: values of old programs, ignored on load.
ByteWriter& Legacy(ByteWriter& w) {
    return w.I32(0).I32(800).I32(5).I32(14).F64(5.0).F64(3.0);
}

void ExpectTailLoaded(const CVestrelConfig& c) {
    EXPECT_EQ(c.m_minPpm, 2.5);
    EXPECT_EQ(c.m_minMisclosure, 0.07);
    EXPECT_EQ(c.GetDrawFlags(), 0x40000888u);
    EXPECT_EQ(c.GetDrawOption(), 2048);
    EXPECT_EQ(c.m_printMode, 2);
    EXPECT_EQ(c.m_printScale, 5000);
    EXPECT_EQ(c.GetProjectName(), "测试工程");
    EXPECT_EQ(c.GetTemplateName(), "默认模板");
    EXPECT_EQ(c.GetCreatedTime(), kCreated);
    EXPECT_EQ(c.GetAdjustedTime(), kAdjusted);
    EXPECT_EQ(c.GetSavedTime(), kSaved) << "a loaded project carries the time stored in it";
    EXPECT_EQ(c.GetProjectFolder(), "/data/p1");
}

TEST(VestrelConfig, StartValues) {
    const CVestrelConfig c;
    EXPECT_EQ(c.GetName(), "工程项目");
    EXPECT_EQ(c.GetDrawFlags(), 0x8fffffffu);
    EXPECT_EQ(c.GetDrawOption(), 1024);
    EXPECT_EQ(c.m_printScale, 10000);
    EXPECT_EQ(c.m_printMode, 0);
    EXPECT_EQ(c.m_minPpm, 1.0);
    EXPECT_EQ(c.m_minMisclosure, 0.05);
    EXPECT_EQ(c.m_syncLoops + c.m_asyncLoops + c.m_repeatedBaselines, 3);
    EXPECT_EQ(c.m_reportFormat, 0);
    EXPECT_EQ(c.m_loopNodes, 3);
    EXPECT_EQ(c.GetObjectType(), 0);
    for (int system : {1, 2, 3, 4, 7}) EXPECT_EQ(c.IsSystemShown(system), 1) << system;
}

TEST(VestrelConfig, StoresSchema4AsWrittenByHand) {
    // Fields as a loaded project would hold them, then stored again.
    ByteWriter in;
    in.NewClass(4, "CVestrelConfig").I32(18);
    Tail(Loops(Legacy(in)));
    const auto c = mtest::Load<CVestrelConfig>(in.Get());
    ASSERT_TRUE(c);

    const int64_t before = std::time(nullptr);
    const Bytes stored = mtest::Store(*c);
    const int64_t saved = c->GetSavedTime();
    EXPECT_GE(saved, before);
    EXPECT_LE(saved, std::time(nullptr)) << "storing stamps the save time";

    ByteWriter golden;
    golden.NewClass(4, "CVestrelConfig").I32(18);
    Loops(Legacy(golden));
    golden.F64(2.5).F64(0.07).U32(0x40000888u).U32(0xFFFFFFFFu).I32(2048).I32(2).I32(5000)
        .Str("").Str("测试工程").Str("默认模板").I64(kCreated).I64(kAdjusted).I64(saved).Str("/data/p1")
        .Str("").Str("");
    EXPECT_EQ(stored, golden.Get());
}

TEST(VestrelConfig, LoadsEveryOlderSchema) {
    for (const uint16_t schema : {1, 2, 3, 4}) {
        SCOPED_TRACE(schema);
        ByteWriter w;
        w.NewClass(schema, "CVestrelConfig");
        if (schema == 4) w.I32(18);
        if (schema >= 3) Legacy(w);
        if (schema >= 2) Loops(w);
        Tail(w);
        const auto c = mtest::Load<CVestrelConfig>(w.Get());
        ASSERT_TRUE(c);
        ExpectTailLoaded(*c);
        if (schema >= 2) {
            EXPECT_EQ(c->m_syncLoops, 0);
            EXPECT_EQ(c->m_asyncLoops, 1);
            EXPECT_EQ(c->m_repeatedBaselines, 0);
            EXPECT_EQ(c->m_reportFormat, 1);
            EXPECT_EQ(c->m_loopNodes, 4);
        } else {
            // Schema 1 starts with the two loop limits; the switches keep their start values.
            EXPECT_EQ(c->m_syncLoops, 1);
            EXPECT_EQ(c->m_asyncLoops, 1);
            EXPECT_EQ(c->m_repeatedBaselines, 1);
            EXPECT_EQ(c->m_reportFormat, 0);
            EXPECT_EQ(c->m_loopNodes, 3);
        }
    }
}

TEST(VestrelConfig, ASchemaOutsideOneToFourReadsNothing) {
    for (const uint16_t schema : {0, 5}) {
        const auto c = mtest::Load<CVestrelConfig>(ByteWriter().NewClass(schema, "CVestrelConfig").Get());
        ASSERT_TRUE(c);
        EXPECT_EQ(c->GetDrawFlags(), 0x8fffffffu);
        EXPECT_EQ(c->GetProjectName(), "");
    }
}

TEST(VestrelConfig, RoundTripKeepsEverythingButTheShownSystems) {
    CVestrelConfig c;
    c.SetDrawFlags(0x80000808u);
    c.SetDrawOption(4);
    c.SetProjectName("p");
    c.SetTemplateName("t");
    c.SetProjectFolder("/f");
    c.ResetInfo();  // empties name and folder, stamps created and saved
    c.SetProjectName("项目");
    c.Touch();
    c.m_loopNodes = 6;
    c.m_reportFormat = 1;
    c.SetSystemShown(3, 0);
    const auto back = mtest::Load<CVestrelConfig>(mtest::Store(c));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetDrawFlags(), 0x80000808u);
    EXPECT_EQ(back->GetDrawOption(), 4);
    EXPECT_EQ(back->GetProjectName(), "项目");
    EXPECT_EQ(back->GetTemplateName(), "t");
    EXPECT_EQ(back->GetProjectFolder(), "");
    EXPECT_EQ(back->GetCreatedTime(), c.GetCreatedTime());
    EXPECT_EQ(back->GetAdjustedTime(), c.GetAdjustedTime());
    EXPECT_EQ(back->GetSavedTime(), c.GetSavedTime());
    EXPECT_EQ(back->m_loopNodes, 6);
    EXPECT_EQ(back->m_reportFormat, 1);
    EXPECT_EQ(back->IsSystemShown(3), 1) << "every loaded project shows all systems";
}

TEST(VestrelConfig, TruncatedRecordIsAnArchiveError) {
    ByteWriter w;
    w.NewClass(4, "CVestrelConfig").I32(18);
    Tail(Loops(Legacy(w)));
    Bytes bytes = w.Get();
    bytes.resize(bytes.size() - 3);
    platform::Archive ar(bytes);
    EXPECT_THROW(ar.ReadObject<CVestrelConfig>(), platform::ArchiveError);
}

TEST(VestrelConfig, SystemSwitches) {
    CVestrelConfig c;
    EXPECT_EQ(c.IsSystemShown(4), 1);
    c.SetSystemShown(4, 0);
    EXPECT_EQ(c.IsSystemShown(4), 2);
    c.SetSystemShown(4, 2);  // anything but 1 hides
    EXPECT_EQ(c.IsSystemShown(4), 2);
    c.SetSystemShown(4, 1);
    EXPECT_EQ(c.IsSystemShown(4), 1);

    c.SetSystemShown(7, 0);  // the further slots share BDS's switch
    EXPECT_EQ(c.IsSystemShown(2), 2);
    EXPECT_EQ(c.IsSystemShown(1), 1);
    EXPECT_EQ(c.IsSystemShown(3), 1);

    const CVestrelConfig fresh;
    CVestrelConfig changed;
    changed.SetSystemShown(5, 0);
    changed.SetSystemShown(0, 1);
    for (int system = 0; system <= 8; ++system) EXPECT_EQ(changed.IsSystemShown(system), fresh.IsSystemShown(system));
    EXPECT_EQ(fresh.IsSystemShown(5), 2);
    EXPECT_EQ(fresh.IsSystemShown(6), 2);
    EXPECT_EQ(fresh.IsSystemShown(0), 2);
}

TEST(VestrelConfig, IsDrawnNeedsTheClassBitAndBit31Or30) {
    struct Case {
        MapDrawFlags flags;
        MapDrawFlags classBit;
        int expected;
    };
    const Case cases[] = {
        {0x20000080u, 0x80, 0}, {0x40000080u, 0x80, 1}, {0x80000080u, 0x80, 1},
        {0xC0000000u, 0x80, 0}, {0x8fffffffu, 0x800, 1},
    };
    CVestrelConfig c;
    for (const Case& k : cases) {
        c.SetDrawFlags(k.flags);
        EXPECT_EQ(c.IsDrawn(k.classBit), k.expected) << std::hex << k.flags;
    }
}

TEST(VestrelConfig, CreatedTextIsLocalTime) {
    ByteWriter w;
    w.NewClass(1, "CVestrelConfig");
    Tail(w);
    const auto c = mtest::Load<CVestrelConfig>(w.Get());
    ASSERT_TRUE(c);
    struct Zone {
        const char* tz;
        const char* text;
    };
    for (const Zone& z : {Zone{"UTC0", "2023-11-14 22:13:20"}, Zone{"CST-8", "2023-11-15 06:13:20"},
                          Zone{"EST5", "2023-11-14 17:13:20"}}) {
        setenv("TZ", z.tz, 1);
        tzset();
        EXPECT_EQ(c->GetCreatedText(), z.text) << z.tz;
    }
}

}  // namespace
