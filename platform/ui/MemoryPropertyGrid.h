// A property grid held in memory, for tests of the model's properties:
// it records what was added and plays the user's edits.
#pragma once

#include "platform/ui/PropertyGrid.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

class MemoryPropertyGrid final : public PropertyGrid {
public:
    struct Item {
        ItemId id = kNone;
        ItemId group = kNone;  // for a property: its group, kNone at the top level
        bool isGroup = false;
        std::string groupName;  // for a group
        GridProperty property;  // for a property
    };

    void Clear() override;
    ItemId AddGroup(const std::string& name) override;
    ItemId AddProperty(ItemId group, const GridProperty& property) override;
    bool SetValue(ItemId property, const PropertyValue& value) override;

    // Groups and properties in the order they were added.
    const std::vector<Item>& Items() const { return m_items; }
    std::vector<std::string> GroupNames() const;
    // The properties of the first group of that name, in order.
    std::vector<GridProperty> PropertiesOf(const std::string& groupName) const;
    // The first property of that name in the first group of that name
    // (an empty group name looks at the top level); kNone when absent.
    ItemId Find(const std::string& groupName, const std::string& name) const;
    const GridProperty* Property(ItemId id) const;

    // Plays a user's edit and returns the property as the grid hands it to
    // the model. Empty when no user could make it: the item is no editable
    // property, the value is of another kind, or it is not among the choices.
    std::optional<GridProperty> Edit(ItemId property, const PropertyValue& value);

private:
    Item* FindItem(ItemId id);
    const Item* FindItem(ItemId id) const;

    std::vector<Item> m_items;
    ItemId m_lastId = kNone;  // handles are never reused, so stale ones stay stale
};

}  // namespace platform
