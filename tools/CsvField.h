// One CSV field as RFC 4180 writes it: a text holding a comma, a double
// quote or a line break is enclosed in double quotes with its quotes
// doubled, so a file name cannot split or add a column; others stay as they are.
#pragma once

#include <string>
#include <string_view>

std::string CsvField(std::string_view text);
