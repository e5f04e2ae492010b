/*
 * Turns text of uncertain encoding into forms that XML, CSV, DXF and file names can hold. The
 * format functions first pass their input through CleanUtf8 and then alter or drop ASCII
 * characters only. Bytes of longer UTF-8 sequences are all 0x80 or above, so these byte-by-byte
 * loops cannot split a character.
 */
#include "document/ExportText.h"

#include <cstdio>
#include <cstdlib>

#include "model/Station.h"
#include "platform/TextEncoding.h"

namespace exporttext {

namespace {

// Length of the valid UTF-8 sequence starting at i, 0 when none starts there.
size_t SequenceLength(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xE4 >> 4 is 0xE, so 3. A continuation byte such as 0x80
    // matches no pattern and gives 0.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    return platform::IsValidUtf8(s.substr(i, n)) ? n : 0;
}

}  // namespace

std::string StationCoordinateText(const CStation& station, int mode, const ProjectGeodesy* project) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    if (!stream) return {};
    station.WriteCoordinateText(mode, stream, project);
    // Closing comes before the text is taken: it flushes the stream and brings buffer and size up
    // to date. The buffer is then ours to free.
    std::fclose(stream);
    std::string text(buffer ? buffer : "", size);
    std::free(buffer);
    return CleanUtf8(text);
}

std::string CleanUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t n = SequenceLength(text, i);
        // Only one byte is skipped, so good text after a broken lead byte survives: 0xE4 followed
        // by "AB" gives "?AB".
        if (n == 0) {
            out += '?';
            ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        // Tab, LF and CR pass through, so formats that cannot hold line ends must deal with them
        // after the cleaning.
        if (n == 1 && c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            out += ' ';
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::string XmlEscape(std::string_view text) {
    std::string out;
    for (char c : CleanUtf8(text)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Cdata(std::string_view text) {
    const std::string clean = CleanUtf8(text);
    std::string out = "<![CDATA[";
    for (size_t i = 0; i < clean.size(); ++i) {
        // "a]]>b" comes out as "<![CDATA[a]]]]><![CDATA[>b]]>".
        if (clean.compare(i, 3, "]]>") == 0) {
            // "]]" ends one section, ">" starts the next.
            out += "]]]]><![CDATA[>";
            i += 2;
            continue;
        }
        out += clean[i];
    }
    return out + "]]>";
}

std::string CsvField(std::string_view text) {
    std::string value = CleanUtf8(text);
    // Done before the quoting, so the apostrophe lands inside the quotes: =A,1 becomes "'=A,1". A
    // negative number would get one too.
    if (!value.empty() && (value[0] == '=' || value[0] == '+' || value[0] == '-' || value[0] == '@'))
        value.insert(value.begin(), '\'');
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string DxfText(std::string_view text) {
    std::string out;
    // Only tab, CR and LF are left to drop here, as CleanUtf8 has made the other control
    // characters blanks.
    for (char c : CleanUtf8(text))
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    return out;
}

std::string PathComponent(std::string_view text) {
    std::string out;
    for (char c : CleanUtf8(text)) out += (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
    // An empty name becomes "_" and ".." becomes "_..".
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    return out;
}

}  // namespace exporttext
