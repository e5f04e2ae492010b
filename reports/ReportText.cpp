/*
 * Copies a text into a new string and replaces or doubles just the characters with a meaning in
 * the target format. Those are all ASCII, so the bytes of a UTF-8 multibyte character pass through
 * unchanged.
 */
#include "reports/ReportText.h"

std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c; break;
        }
    }
    return out;
}

std::string ToFileComponent(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 1);
    for (const char c : name) {
        // Where char is signed, UTF-8 bytes are negative and would count as below 0x20, turning
        // Chinese names into underscores.
        const unsigned char u = static_cast<unsigned char>(c);
        out += (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) ? '_' : c;
    }
    if (!out.empty() && out.find_first_not_of('.') == std::string::npos) out.insert(out.begin(), '_');
    return out;
}

std::string ToDxfValue(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

std::string EscapeCsv(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        // The quote is written twice: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}
