// How the numeric edit shows and reads numbers: one value kind (0-17)
// decides the text of a value and the value of a text. Angles travel in
// radians. Kept apart from the window so every kind can be checked alone.
#pragma once

#include <string>

namespace numedit {

// The value kinds the program's dialogs use; any other number is a decimal.
enum Kind {
    kDecimal = 0, kAngle5 = 1, kChainage = 2, kSlopeOneToN = 3, kSlopeNToOne = 4, kPercent = 5,
    kDecimal3 = 6, kInteger = 7, kBearing = 8, kDecimal1 = 9, kFreeText = 10, kLatitude = 11,
    kLongitude = 12, kAngle6 = 13, kDecimal10 = 14, kDecimal22 = 15, kAngle13 = 16,
    kDecimal4 = 17,
};

std::string FormatValue(int kind, double value);
// Unreadable text reads 0 (never an error).
double ParseValue(int kind, const std::string& text);

// Whether a typed character goes into the text: `caret` is the insertion
// point, [selStart, selEnd) the selection, all in characters.
bool AcceptsChar(int kind, const std::string& text, int caret, int selStart, int selEnd, char ch);

// The text after the control loses the focus: "?" for an empty text or a
// latitude or longitude out of range, otherwise the canonical form of the
// value; markers of a computed value stay.
std::string TextAfterEditing(int kind, const std::string& text);

}  // namespace numedit
