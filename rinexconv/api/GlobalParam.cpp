#include "api/GlobalParam.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace obsmill {

namespace {
std::unique_ptr<CGlobalParam>& Instance() {
    static std::unique_ptr<CGlobalParam> instance;
    return instance;
}
}  // namespace

CGlobalParam& GlobalParam() {
    auto& p = Instance();
    if (!p) p = std::make_unique<CGlobalParam>();
    return *p;
}

void ResetGlobalParam() { Instance() = std::make_unique<CGlobalParam>(); }

std::string CGlobalParam::CutText(const std::string& text) {
    if (text.size() <= kMaxText) return text;
    size_t n = kMaxText;
    // Never leave half of a UTF-8 character in the header.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

bool CGlobalParam::FitsHeaderField(double metres) {
    if (!std::isfinite(metres)) return false;
    char text[32];
    return std::snprintf(text, sizeof text, "%14.4f", metres) == 14;
}

bool CGlobalParam::FitsHeaderFields(const double (&metres)[3]) {
    return FitsHeaderField(metres[0]) && FitsHeaderField(metres[1]) && FitsHeaderField(metres[2]);
}

bool CGlobalParam::IsAllowedSampleRate(int seconds) {
    switch (seconds) {
    case 0: case 1: case 5: case 10: case 15: case 30: case 60: return true;
    default: return false;
    }
}

}  // namespace obsmill
