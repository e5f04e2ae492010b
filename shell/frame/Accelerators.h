// The program's one table of shortcut keys. The menus show a command's key
// from here (never from their own texts, so two items cannot claim one
// key), and the keys no shown menu item carries are bound on the frame.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

class wxAcceleratorTable;

namespace accel {

// Modifier bits, as the toolkit's accelerator flags.
inline constexpr int kAlt = 0x0001;
inline constexpr int kCtrl = 0x0002;
inline constexpr int kShift = 0x0004;

struct Key {
    int modifiers;  // kAlt | kCtrl | kShift
    int key;        // a character ('S') or a toolkit key code (WXK_F1, ...)
    int command;
};

// Table 128 (the project's table is the same without Enter), and the keys
// the menus have always shown for commands the table leaves out.
std::span<const Key> Table();
// "Ctrl+S", "Shift+F1", "Alt+Enter" ...
std::string KeyText(const Key& key);
// The key a menu item of the command shows: the command's first entry in
// the table; empty when it has none.
std::string MenuKeyOf(int command);
// The command of the entry for the key pressed with these modifiers (other
// modifier bits than the three are not looked at); 0 when no entry has it.
// A letter matches in either case, as the toolkit reports it in capitals.
int CommandOfKey(int key, int modifiers);
// The entries not shown by any of `shownCommands`' menu items (a menu item
// with a key binds that key itself), restricted to commands `handled`
// answers: a key without a handler would only swallow what a text field
// should get.
std::vector<Key> FrameKeys(const std::vector<int>& shownCommands, const std::function<bool(int)>& handled);
wxAcceleratorTable BuildTable(const std::vector<Key>& keys);

}  // namespace accel
