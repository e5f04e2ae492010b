// atoi as the file formats of the matching tools were written for, without
// its undefined overflow.
#pragma once

#include <cstdint>
#include <string_view>

// Leading blanks, an optional sign, then the digits that follow; 0 when
// there are none; the int's limit when they pass it.
int32_t AtoiText(std::string_view text);
