/*
 * Writes a report as one XHTML page, with the style sheet in its head and pictures embedded as
 * base64, so it needs no files beside it. BeginPage opens the file and writes everything down to
 * two open div elements; the table, row, cell and note methods then append to it in call order,
 * and EndPage closes the divs and the file. Nothing checks the nesting, so each begin call needs
 * its matching end call. Everything goes through Put, which drops text while no file is open.
 * Headings and notes are escaped, but cell texts go out as given.
 */
#include "reports/HtmlReportWriter.h"

#include <filesystem>
#include <iterator>

#include "platform/Text.h"
#include "reports/ReportText.h"

namespace {

constexpr const char* kStyleRules[] = {
    "body{ font-size:14px; color:#111111; background:#585858; }",
    "h1 { font-size:24px; text-align:center; }",
    "h2 { font-size:20px; text-align:center; }",
    "h3 { font-size:18px; border-bottom:2px solid #787878; padding-bottom:5px; padding-left:5px; "
    "margin-bottom:0px; }",
    "h4 { font-size:14px; background:#787878; color:white; padding:5px; margin-bottom:0px; margin-top:18px; "
    "border-bottom-left-radius: 5px;border-bottom-right-radius: 5px;border-top-left-radius: "
    "5px;border-top-right-radius: 5px; }",
    "img { max-width:100% ; height:auto; border:1px solid #e9e8e8; border-radius:5px; padding-right:0px; "
    "padding-left:0px; }",
    "table{ border-collapse:collapse; width:100% ; }",
    "table.info { width:100% ; }",
    "table.info td{ padding:5px; }",
    "table.info td.name_row{ width:150px; }",
    "table.info tr.key_row{ background:#e9e8e8; }",
    "table.normal th{ background:#e9e8e8; padding:5px 4px; }",
    "table.normal td{ padding:5px 4px; }",
    "th { text-align:left; }",
    "td { white-space:nowrap; }",
    "tr { background:#ffffff; }",
    "tr.odd_row{ background:#e9e8e8; }",
    "tr.title{ border-bottom:3px solid #e9e8e8; }",
    ".end_note { font-size:12px; text-align:right; padding:2px; border-top:2px solid "
    "#787878;margin-bottom:0px; margin-top:12px;}",
    ".table_end { font-size:12px; padding:1px; border-top:1px solid #787878;margin-bottom:6px; "
    "margin-top:5px;}",
    ".table_note { font-size:12px; text-align:right; margin-bottom:0px; margin-top:0px; }",
    ".fail  { color:red; }",
};

constexpr char kDocType[] =
    "<!DOCTYPE html PUBLIC '-//W3C//DTD XHTML 1.0 Transitional//EN' "
    "'http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd'>\r\n";
constexpr char kHtmlStart[] = "<html xmlns = 'http://www.w3.org/1999/xhtml'>\r\n";

// The class selects the "table.info" or "table.normal" rules above, so the names must stay in step
// with them.
const char* TableClass(int kind) { return kind != 0 ? "normal" : "info"; }

}  // namespace

CHtmlReportWriter::CHtmlReportWriter(std::string title, std::string folder, std::string styleFilePath,
                                     int width)
    : m_title(std::move(title)),
      m_folder(std::move(folder)),
      m_styleFilePath(std::move(styleFilePath)),
      m_width(width) {
    // Serves as the style until a style file has been read successfully.
    m_styleText = BuiltInStyle();
}

CHtmlReportWriter::~CHtmlReportWriter() {
    // Completes a page left open, but the result is lost; a caller who must know whether the page
    // was written calls EndPage itself.
    if (m_file.is_open()) EndPage();
}

