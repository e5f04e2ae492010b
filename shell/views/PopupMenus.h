// The popup menus of the project views, in the order they show: the
// commands each view answers on a right click (or the menu key).
#pragma once

#include <span>

#include "shell/views/ViewHints.h"

namespace views {

struct PopupItem {
    int id;
    const char* text;
};

// Empty for a view without a popup menu (the report view).
std::span<const PopupItem> PopupMenuOf(ViewKind kind);

}  // namespace views
