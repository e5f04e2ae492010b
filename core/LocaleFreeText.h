// printf-style formatting and decimal reading that ignore the user's locale:
// numbers in files and sentences must not change with a decimal-comma locale.
#pragma once

#include <string>

// snprintf in the "C" locale; the result is never truncated.
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

// strtod in the "C" locale (leading blanks, sign, exponent); *end, when
// given, receives the first byte not read.
double ParseDoubleC(const char* text, const char** end = nullptr);
