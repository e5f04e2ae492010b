// The epochs of one observation file as its reader delivered them, kept in
// memory so that the walks after the import (the solves, the quality
// check) need not parse the file again. A record is mostly empty: 60
// satellite positions of 9 signals each, of which a file fills a fraction.
// Only its non-zero 8-byte words are kept, in runs, and a restored record
// holds the very bytes the reader gave, whatever fields the reader fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Basaltdll.h"

class ParsedEpochs {
public:
    // What the epochs were read from: the file as it lay on disk (its size
    // and modification time) and the reader's option, which can change
    // what a read delivers.
    struct Source {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified{};
        uint8_t option = 0;
        bool operator==(const Source&) const = default;
    };
    // The file's present state; nothing when it cannot be seen.
    static std::optional<Source> SourceOf(const std::string& path, uint8_t option);

    // Keeps epochs of that source while they fit in byteLimit bytes.
    ParsedEpochs(const Source& source, size_t byteLimit);
    ParsedEpochs(const ParsedEpochs&) = delete;
    ParsedEpochs& operator=(const ParsedEpochs&) = delete;

    const Source& GetSource() const { return m_source; }
    // Appends a record; false once the limit would be passed (the record
    // is not kept and the set is incomplete: drop it).
    bool Add(const tag_StaticEpoch& record);
    size_t Count() const { return m_starts.size(); }
    // The record of the index-th Add.
    void Restore(size_t index, tag_StaticEpoch& record) const;
    // The memory held, bookkeeping included.
    size_t Bytes() const;
    // Gives back what the appending kept in reserve.
    void Trim();

private:
    const Source m_source;
    const size_t m_byteLimit;
    // Each record: its run count, then per run a word with its first word
    // index (high half) and length (low half) followed by the words. A
    // record never spans two blocks, so that a block's growth never moves
    // the records already kept.
    std::vector<std::unique_ptr<uint64_t[]>> m_blocks;
    size_t m_used = 0;            // words used in the last block
    size_t m_lastBlockWords = 0;  // the last block's size (smaller once trimmed)
    std::vector<uint32_t> m_starts;  // block index * block words + word index
};
