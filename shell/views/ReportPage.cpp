/*
 * Tells HTML reports from plain listings by extension and turns a listing into an HTML page.
 * PlainTextPage keeps bytes that are well-formed UTF-8, reads others as Latin-1, then escapes the
 * text and wraps it in a pre block.
 */
#include "shell/views/ReportPage.h"

#include <algorithm>
#include <cctype>

#include "reports/ReportText.h"

namespace views {

namespace {

// The lead byte tells how many continuation bytes must follow: 0xE4 asks for two. A sequence cut
// off at the end fails; empty input passes.
bool IsUtf8(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const int follow = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (follow < 0 || i + size_t(follow) >= bytes.size()) return false;
        for (int k = 1; k <= follow; ++k)
            if ((static_cast<unsigned char>(bytes[i + size_t(k)]) >> 6) != 0x2) return false;
        i += size_t(follow) + 1;
    }
    return true;
}

std::string Latin1ToUtf8(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += char(c);
        } else {
            // Splits the byte over two: 0xE9 becomes 0xC3 0xA9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

bool IsHtmlReport(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    // A slash after the last dot means the dot belongs to a directory, as in "out.d/report".
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == "html" || extension == "htm";
}

std::string PlainTextPage(const std::string& bytes) {
    const std::string text = IsUtf8(bytes) ? bytes : Latin1ToUtf8(bytes);
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 8);
    // Going byte by byte is enough, since UTF-8 never uses ASCII values inside a longer sequence.
    for (char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '\r': break;  // the listings end their lines with CR LF
            default: escaped += c;
        }
    }
    return "<!DOCTYPE html>\n<html><head>" + std::string(kUtf8CharsetMeta) + "</head>\n" +
           "<body><pre style=\"font-family: monospace\">" + escaped + "</pre></body></html>\n";
}

}  // namespace views
