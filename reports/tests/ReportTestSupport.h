// Helpers of the report tests: a private temporary folder, whole-file
// reads, the check that a page names its encoding, and outside checking
// tools (xmllint, ImageMagick's identify) run on files the tests wrote
// themselves.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace reporttest {

class TempFolder {
public:
    TempFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vestrel-reports-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = tmpl;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    // The folder with a trailing separator, as the report commands pass it.
    std::string WithSlash() const { return m_path.string() + "/"; }

private:
    std::filesystem::path m_path;
};

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct ToolRun {
    int status = -1;
    std::string output;  // standard output and standard error together
};

// The title of an HTML page as a browser reads it: libxml2's HTML parser
// (xmllint) decodes a page in the encoding the page declares and, without a
// declaration, in Latin-1, as browsers do. Empty when xmllint is not
// installed (scripts/install-deps.sh installs it).
inline std::optional<std::string> TitleAsBrowsersRead(const std::filesystem::path& page) {
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) return std::nullopt;
    // The frame report page opens with its banner before <html>: the parser
    // complains on standard error and reads on, as browsers do.
    const std::string cmd = "xmllint --html --xpath 'string(//title)' '" + page.string() + "' 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string title;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) title.append(buffer, n);
    pclose(pipe);
    if (!title.empty() && title.back() == '\n') title.pop_back();  // xmllint ends its answer with a line
    return title;
}

inline std::string Lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Empty when the page names UTF-8 as its encoding where browsers and the
// report view look for it (in a meta element of its head, within its first
// 1024 bytes) and its Chinese title reads back as written; else what is
// wrong.
inline std::string Utf8DeclarationFault(const std::filesystem::path& page) {
    const std::string bytes = ReadAll(page);
    const std::string lower = Lowered(bytes);
    const size_t titleStart = lower.find("<title>"), titleEnd = lower.find("</title>");
    if (titleStart == std::string::npos || titleEnd == std::string::npos || titleEnd < titleStart)
        return "no title";
    const std::string title = bytes.substr(titleStart + 7, titleEnd - titleStart - 7);
    const bool chinese =
        std::any_of(title.begin(), title.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (!chinese) return "the title \"" + title + "\" holds no Chinese to read back";
    const size_t declared = lower.find("charset=utf-8");
    if (declared == std::string::npos) return "no charset=utf-8";
    if (declared >= 1024) return "charset=utf-8 only at byte " + std::to_string(declared);
    const size_t meta = lower.rfind("<meta", declared);
    if (meta == std::string::npos || lower.find('>', meta) < declared) return "charset=utf-8 outside a meta element";
    const size_t head = lower.rfind("<head>", meta);
    if (head == std::string::npos || lower.find("</head>", head) < meta) return "the meta element lies outside the head";
    const auto read = TitleAsBrowsersRead(page);
    if (!read) return "xmllint is not installed";
    if (*read != title) return "the title reads \"" + *read + "\" instead of \"" + title + "\"";
    return {};
}

// Runs a checking tool over one file the test made (the path is quoted for
// the shell; test paths hold no quote). Empty when the tool is not installed.
inline std::optional<ToolRun> RunTool(const std::string& tool, const std::string& options,
                                      const std::filesystem::path& file) {
    if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) return std::nullopt;
    const std::string cmd = tool + " " + options + " '" + file.string() + "' 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    ToolRun run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Decodes standard base64, skipping line breaks.
inline std::string DecodeBase64(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const int v = value(c);
        if (v < 0) continue;
        bits = (bits << 6) | unsigned(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xFF);
        }
    }
    return out;
}

// A page as Python's html.parser reads it: headings, table rows (cell texts;
// a picture cell reads "[img]"), the elements that could run code, and the
// links and anchors. Empty when python3 is not installed.
struct ParsedPage {
    std::vector<std::string> headings;
    std::vector<std::vector<std::string>> rows;
    int codeElements = 0;  // script, object, embed, applet, iframe start tags
    std::vector<std::string> links;    // href values
    std::vector<std::string> anchors;  // name and id values
    int parseErrors = 0;
};

inline constexpr const char* kHtmlDumpScript = R"PY(
import sys
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.out = []; self.cell = None; self.row = None; self.head = None
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag in ('script', 'object', 'embed', 'applet', 'iframe'): self.out.append('CODE')
        if a.get('href') is not None: self.out.append('LINK\t' + a['href'])
        if tag == 'frame' and a.get('src') is not None: self.out.append('LINK\t' + a['src'])
        for k in ('name', 'id'):
            if a.get(k) is not None: self.out.append('ANCHOR\t' + a[k])
        if tag == 'tr': self.row = []
        elif tag in ('td', 'th'): self.cell = ''
        elif tag == 'img' and self.cell is not None: self.cell += '[img]'
        elif tag in ('h1', 'h2', 'h3', 'h4'): self.head = ''
    def handle_endtag(self, tag):
        if tag in ('td', 'th') and self.cell is not None and self.row is not None:
            self.row.append(self.cell.replace('\t', ' ').replace('\n', ' ').replace('\r', '')); self.cell = None
        elif tag == 'tr' and self.row is not None:
            self.out.append('ROW\t' + '\t'.join(self.row)); self.row = None
        elif tag in ('h1', 'h2', 'h3', 'h4') and self.head is not None:
            self.out.append('HEAD\t' + self.head.strip()); self.head = None
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
        if self.head is not None: self.head += data
p = P()
p.feed(open(sys.argv[1], encoding='utf-8').read())
p.close()
sys.stdout.write('\n'.join(p.out) + '\n')
)PY";

inline std::optional<ParsedPage> ParseHtml(const std::filesystem::path& page) {
    const std::filesystem::path script = page.parent_path() / "dump_html.py";
    WriteAll(script, kHtmlDumpScript);
    const auto run = RunTool("python3", "'" + script.string() + "'", page);
    std::filesystem::remove(script);
    if (!run) return std::nullopt;
    ParsedPage parsed;
    if (run->status != 0) parsed.parseErrors = 1;
    size_t at = 0;
    while (at < run->output.size()) {
        size_t end = run->output.find('\n', at);
        if (end == std::string::npos) end = run->output.size();
        const std::string line = run->output.substr(at, end - at);
        at = end + 1;
        std::vector<std::string> fields;
        size_t f = 0;
        for (;;) {
            const size_t tab = line.find('\t', f);
            fields.push_back(line.substr(f, tab == std::string::npos ? std::string::npos : tab - f));
            if (tab == std::string::npos) break;
            f = tab + 1;
        }
        if (fields[0] == "CODE") ++parsed.codeElements;
        else if (fields[0] == "HEAD" && fields.size() > 1) parsed.headings.push_back(fields[1]);
        else if (fields[0] == "LINK" && fields.size() > 1) parsed.links.push_back(fields[1]);
        else if (fields[0] == "ANCHOR" && fields.size() > 1) parsed.anchors.push_back(fields[1]);
        else if (fields[0] == "ROW") parsed.rows.emplace_back(fields.begin() + 1, fields.end());
    }
    return parsed;
}

}  // namespace reporttest
