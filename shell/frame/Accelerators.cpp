/*
 * Keeps the shortcut keys in one constant table and answers questions about it in both directions:
 * the key text for a command and the command for a key press. FrameKeys picks the entries that no
 * shown menu item binds, and BuildTable turns such a list into the toolkit's accelerator table.
 */
#include "shell/frame/Accelerators.h"

#include "shell/frame/MenuResources.h"

#include <wx/accel.h>
#include <wx/defs.h>

#include <algorithm>

namespace accel {
namespace {

// Order matters where a command has two keys, as the first is the one its menu item shows: 57637
// shows Ctrl+V, not Shift+Ins, and 57643 shows Ctrl+Z, not Alt+Back. No key and modifier pair may
// appear twice, or CommandOfKey would never reach the second.
constexpr Key kTable[] = {
    {kCtrl, 'N', 57600},          {kCtrl, 'O', 57601},        {kCtrl, 'S', 57603},
    {kCtrl, 'P', 57607},          {kCtrl, 'C', 57634},        {kCtrl, 'X', 57635},
    {kCtrl, 'V', 57637},          {kShift, WXK_INSERT, 57637}, {kCtrl, 'Z', 57643},
    {kAlt, WXK_BACK, 57643},      {kCtrl, WXK_F2, 32778},     {kCtrl, 'I', 32887},
    {kCtrl, 'E', 32896},          {kCtrl | kShift, 'W', 32900}, {kCtrl, '=', 32793},
    {kCtrl, '-', 32794},          {0, WXK_DELETE, 32833},     {kAlt, WXK_RETURN, 32889},
    {0, WXK_F10, 32857},          {0, WXK_RETURN, 33002},     {0, WXK_F1, 57670},
    {kShift, WXK_F1, 57669},      {kShift, WXK_F6, 57681},
    // Keys the menus have always shown that the table above leaves out;
    // each is free, so it now does what its menu item says.
    {kCtrl, 'R', 32780},          {kCtrl, 'B', 32799},        {kCtrl, 'W', 32779},
    {kCtrl, 'A', 57664},
};

std::string KeyName(int key) {
    switch (key) {
        case WXK_INSERT: return "Ins";
        case WXK_BACK: return "Back";
        case WXK_DELETE: return "Del";
        case WXK_RETURN: return "Enter";
        default: break;
    }
    if (key >= WXK_F1 && key <= WXK_F24) return "F" + std::to_string(key - WXK_F1 + 1);
    // Any other key is taken as a single character, so a new special key in the table needs its
    // own case above.
    return std::string(1, static_cast<char>(key));
}

}  // namespace

std::span<const Key> Table() { return kTable; }

std::string KeyText(const Key& key) {
    std::string text;
    if (key.modifiers & kCtrl) text += "Ctrl+";
    if (key.modifiers & kAlt) text += "Alt+";
    if (key.modifiers & kShift) text += "Shift+";
    return text + KeyName(key.key);
}

std::string MenuKeyOf(int command) {
    for (const Key& key : kTable)
        if (key.command == command) return KeyText(key);
    return {};
}

int CommandOfKey(int key, int modifiers) {
    // The table holds capitals: 's' (115) less 32 gives 'S' (83).
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    modifiers &= kAlt | kCtrl | kShift;
    for (const Key& entry : kTable)
        if (entry.key == key && entry.modifiers == modifiers) return entry.command;
    return 0;
}

std::vector<Key> FrameKeys(const std::vector<int>& shownCommands, const std::function<bool(int)>& handled) {
    std::vector<Key> keys;
    for (const Key& key : kTable) {
        // A menu item binds only the key it shows, so the command's second key still goes to the
        // frame: with 57637 in a menu, Ctrl+V is left out and Shift+Ins is kept if the command is
        // handled.
        const bool shown = std::find(shownCommands.begin(), shownCommands.end(), key.command) != shownCommands.end() &&
                           MenuKeyOf(key.command) == KeyText(key);
        if (!shown && handled(key.command)) keys.push_back(key);
    }
    return keys;
}

wxAcceleratorTable BuildTable(const std::vector<Key>& keys) {
    std::vector<wxAcceleratorEntry> entries;
    for (const Key& key : keys) {
        int flags = wxACCEL_NORMAL;
        if (key.modifiers & kAlt) flags |= wxACCEL_ALT;
        if (key.modifiers & kCtrl) flags |= wxACCEL_CTRL;
        if (key.modifiers & kShift) flags |= wxACCEL_SHIFT;
        // The table's command numbers are mapped to toolkit ids here, so the events carry the
        // mapped id.
        entries.emplace_back(flags, key.key, cmd::WxId(key.command));
    }
    return wxAcceleratorTable(static_cast<int>(entries.size()), entries.data());
}

}  // namespace accel
