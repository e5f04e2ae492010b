// What model objects need of the properties pane: they fill it with groups
// of named properties when they become current, and receive back the one
// property the user edited. The GUI implements it over wxPropertyGrid;
// tests use MemoryPropertyGrid.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace platform {

// A property keeps the kind of value it was given; an edit keeps the kind.
using PropertyValue = std::variant<std::string, int32_t, double>;

struct GridProperty {
    std::string name;
    PropertyValue value;
    std::string description;
    uint32_t dataId = 0;               // tells the model which field it is; 0 for none
    bool editable = false;             // false: shown but not changeable
    std::vector<std::string> options;  // the choices offered; empty for free input
};

class PropertyGrid {
public:
    // Handle of a group or property, valid until the grid is cleared.
    using ItemId = int;
    // No item: as a group, the grid's top level; as a result, nothing added.
    static constexpr ItemId kNone = 0;

    virtual ~PropertyGrid() = default;

    // Removes every group and property; earlier handles become invalid.
    virtual void Clear() = 0;
    virtual ItemId AddGroup(const std::string& name) = 0;
    // Appends the property to the group (kNone: the top level); kNone when
    // the group does not exist.
    virtual ItemId AddProperty(ItemId group, const GridProperty& property) = 0;
    // Shows a new value of a property added before; false when the handle
    // no longer names a property (the grid was cleared or refilled since).
    virtual bool SetValue(ItemId property, const PropertyValue& value) = 0;
};

}  // namespace platform
