#include "tools/MrkEventFile.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "obsio/RinexText.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"
#include "tools/AtoiText.h"

namespace {

// Each field went through a 100-byte buffer: at most 99 characters count.
constexpr size_t kMaxFieldChars = 99;
constexpr int kTabsOfALine = 10;
// A flight's event file holds a line of some 150 bytes per photo: far more
// than any flight's photos fit here.
constexpr uint64_t kMaxMrkBytes = 64ull << 20;

std::string_view Field(std::string_view text) { return text.substr(0, std::min(text.size(), kMaxFieldChars)); }

// The field without its first `front` and last `back` characters; empty
// when it is not that long.
std::string_view Cut(std::string_view field, size_t front, size_t back) {
    if (field.size() < front + back) return {};
    return field.substr(front, field.size() - front - back);
}

double ToDouble(std::string_view text) { return platform::TextToDouble(text); }

}  // namespace

bool ParseMrkLine(std::string_view line, CItemMRK& item) {
    std::string_view fields[kTabsOfALine + 1];
    size_t start = 0;
    for (int i = 0; i < kTabsOfALine; ++i) {
        const size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) return false;
        fields[i] = Field(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields[kTabsOfALine] = Field(line.substr(start));

    CItemMRK e;
    e.index = AtoiText(fields[0]);
    e.second = ToDouble(fields[1]);
    e.week = AtoiText(Cut(fields[2], 1, 1));  // "[2024]"
    e.northMm = SaturatingFloat(ToDouble(Cut(fields[3], 0, 2)));  // "-26,N"
    e.eastMm = SaturatingFloat(ToDouble(Cut(fields[4], 0, 2)));
    e.verticalMm = SaturatingFloat(ToDouble(Cut(fields[5], 0, 2)));
    e.latitudeDeg = ToDouble(Cut(fields[6], 0, 4));  // ",Lat"
    e.longitudeDeg = ToDouble(Cut(fields[7], 0, 4));  // ",Lon"
    e.heightM = ToDouble(Cut(fields[8], 0, 5));  // ",Ellh"
    const std::string_view sd = fields[9];
    const size_t c1 = sd.find(',');
    const size_t c2 = c1 == std::string_view::npos ? c1 : sd.find(',', c1 + 1);
    e.deviations[0] = SaturatingFloat(ToDouble(sd.substr(0, c1)));
    if (c1 != std::string_view::npos) e.deviations[1] = SaturatingFloat(ToDouble(sd.substr(c1 + 1, c2 - c1 - 1)));
    if (c2 != std::string_view::npos) e.deviations[2] = SaturatingFloat(ToDouble(sd.substr(c2 + 1)));
    e.quality = AtoiText(Cut(fields[10], 0, 2));  // "16,Q" (a CR before the LF stays in the line)
    item = e;
    return true;
}

bool MrkEventList::Load(const std::string& path) {
    Clear();
    // Only a regular file is read: a pipe's open would wait for ever.
    std::vector<uint8_t> bytes;
    std::string why;
    if (platform::ReadRegularFile(path, kMaxMrkBytes, bytes, why) != platform::FileReadStatus::Read) return false;
    const std::string text(bytes.begin(), bytes.end());
    // A last line without its line end is an event like the others.
    size_t start = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        if (lf == std::string::npos) lf = text.size();
        CItemMRK item;
        if (ParseMrkLine(std::string_view(text).substr(start, lf - start), item)) AddEvent(item);
        start = lf + 1;
    }
    return GetCount() > 0;
}

bool MrkEventList::AddEvent(const CItemMRK& item) {
    if (item.index < 0 || Contains(item.index)) return false;
    m_indexes.insert(std::upper_bound(m_indexes.begin(), m_indexes.end(), item.index), item.index);
    m_items[item.index] = item;
    return true;
}

void MrkEventList::Clear() {
    m_indexes.clear();
    m_items.clear();
    m_cursor = 0;
}

bool MrkEventList::Lookup(int index, CItemMRK& item) const {
    const auto it = m_items.find(index);
    if (it == m_items.end()) return false;
    item = it->second;
    return true;
}

bool MrkEventList::GetFirst(CItemMRK& item) {
    m_cursor = 0;
    return GetNext(item);
}

bool MrkEventList::GetNext(CItemMRK& item) {
    if (m_cursor >= m_indexes.size()) return false;
    return Lookup(m_indexes[m_cursor++], item);
}
