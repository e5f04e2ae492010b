#include "model/DelAntenna.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void PutDouble(Bytes& b, double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

void PutString(Bytes& b, const std::string& s) {  // short MFC string: one length byte
    b.push_back(static_cast<std::uint8_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

// An MFC new-class tag: 0xFFFF, the schema word, the name's length word, the name.
Bytes ClassTag(std::uint16_t schema) {
    Bytes b = {0xFF, 0xFF, static_cast<std::uint8_t>(schema), static_cast<std::uint8_t>(schema >> 8), 11, 0};
    const std::string name = "CDelAntenna";
    b.insert(b.end(), name.begin(), name.end());
    return b;
}

TEST(CDelAntenna, StoresSchema2InItsFieldOrder) {
    CDelAntenna a;
    a.name = "TRM55971.00";
    a.value1 = 1.5;
    a.value2 = -2.25;
    a.value3 = 0.125;
    a.value4 = 1e6;
    platform::Archive out;
    out.WriteObject(&a);

    Bytes expected = ClassTag(2);
    PutDouble(expected, 1e6);
    PutDouble(expected, 1.5);
    PutString(expected, "TRM55971.00");
    PutDouble(expected, -2.25);
    PutDouble(expected, 0.125);
    EXPECT_EQ(out.Bytes(), expected);

    platform::Archive in(out.Bytes());
    const std::unique_ptr<CDelAntenna> b = in.ReadObject<CDelAntenna>();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->name, "TRM55971.00");
    EXPECT_EQ(b->value1, 1.5);
    EXPECT_EQ(b->value2, -2.25);
    EXPECT_EQ(b->value3, 0.125);
    EXPECT_EQ(b->value4, 1e6);
    EXPECT_EQ(in.BytesLeft(), 0u);
}

TEST(CDelAntenna, Schema1RecordLeavesValues1And4AtZero) {
    Bytes record = ClassTag(1);
    PutString(record, "天线");
    PutDouble(record, 3.0);
    PutDouble(record, 4.0);
    platform::Archive in(record);
    const std::unique_ptr<CDelAntenna> a = in.ReadObject<CDelAntenna>();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name, "天线");
    EXPECT_EQ(a->value1, 0.0);
    EXPECT_EQ(a->value2, 3.0);
    EXPECT_EQ(a->value3, 4.0);
    EXPECT_EQ(a->value4, 0.0);
    EXPECT_EQ(in.BytesLeft(), 0u);
}

TEST(CDelAntenna, OtherSchemaReadsNothingAndTruncationIsRefused) {
    Bytes record = ClassTag(3);
    PutDouble(record, 9.0);
    platform::Archive in(record);
    const std::unique_ptr<CDelAntenna> a = in.ReadObject<CDelAntenna>();
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->name.empty());
    EXPECT_EQ(in.BytesLeft(), 8u);

    Bytes cut = ClassTag(2);
    PutDouble(cut, 1.0);
    platform::Archive truncated(cut);
    EXPECT_THROW(truncated.ReadObject<CDelAntenna>(), platform::ArchiveError);
}

}  // namespace
