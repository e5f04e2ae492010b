// The model's property grid (platform::PropertyGrid) over wxPropertyGrid:
// groups become categories, texts, integers and reals their own property
// kinds, properties with choices an enumeration. An edit the user accepts
// comes back as the GridProperty the model filled, with the new value.
#pragma once

#include "platform/ui/PropertyGrid.h"

#include <wx/propgrid/propgrid.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class CWxPropertyGrid final : public platform::PropertyGrid {
public:
    using EditHandler = std::function<void(const platform::GridProperty& edited)>;

    CWxPropertyGrid(wxPropertyGrid* grid, EditHandler onEdit);
    ~CWxPropertyGrid() override;

    void Clear() override;
    ItemId AddGroup(const std::string& name) override;
    ItemId AddProperty(ItemId group, const platform::GridProperty& property) override;
    bool SetValue(ItemId property, const platform::PropertyValue& value) override;

    wxPropertyGrid* Grid() const { return m_grid; }
    // Every row as (group, name, shown value), in order; for tests and the test hook.
    struct Row {
        std::string group;
        std::string name;
        std::string value;
        bool editable = false;
    };
    std::vector<Row> Rows() const;
    // Plays the user's edit of the named property (first match) as a text;
    // false when there is no such editable property or the text does not fit.
    bool EditByName(const std::string& name, const std::string& text);

private:
    struct Entry {
        wxPGProperty* property = nullptr;
        platform::GridProperty model;
        std::string group;
    };
    void OnChanged(wxPropertyGridEvent& event);
    // The model's value of the property's present wx value, in the kind it had.
    static platform::PropertyValue ValueOf(const Entry& entry, const wxVariant& value);
    static wxString TextOf(const platform::PropertyValue& value);

    wxPropertyGrid* m_grid;
    EditHandler m_onEdit;
    std::map<ItemId, Entry> m_entries;
    std::map<ItemId, wxPGProperty*> m_groups;
    ItemId m_lastId = kNone;
};
