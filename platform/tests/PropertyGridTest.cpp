#include "platform/ui/MemoryPropertyGrid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::GridProperty;
using platform::MemoryPropertyGrid;
using platform::PropertyGrid;
using platform::PropertyValue;

constexpr uint32_t kIdMarker = 60201, kIdKind = 61006, kIdBias = 61005, kIdHeight = 61007;

// Fills a grid the way an observation file does, through the interface.
PropertyGrid::ItemId FillObsLike(PropertyGrid& grid) {
    grid.Clear();
    const auto general = grid.AddGroup("常规");
    grid.AddProperty(general, {"站点", std::string("BJFS"), "站点", kIdMarker, true, {}});
    grid.AddProperty(general, {"采样率(ms)", std::string("1000"), "采样率(ms)", 0, false, {}});
    grid.AddProperty(general, {"类型", std::string("静态"), "静态或动态", kIdKind, true, {"静态", "动态"}});
    const auto receiver = grid.AddGroup("接收机");
    const auto bias = grid.AddProperty(receiver, {"Glonass CPB", std::string("-71.94"), "", kIdBias, true, {}});
    grid.AddProperty(grid.AddGroup("天线"), {"天线相位中心高", 1.5, "", kIdHeight, true, {}});
    grid.AddProperty(PropertyGrid::kNone, {"残差", int32_t{12}, "残差", 0, false, {}});
    return bias;
}

TEST(MemoryPropertyGrid, KeepsGroupsAndPropertiesInOrder) {
    MemoryPropertyGrid grid;
    FillObsLike(grid);
    EXPECT_EQ(grid.GroupNames(), (std::vector<std::string>{"常规", "接收机", "天线"}));
    const std::vector<GridProperty> general = grid.PropertiesOf("常规");
    ASSERT_EQ(general.size(), 3u);
    EXPECT_EQ(general[0].name, "站点");
    EXPECT_EQ(general[1].editable, false);
    EXPECT_EQ(general[2].description, "静态或动态");
    EXPECT_EQ(general[2].options, (std::vector<std::string>{"静态", "动态"}));
    EXPECT_EQ(general[2].dataId, kIdKind);

    const GridProperty* residuals = grid.Property(grid.Find("", "残差"));
    ASSERT_NE(residuals, nullptr);
    EXPECT_EQ(std::get<int32_t>(residuals->value), 12);
    EXPECT_EQ(grid.Find("天线", "站点"), PropertyGrid::kNone);
    EXPECT_EQ(grid.Find("无此组", "站点"), PropertyGrid::kNone);

    // Only a group can hold properties.
    const auto property = grid.Find("常规", "站点");
    EXPECT_EQ(grid.AddProperty(property, {"x", std::string(), "", 0, false, {}}), PropertyGrid::kNone);
    EXPECT_EQ(grid.AddProperty(9999, {"x", std::string(), "", 0, false, {}}), PropertyGrid::kNone);

    grid.Clear();
    EXPECT_TRUE(grid.Items().empty());
}

TEST(MemoryPropertyGrid, EditsOnlyWhatAUserCouldChange) {
    MemoryPropertyGrid grid;
    FillObsLike(grid);
    struct Case { const char* group; const char* name; PropertyValue value; bool accepted; };
    const Case cases[] = {
        {"常规", "站点", std::string("BJF2"), true},
        {"常规", "采样率(ms)", std::string("500"), false},  // read-only
        {"常规", "类型", std::string("动态"), true},
        {"常规", "类型", std::string("其它"), false},       // not a choice
        {"天线", "天线相位中心高", 1.25, true},
        {"天线", "天线相位中心高", std::string("1.25"), false},  // another kind
        {"", "残差", int32_t{3}, false},
    };
    for (const Case& c : cases) {
        const auto id = grid.Find(c.group, c.name);
        ASSERT_NE(id, PropertyGrid::kNone) << c.name;
        const PropertyValue before = grid.Property(id)->value;
        const std::optional<GridProperty> edited = grid.Edit(id, c.value);
        EXPECT_EQ(edited.has_value(), c.accepted) << c.name;
        EXPECT_EQ(grid.Property(id)->value, c.accepted ? c.value : before) << c.name;
        if (edited) {
            EXPECT_EQ(edited->value, c.value);
            EXPECT_EQ(edited->dataId, grid.Property(id)->dataId);  // the model finds its field
        }
    }
    EXPECT_FALSE(grid.Edit(grid.Items().front().id, std::string("a group")));
}

// A model that remembers a property to refresh it later must not reach a
// property of a grid that was cleared and refilled meanwhile.
TEST(MemoryPropertyGrid, ARememberedHandleDiesWithItsGrid) {
    MemoryPropertyGrid grid;
    const auto bias = FillObsLike(grid);
    EXPECT_TRUE(grid.SetValue(bias, std::string("-12.50")));
    EXPECT_EQ(grid.Property(bias)->value, PropertyValue(std::string("-12.50")));

    const auto newBias = FillObsLike(grid);
    EXPECT_NE(newBias, bias);
    EXPECT_FALSE(grid.SetValue(bias, std::string("0.00")));
    for (const auto& item : grid.Items()) {
        if (!item.isGroup) {
            EXPECT_NE(item.property.value, PropertyValue(std::string("0.00"))) << item.property.name;
        }
    }
    EXPECT_FALSE(grid.SetValue(grid.Items().front().id, std::string("a group")));
}

}  // namespace
