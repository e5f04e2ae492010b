// What the report view shows for a file. HTML reports load as they are;
// the program's text listings (detailed and brief results, the network
// check) are UTF-8 without any charset mark, which the browser would read
// as Latin-1: they are shown inside a page that names UTF-8.
#pragma once

#include <string>

namespace views {

// ".html" or ".htm", in any case.
bool IsHtmlReport(const std::string& path);

// A page showing the text as it stands (escaped, in a monospaced block).
// Bytes that are no UTF-8 are taken as Latin-1, so nothing is dropped.
std::string PlainTextPage(const std::string& bytes);

}  // namespace views