std::string CHtmlReportWriter::BuiltInStyle() const {
    std::string style = "<style type = \"text/css\">\r\n";
    // The rules are appended directly and not passed through Format, so their percent signs are
    // written singly. Only the two rules below depend on the page width.
    for (const char* rule : kStyleRules) {
        style += rule;
        style += "\r\n";
    }
    style += platform::Format(
        ".report { width:%dpx; background:#ffffff; margin:0 auto; padding:20px 10px; box-shadow:0px 0px "
        "30px #111111; }\r\n",
        m_width);
    style += platform::Format(".main { width:%dpx; margin:0 auto; }\r\n", GetContentWidth());
    style += "</style>\r\n";
    return style;
}

// The user's style file carries the whole style element; it is read afresh
// for every page, so an edit shows in the next report without a restart.
void CHtmlReportWriter::LoadStyleFile() {
    std::ifstream in(m_styleFilePath, std::ios::binary);
    // A file that cannot be opened or read leaves m_styleText as it was: the built-in style, or
    // the text loaded for an earlier page.
    if (!in) return;
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return;
    // Text from the first zero byte on is cut off, so none reaches the page.
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    m_styleText = std::move(text);
}

// The name depends only on folder and title, so a second page with the same title replaces the
// first.
std::string CHtmlReportWriter::GetFilePath() const {
    return (std::filesystem::path(m_folder) / (ToFileComponent(m_title) + ".html")).string();
}

bool CHtmlReportWriter::BeginPage() {
    // A page still open is closed as it stands, without its end tags; call EndPage first to finish
    // it.
    if (m_file.is_open()) m_file.close();
    m_file.clear();
    // Binary mode, because the strings carry their own CR LF; a text-mode stream on Windows would
    // turn each into CR CR LF.
    m_file.open(GetFilePath(), std::ios::binary | std::ios::out | std::ios::trunc);
    if (!m_file.is_open()) return false;
    Put(kDocType);
    Put(kHtmlStart);
    Put("<head>");
    Put(kUtf8CharsetMeta);
    Put("\r\n");
    Put("<title>" + EscapeHtml(m_title) + "</title>\r\n");
    if (!m_styleFilePath.empty()) LoadStyleFile();
    Put(m_styleText);
    Put("</head>\r\n<body>\r\n");
    Put("<div class = 'report'>\r\n");
    Put("<div class = 'main'>\r\n");
    return true;
}

