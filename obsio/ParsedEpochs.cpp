#include "obsio/ParsedEpochs.h"

#include <cstring>
#include <system_error>

namespace {

constexpr size_t kRecordWords = sizeof(tag_StaticEpoch) / sizeof(uint64_t);
static_assert(sizeof(tag_StaticEpoch) % sizeof(uint64_t) == 0);
// 64 KiB blocks; the largest record (every other word non-zero) takes
// 1 + 3 * kRecordWords / 2 words and fits in one.
constexpr size_t kBlockWords = 8192;
static_assert(1 + kRecordWords + (kRecordWords + 1) / 2 <= kBlockWords);

uint64_t WordAt(const tag_StaticEpoch& record, size_t i) {
    uint64_t w;
    std::memcpy(&w, reinterpret_cast<const unsigned char*>(&record) + i * sizeof w, sizeof w);
    return w;
}

}  // namespace

std::optional<ParsedEpochs::Source> ParsedEpochs::SourceOf(const std::string& path, uint8_t option) {
    std::error_code ec;
    Source source;
    source.size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    source.modified = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    source.option = option;
    return source;
}

ParsedEpochs::ParsedEpochs(const Source& source, size_t byteLimit) : m_source(source), m_byteLimit(byteLimit) {}

bool ParsedEpochs::Add(const tag_StaticEpoch& record) {
    // The runs of non-zero words, encoded into a scratch record first.
    uint64_t scratch[1 + kRecordWords + (kRecordWords + 1) / 2];
    size_t n = 1;
    uint64_t runs = 0;
    for (size_t i = 0; i < kRecordWords;) {
        if (WordAt(record, i) == 0) {
            ++i;
            continue;
        }
        const size_t head = n++;
        const size_t first = i;
        for (; i < kRecordWords && WordAt(record, i) != 0; ++i) scratch[n++] = WordAt(record, i);
        scratch[head] = (static_cast<uint64_t>(first) << 32) | (i - first);
        ++runs;
    }
    scratch[0] = runs;

    if (m_blocks.empty() || m_used + n > kBlockWords) {
        if (Bytes() + kBlockWords * sizeof(uint64_t) > m_byteLimit)
            return false;
        m_blocks.push_back(std::make_unique_for_overwrite<uint64_t[]>(kBlockWords));
        m_used = 0;
        m_lastBlockWords = kBlockWords;
    }
    std::memcpy(m_blocks.back().get() + m_used, scratch, n * sizeof(uint64_t));
    m_starts.push_back(static_cast<uint32_t>((m_blocks.size() - 1) * kBlockWords + m_used));
    m_used += n;
    return true;
}

void ParsedEpochs::Restore(size_t index, tag_StaticEpoch& record) const {
    std::memset(&record, 0, sizeof record);
    const uint32_t start = m_starts.at(index);
    const uint64_t* p = m_blocks[start / kBlockWords].get() + start % kBlockWords;
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    const uint64_t runs = *p++;
    for (uint64_t r = 0; r < runs; ++r) {
        const uint64_t head = *p++;
        const size_t first = static_cast<size_t>(head >> 32);
        const size_t length = static_cast<size_t>(head & 0xFFFFFFFFu);
        std::memcpy(bytes + first * sizeof(uint64_t), p, length * sizeof(uint64_t));
        p += length;
    }
}

size_t ParsedEpochs::Bytes() const {
    const size_t words = m_blocks.empty() ? 0 : (m_blocks.size() - 1) * kBlockWords + m_lastBlockWords;
    return words * sizeof(uint64_t) + m_starts.capacity() * sizeof(uint32_t) +
           m_blocks.capacity() * sizeof(m_blocks[0]);
}

void ParsedEpochs::Trim() {
    m_starts.shrink_to_fit();
    m_blocks.shrink_to_fit();
    if (m_blocks.empty() || m_used == kBlockWords) return;
    // The last block down to its records; a later record takes a new block.
    auto last = std::make_unique_for_overwrite<uint64_t[]>(m_used);
    std::memcpy(last.get(), m_blocks.back().get(), m_used * sizeof(uint64_t));
    m_blocks.back() = std::move(last);
    m_lastBlockWords = m_used;
    m_used = kBlockWords;
}
