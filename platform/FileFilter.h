// The filters of the file dialogs, matched whatever the case of a name.
// The program's filters were written for file dialogs that ignore case:
// "*.??o" listed a receiver's "3034078M1.21O" as well as "3034078m1.21o".
// GTK's chooser compares names exactly, so on Linux a filter would hide every
// file a receiver or a Windows machine named in upper case. Each pattern is
// given to it in a form that matches either case.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A pattern that matches the same names as the one given, whatever their
// case: each ASCII letter becomes a class of its two cases ("*.??o" gives
// "*.??[oO]"); the wildcards * and ?, other characters and a [...] class the
// pattern spells itself stay as they are.
std::string CaseBlindPattern(std::string_view pattern);

// A dialog's filter text ("description|patterns|description|patterns...",
// patterns between semicolons) whose filters match names whatever their
// case. The descriptions stay as the user reads them. Each pattern keeps its
// own place, without the blanks around it (a blank would be taken as part of
// the name), followed by its case-blind form where that differs: the
// toolkit takes the first pattern of a filter as the extension it gives a
// name typed into a Save dialog.
std::string CaseBlindWildcard(std::string_view wildcard);

}  // namespace platform
