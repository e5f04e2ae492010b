/*
 * Fills a wxPropertyGrid from the model's groups and properties and turns accepted edits back into
 * model values. Groups and properties draw their handles from one counter, and two maps lead from
 * a handle to the wx property. Each entry also keeps a copy of the model's property, and the kind
 * of value in that copy decides how an edit is read back. An edit arrives in OnChanged, passes
 * through ValueOf, is kept in the entry and then goes to the edit handler.
 */
#include "controls/WxPropertyGrid.h"

#include <wx/propgrid/props.h>

#include <cmath>

CWxPropertyGrid::CWxPropertyGrid(wxPropertyGrid* grid, EditHandler onEdit)
    : m_grid(grid), m_onEdit(std::move(onEdit)) {
    m_grid->Bind(wxEVT_PG_CHANGED, &CWxPropertyGrid::OnChanged, this);
}

// The grid is not owned but must still exist here; without the unbinding it would go on calling a
// destroyed object.
CWxPropertyGrid::~CWxPropertyGrid() { m_grid->Unbind(wxEVT_PG_CHANGED, &CWxPropertyGrid::OnChanged, this); }

// The wx grid deletes its properties, so the maps' pointers must go with them. m_lastId is not
// reset: a handle from before the clearing finds nothing instead of a newer property.
void CWxPropertyGrid::Clear() {
    m_grid->Clear();
    m_entries.clear();
    m_groups.clear();
}

platform::PropertyGrid::ItemId CWxPropertyGrid::AddGroup(const std::string& name) {
    const ItemId id = ++m_lastId;
    // Names need not be unique: the wx name is made so from the handle.
    m_groups[id] = m_grid->Append(new wxPropertyCategory(wxString::FromUTF8(name), wxString::Format("g%d", id)));
    return id;
}

wxString CWxPropertyGrid::TextOf(const platform::PropertyValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return wxString::FromUTF8(*text);
    if (const auto* number = std::get_if<int32_t>(&value)) return wxString::Format("%d", *number);
    return wxString::FromCDouble(std::get<double>(value));
}

// kNone as the group puts the property at the top level; a group handle that is not known adds
// nothing and returns kNone.
platform::PropertyGrid::ItemId CWxPropertyGrid::AddProperty(ItemId group, const platform::GridProperty& property) {
    wxPGProperty* parent = nullptr;
    if (group != kNone) {
        const auto found = m_groups.find(group);
        if (found == m_groups.end()) return kNone;
        parent = found->second;
    }
    const ItemId id = ++m_lastId;
    const wxString label = wxString::FromUTF8(property.name);
    const wxString name = wxString::Format("p%d", id);
    wxPGProperty* made = nullptr;
    // Tested before the number kinds, because a property with choices may hold an int32_t that is
    // an index and not a number to edit.
    if (!property.options.empty()) {
        wxArrayString choices;
        for (const std::string& option : property.options) choices.Add(wxString::FromUTF8(option));
        wxString shown = TextOf(property.value);
        // With the options "A" and "B", the value 1 shows "B"; an index of 5 fits no option and is
        // shown as the text "5".
        if (const auto* index = std::get_if<int32_t>(&property.value);
            index && *index >= 0 && size_t(*index) < property.options.size())
            shown = wxString::FromUTF8(property.options[size_t(*index)]);
        auto* list = new wxEditEnumProperty(label, name, choices, wxArrayInt(), shown);
        made = list;
    } else if (const auto* number = std::get_if<int32_t>(&property.value)) {
        made = new wxIntProperty(label, name, *number);
    } else if (const auto* real = std::get_if<double>(&property.value)) {
        made = new wxFloatProperty(label, name, *real);
    } else {
        made = new wxStringProperty(label, name, TextOf(property.value));
    }
    made->SetHelpString(wxString::FromUTF8(property.description));
    if (parent)
        m_grid->AppendIn(parent, made);
    else
        m_grid->Append(made);
    if (!property.editable) made->Enable(false);
    std::string groupName;
    if (parent) groupName = parent->GetLabel().utf8_string();
    m_entries[id] = Entry{made, property, groupName};
    return id;
}

bool CWxPropertyGrid::SetValue(ItemId property, const platform::PropertyValue& value) {
    const auto found = m_entries.find(property);
    if (found == m_entries.end()) return false;
    found->second.model.value = value;
    found->second.property->SetValueFromString(TextOf(value));
    return true;
}

// The map is sorted by handle and handles only rise, so the rows come in the order they were
// added; groups give no rows of their own.
std::vector<CWxPropertyGrid::Row> CWxPropertyGrid::Rows() const {
    std::vector<Row> rows;
    for (const auto& [id, entry] : m_entries)
        rows.push_back({entry.group, entry.model.name, entry.property->GetValueAsString().utf8_string(),
                        entry.model.editable});
    return rows;
}

// Takes the kind from the entry's present value. Text that cannot be read as that kind gives the
// old value back.
platform::PropertyValue CWxPropertyGrid::ValueOf(const Entry& entry, const wxVariant& value) {
    const wxString text = value.GetType() == "string" ? value.GetString() : entry.property->ValueToString(const_cast<wxVariant&>(value));
    if (std::holds_alternative<int32_t>(entry.model.value) && entry.model.options.empty()) {
        long number = 0;
        if (value.GetType() == "long") return int32_t(value.GetLong());
        if (text.ToLong(&number)) return int32_t(number);
        return entry.model.value;
    }
    if (std::holds_alternative<double>(entry.model.value) && entry.model.options.empty()) {
        if (value.GetType() == "double") return value.GetDouble();
        double real = 0;
        // "nan" can parse as a double, hence the test for a finite number.
        if (text.ToCDouble(&real) && std::isfinite(real)) return real;
        return entry.model.value;
    }
    if (std::holds_alternative<int32_t>(entry.model.value)) {
        // A choice: its position among the options.
        for (size_t i = 0; i < entry.model.options.size(); ++i)
            if (wxString::FromUTF8(entry.model.options[i]) == text) return int32_t(i);
        // Typed text that equals no option keeps the former index.
        return entry.model.value;
    }
    return text.utf8_string();
}

void CWxPropertyGrid::OnChanged(wxPropertyGridEvent& event) {
    wxPGProperty* changed = event.GetProperty();
    for (auto& [id, entry] : m_entries) {
        if (entry.property != changed) continue;
        // A copy, so the handler's argument stays valid even if the handler clears the entries.
        platform::GridProperty edited = entry.model;
        edited.value = ValueOf(entry, changed->GetValue());
        entry.model.value = edited.value;
        // The handler may refill the grid: nothing of this loop is used after.
        if (m_onEdit) m_onEdit(edited);
        return;
    }
}

bool CWxPropertyGrid::EditByName(const std::string& name, const std::string& text) {
    for (auto& [id, entry] : m_entries) {
        if (entry.model.name != name || !entry.model.editable) continue;
        wxPGProperty* property = entry.property;
        wxVariant value;
        if (!property->StringToValue(value, wxString::FromUTF8(text))) value = property->GetValue();
        // Goes through the grid as a user's edit does, with validation and the change event, so
        // OnChanged updates the entry and calls the handler. That handler may clear m_entries, so
        // the loop ends here.
        return m_grid->ChangePropertyValue(property, value);
    }
    return false;
}
