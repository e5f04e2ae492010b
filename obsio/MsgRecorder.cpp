#include "obsio/MsgRecorder.h"

#include <algorithm>

namespace {

void CloseFile(std::FILE*& f) {
    if (f) std::fclose(f);
    f = nullptr;
}

bool IsUnder(const std::filesystem::path& folder, const std::filesystem::path& path) {
    const auto base = folder.lexically_normal();
    const auto full = path.lexically_normal();
    auto b = base.begin();
    auto f = full.begin();
    for (; b != base.end() && !b->empty(); ++b, ++f)
        if (f == full.end() || *b != *f) return false;
    return f != full.end() && std::next(f) == full.end();
}

}  // namespace

bool CMsgRecorder::Open(const std::filesystem::path& fileName) {
    Close();
    m_binary = std::fopen(fileName.c_str(), "wb");
    std::filesystem::path textName = fileName;
    textName += ".txt";
    m_text = std::fopen(textName.c_str(), "w");
    return m_binary && m_text;
}

bool CMsgRecorder::WriteBinary(const uint8_t* bytes, size_t count) {
    if (!m_binary) return false;
    std::fwrite(bytes, 1, count, m_binary);
    return true;
}

bool CMsgRecorder::WriteText(const char* text) {
    if (!m_text || !text) return false;
    std::fprintf(m_text, "%s", text);
    return true;
}

void CMsgRecorder::Close() {
    CloseFile(m_binary);
    CloseFile(m_text);
}

std::optional<std::string> SafePathComponent(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    std::string out(name);
    std::replace_if(
        out.begin(), out.end(),
        [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F;
        },
        '_');
    return out;
}

std::optional<std::filesystem::path> RecorderFilePath(const std::filesystem::path& projectFolder,
                                                      std::string_view startTitle, std::string_view endTitle) {
    const auto start = SafePathComponent(startTitle);
    const auto end = SafePathComponent(endTitle);
    if (!start || !end) return std::nullopt;
    const std::filesystem::path path = projectFolder / (*start + "-" + *end + ".bin");
    if (!IsUnder(projectFolder, path)) return std::nullopt;
    return path;
}
