#include "platform/ui/MemoryPropertyGrid.h"

#include <algorithm>

namespace platform {

void MemoryPropertyGrid::Clear() { m_items.clear(); }

PropertyGrid::ItemId MemoryPropertyGrid::AddGroup(const std::string& name) {
    Item group;
    group.id = ++m_lastId;
    group.isGroup = true;
    group.groupName = name;
    m_items.push_back(std::move(group));
    return m_lastId;
}

PropertyGrid::ItemId MemoryPropertyGrid::AddProperty(ItemId group, const GridProperty& property) {
    if (group != kNone) {
        const Item* owner = FindItem(group);
        if (!owner || !owner->isGroup)
            return kNone;
    }
    Item item;
    item.id = ++m_lastId;
    item.group = group;
    item.property = property;
    m_items.push_back(std::move(item));
    return m_lastId;
}

bool MemoryPropertyGrid::SetValue(ItemId property, const PropertyValue& value) {
    Item* item = FindItem(property);
    if (!item || item->isGroup)
        return false;
    item->property.value = value;
    return true;
}

std::vector<std::string> MemoryPropertyGrid::GroupNames() const {
    std::vector<std::string> names;
    for (const Item& item : m_items)
        if (item.isGroup)
            names.push_back(item.groupName);
    return names;
}

std::vector<GridProperty> MemoryPropertyGrid::PropertiesOf(const std::string& groupName) const {
    std::vector<GridProperty> properties;
    const auto group = std::find_if(m_items.begin(), m_items.end(), [&](const Item& item) {
        return item.isGroup && item.groupName == groupName;
    });
    if (group == m_items.end())
        return properties;
    for (const Item& item : m_items)
        if (!item.isGroup && item.group == group->id)
            properties.push_back(item.property);
    return properties;
}

PropertyGrid::ItemId MemoryPropertyGrid::Find(const std::string& groupName, const std::string& name) const {
    ItemId group = kNone;
    if (!groupName.empty()) {
        const auto found = std::find_if(m_items.begin(), m_items.end(), [&](const Item& item) {
            return item.isGroup && item.groupName == groupName;
        });
        if (found == m_items.end())
            return kNone;
        group = found->id;
    }
    for (const Item& item : m_items)
        if (!item.isGroup && item.group == group && item.property.name == name)
            return item.id;
    return kNone;
}

const GridProperty* MemoryPropertyGrid::Property(ItemId id) const {
    const Item* item = FindItem(id);
    return item && !item->isGroup ? &item->property : nullptr;
}

std::optional<GridProperty> MemoryPropertyGrid::Edit(ItemId property, const PropertyValue& value) {
    Item* item = FindItem(property);
    if (!item || item->isGroup || !item->property.editable)
        return std::nullopt;
    GridProperty& target = item->property;
    if (value.index() != target.value.index())
        return std::nullopt;
    if (!target.options.empty()) {
        const auto* text = std::get_if<std::string>(&value);
        if (!text || std::find(target.options.begin(), target.options.end(), *text) == target.options.end())
            return std::nullopt;
    }
    target.value = value;
    return target;
}

MemoryPropertyGrid::Item* MemoryPropertyGrid::FindItem(ItemId id) {
    const auto found = std::find_if(m_items.begin(), m_items.end(), [&](const Item& item) { return item.id == id; });
    return found == m_items.end() ? nullptr : &*found;
}

const MemoryPropertyGrid::Item* MemoryPropertyGrid::FindItem(ItemId id) const {
    return const_cast<MemoryPropertyGrid*>(this)->FindItem(id);
}

}  // namespace platform
