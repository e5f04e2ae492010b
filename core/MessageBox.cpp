#include "core/MessageBox.h"

#include "platform/ui/MessageBoxHandler.h"

namespace {

constexpr size_t kMaxLineChars = 30;

// Characters, not bytes: a UTF-8 sequence counts once.
size_t CharCount(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Both separators: paths of this system use '/', projects made on Windows
// carry '\'. Neither byte occurs inside a UTF-8 multi-byte character.
constexpr const char* kSeparators = "/\\";

std::string BreakPathText(const std::string& text) {
    if (text.find_first_of(kSeparators) == std::string::npos) return text;
    std::string rest = text, line, result;
    for (;;) {
        const size_t p = rest.find_first_of(kSeparators);
        line += rest.substr(0, p + 1);
        if (CharCount(line) > kMaxLineChars) {
            result += line + "\r\n";
            line.clear();
        }
        rest.erase(0, p + 1);
        if (rest.empty() || rest.find_first_of(kSeparators) == std::string::npos) break;
    }
    return result + line + "\r\n" + rest;
}

}  // namespace

int ShowMessageBox(const std::string& text, int kind, bool askOkCancel, bool breakPaths) {
    platform::MessageBoxRequest request;
    request.text = breakPaths ? BreakPathText(text) : text;
    request.kind = kind;
    request.askOkCancel = askOkCancel;
    const int answer = platform::ShowMessageBoxRequest(request);
    return askOkCancel && answer == platform::kMessageBoxOk ? platform::kMessageBoxOk
                                                            : platform::kMessageBoxCancel;
}