void CHtmlReportWriter::Put(std::string_view text) {
    if (m_file.is_open()) m_file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void CHtmlReportWriter::WriteHeading(std::string_view text, int level) {
    // Levels 0, 1 and 2 give h1, h2 and h3; any other value gives h4.
    const char* tag = level == 0 ? "h1" : level == 1 ? "h2" : level == 2 ? "h3" : "h4";
    Put(platform::Format("<%s>%s</%s>\r\n", tag, EscapeHtml(text).c_str(), tag));
}

// Opens a div around heading and table, which EndTable closes. The row counter restarts so that
// striping begins afresh in each table.
void CHtmlReportWriter::BeginTable(std::string_view heading, int kind, int headingLevel) {
    Put("<div>\r\n");
    WriteHeading(heading, headingLevel);
    Put(platform::Format("<table class ='%s'>\r\n", TableClass(kind)));
    m_rowCounter = 0;
}

void CHtmlReportWriter::BeginPlainTable(int kind) {
    Put(platform::Format("<div>\r\n<table class ='%s'>\r\n", TableClass(kind)));
    m_rowCounter = 0;
}

void CHtmlReportWriter::BeginTitleRow() { Put("<tr class = 'title'>\r\n"); }

void CHtmlReportWriter::BeginRow(int kind) {
    switch (kind) {
        case 0: Put("<tr>"); break;
        // Striping follows the number of rows ended with EndRow: at 0 the row is plain, at 1 it is
        // an odd_row, at 2 plain again.
        case 2: Put(m_rowCounter % 2 != 0 ? "<tr class = 'odd_row'>" : "<tr>"); break;
        case 1: Put("<tr class = ' key_row'>"); break;
        default: Put("<tr class = ' '>"); break;
    }
}

// The text is not escaped, so the caller must escape names and other plain text. Kind 1 shows it
// in red; kind 2 gives the fixed-width name column, which the built-in style defines for "info"
// tables only.
void CHtmlReportWriter::WriteCell(std::string_view text, int kind) {
    if (kind == 0) {
        Put("<td>");
    } else {
        const char* cls = kind == 1 ? "fail" : kind == 2 ? "name_row" : "";
        Put(platform::Format("<td class = '%s'>", cls));
    }
    Put(text);
    Put("</td>");
}

void CHtmlReportWriter::WriteHeaderCell(std::string_view text) {
    Put("<th>");
    Put(text);
    Put("</th>\r\n");
}

void CHtmlReportWriter::EndRow() {
    Put("</tr>\r\n");
    ++m_rowCounter;
}

// For rows that should not shift the stripes: a title row ended this way leaves the counter at 0,
// so the first data row stays plain.
void CHtmlReportWriter::EndRowNoCount() { Put("</tr>\r\n"); }

void CHtmlReportWriter::EndTable(int separator) {
    Put("</table></div>\r\n");
    // The empty paragraph draws a thin line below the table through the table_end rule.
    if (separator == 1) Put("<p class='table_end'> </p>\r\n");
}

void CHtmlReportWriter::WriteEndNote(std::string_view text) {
    Put("<p class='end_note'>" + EscapeHtml(text) + "</p>\r\n");
}

void CHtmlReportWriter::WriteTableNote(std::string_view text) {
    Put("<p class='table_note'>" + EscapeHtml(text) + "</p>\r\n");
}

// Expects the bytes of a whole BMP file, header included, since the browser decodes them as
// image/bmp.
void CHtmlReportWriter::WriteImage(std::span<const uint8_t> bmp) {
    Put("<div><img border=0 src='data:image/bmp; base64,");
    Put(EncodeBase64(bmp));
    Put("' /></div>");
}

// Writes its own td element, so it belongs directly in a row and not inside WriteCell.
void CHtmlReportWriter::WriteImageCell(std::span<const uint8_t> bmp) {
    Put("<td><img border=0 src='data:image/bmp; base64,");
    Put(EncodeBase64(bmp));
    Put("' /></td>");
}

bool CHtmlReportWriter::EndPage() {
    if (!m_file.is_open()) return false;
    Put("</div></div></body>\r\n</html>\r\n");
    // Closing comes before the test because buffered text may reach the disk only now. A failed
    // write earlier in the page also leaves the fail state set, so true covers the whole page.
    m_file.close();
    return !m_file.fail();
}

// Turns each 3 bytes into 4 characters and breaks the line after 19 groups, which is 76 characters
// or 57 bytes. Empty input gives an empty string.
std::string CHtmlReportWriter::EncodeBase64(std::span<const uint8_t> bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t fullGroups = bytes.size() / 3;
    std::string out;
    // Exact final size: 58 bytes need 20 * 4 = 80 characters plus one line break of 2, so 82.
    out.reserve((bytes.size() + 2) / 3 * 4 + fullGroups / 19 * 2);
    for (size_t g = 0; g < fullGroups; ++g) {
        const uint32_t v = uint32_t(bytes[3 * g]) << 16 | uint32_t(bytes[3 * g + 1]) << 8 | bytes[3 * g + 2];
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
        if ((g + 1) % 19 == 0) out += "\r\n";
    }
    const size_t rest = bytes.size() - 3 * fullGroups;
    if (rest > 0) {
        // One or two bytes are left, padded with zero bits and "=". The single byte 0x4D gives the
        // indexes 19 and 16, hence "TQ=="; 0x4D 0x61 gives "TWE=".
        const uint32_t b0 = bytes[3 * fullGroups];
        const uint32_t b1 = rest == 2 ? bytes[3 * fullGroups + 1] : 0;
        const uint32_t v = b0 << 16 | b1 << 8;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}
