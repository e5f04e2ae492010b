#include "core/Utilities.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <span>

#include "core/GnssTime.h"
#include "platform/Text.h"

namespace {

void NormaliseBlanks(std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\t') c = ' ';
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    text = platform::Trim(out);
}

size_t NameStart(const std::string& path) {
    const size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? 0 : sep + 1;
}

struct Resources {
    std::mutex lock;
    std::map<int, std::span<const unsigned char>> files;
};

Resources& TheResources() {
    static Resources r;
    return r;
}

}  // namespace

std::string GetField(std::string& text, int index, char separator) {
    NormaliseBlanks(text);
    size_t pos = 0;
    for (int i = 0; i < index; ++i) {
        const size_t sep = text.find(separator, pos);
        if (sep == std::string::npos) return {};
        pos = sep + 1;
    }
    const size_t end = text.find(separator, pos);
    return text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

double GetFieldDouble(std::string& text, int index, char separator) {
    return platform::TextToDouble(GetField(text, index, separator));
}

bool SameFileName(const std::string& a, const std::string& b) {
    return platform::EqualsNoCase(GetFileNameExt(a), GetFileNameExt(b));
}

std::string GetFileTitle(const std::string& path) {
    const std::string name = GetFileNameExt(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string GetFileNameExt(const std::string& path) { return path.substr(NameStart(path)); }

std::string GetFolderOfPath(const std::string& path) { return path.substr(0, NameStart(path)); }

bool IsBitSet(int bit, unsigned mask) { return (mask >> (bit & 31)) & 1u; }

void SetBit(int bit, bool on, int& mask) {
    const unsigned m = 1u << (bit & 31);
    const unsigned v = static_cast<unsigned>(mask);
    mask = static_cast<int>(on ? v | m : v & ~m);
}

int BitMask(int bit) { return static_cast<int>(1u << (bit & 31)); }

void RegisterFileResource(int id, const unsigned char* bytes, size_t size) {
    Resources& r = TheResources();
    std::lock_guard lock(r.lock);
    r.files[id] = std::span<const unsigned char>(bytes, size);
}

int WriteFileResource(int id, const std::string& path) {
    std::span<const unsigned char> bytes;
    {
        Resources& r = TheResources();
        std::lock_guard lock(r.lock);
        const auto it = r.files.find(id);
        if (it == r.files.end()) return 0;
        bytes = it->second;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    // A file that cannot be created or written is a failure, not a success.
    if (!file) return 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return 0;
    return std::fclose(file.release()) == 0 ? 1 : 0;
}

std::string TimeAxisStep(int spanSeconds, double& step) {
    if (spanSeconds / 3600 >= 2) {
        step = 3600;
        return "1 小时/格";
    }
    if (spanSeconds / 600 >= 2) {
        step = 600;
        return "10 分钟/格";
    }
    if (spanSeconds / 60 >= 2) {
        step = 60;
        return "1 分钟/格";
    }
    if (spanSeconds / 10 >= 2) {
        step = 10;
        return "10 秒/格";
    }
    step = 1;
    return "1 秒/格";
}

TimeSpanBar LayoutTimeSpan(int left, int top, int right, int bottom, double start, double end,
                           double pixelsPerSecond) {
    TimeSpanBar bar;
    const double span = std::fmod(std::trunc(end - start) + kSecondsPerWeek, kSecondsPerWeek);
    double step = 1;
    bar.axisText = TimeAxisStep(std::isfinite(span) ? static_cast<int>(span) : 0, step);
    if (start > end) end += kSecondsPerWeek;
    // A bar never spans more than one week, so the segment count stays bounded.
    end = std::min(end, start + kSecondsPerWeek);
    const int y = top + (bottom - top) / 2;
    constexpr uint32_t kGreen = 0x0000FF00, kRed = 0x000000FF;
    bool green = true;
    for (double t = start; t < end; green = !green) {
        const int x0 = left + static_cast<int>((t - start) * pixelsPerSecond);
        t += step;
        const int x1 = left + static_cast<int>((std::min(std::trunc(t), end) - start) * pixelsPerSecond);
        bar.segments.push_back({x0, x1, y, green ? kGreen : kRed});
    }
    bar.textY = y - 2;
    bar.axisX = (left + right) / 2;
    bar.startText = FormatClockTime(start);
    bar.startX = left + 2;
    bar.endText = FormatClockTime(end);
    bar.endX = right - 10;
    return bar;
}
