// Level-masked text sink over a caller's log buffer. The buffer is attached
// per call by the step and message roads; texts are appended by Printf and
// never written past the buffer's capacity.
#pragma once

#include <cstdint>

namespace kinra {

// (mask AND bits) == bits; bits 0 is always true.
inline bool HasAllBits(int mask, int bits)
{
    return (mask & bits) == bits;
}

class CLogSink {
public:
    // Level bits: 8 engine and message log, 32 ambiguity search report,
    // 64 step-check lines.
    static constexpr int kDefaultMask = 125;
    static constexpr int kEngineLevel = 8;
    // Printf stops appending once fewer bytes than this are free.
    static constexpr int kReserve = 1024;
    // Longest text one Printf formats.
    static constexpr int kLineLimit = 4095;

    // Detached, empty, default mask.
    void Init()
    {
        m_used = 0;
        m_mask = kDefaultMask;
        m_capacity = 0;
        m_buffer = nullptr;
    }
    int GetMask() const { return m_mask; }
    void SetMask(int mask) { m_mask = mask; }
    int UsedLength() const { return m_used; }
    int Capacity() const { return m_capacity; }

    // Binds a buffer of capacity bytes and empties it (capacity 0 without
    // a buffer).
    void Open(char* buffer, int capacity);
    // Unbinds the buffer; the used length and the mask stay.
    void Close();
    // Where the next text goes; null without a buffer or when fewer than
    // kReserve bytes would remain.
    char* GetWritePtr() const;
    // Appends the text when all level bits are enabled, truncated to the
    // space left; always returns 0.
    int Printf(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Appends a text of any length as it stands (no formatting), under the
    // same level and space rules as Printf.
    void Append(int level, const char* text);
    // The used length from the text in the buffer (0 without one).
    void UpdateLength();
    bool WantsEngineLog(const char* text) const { return text != nullptr && HasAllBits(m_mask, kEngineLevel); }
    // True when a text of this level would be kept: a buffer with room and
    // the level enabled. Reports that format into their own buffers before
    // handing the text over ask first, so that a run without a log (the
    // default) formats nothing.
    bool Keeps(int level) const { return GetWritePtr() != nullptr && HasAllBits(m_mask, level); }
    // True while the sink opened last on this thread has no buffer: no text
    // reaches a log then, and the helpers that build a text in a buffer of
    // their own before a Printf (the row texts of the engine) skip the work.
    // False while no sink is open, so that such a helper used on its own
    // still writes its text.
    static bool TextDropped();

private:
    int32_t m_used = 0;
    int32_t m_mask = kDefaultMask;
    int32_t m_capacity = 0;
    char* m_buffer = nullptr;
    bool m_outerDropped = false;   // TextDropped() before Open, back at Close
};

}  // namespace kinra
