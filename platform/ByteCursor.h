// A bounded little-endian reader over a byte span, for binary records that
// are decoded field by field rather than by casting a buffer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <type_traits>

namespace platform {

// Thrown instead of reading past the end of the bytes.
class TruncatedError : public std::runtime_error {
public:
    TruncatedError(size_t position, size_t needed, size_t available);
    size_t Position() const { return m_position; }  // where the read was asked
    size_t Needed() const { return m_needed; }      // bytes the read wanted

private:
    size_t m_position;
    size_t m_needed;
};

class ByteCursor {
public:
    explicit ByteCursor(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    // One little-endian value of a fixed-width integer or IEEE float type.
    template <class T>
    T Get() {
        static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>,
                      "read a fixed-width integer, float or double");
        using U = std::conditional_t<sizeof(T) == 1, std::uint8_t,
                  std::conditional_t<sizeof(T) == 2, std::uint16_t,
                  std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
        static_assert(sizeof(U) == sizeof(T));
        Need(sizeof(T));
        U v = 0;
        for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<U>(U(m_bytes[m_pos + i]) << (8 * i));
        m_pos += sizeof(T);
        return std::bit_cast<T>(v);
    }

    // The next n bytes as a view into the underlying span.
    std::span<const std::uint8_t> GetBytes(size_t n) {
        Need(n);
        const auto out = m_bytes.subspan(m_pos, n);
        m_pos += n;
        return out;
    }

    void Skip(size_t n) {
        Need(n);
        m_pos += n;
    }

    // Moves to an absolute offset; the end itself is a valid position.
    void Seek(size_t position) {
        if (position > m_bytes.size()) throw TruncatedError(m_pos, position - m_pos, m_bytes.size());
        m_pos = position;
    }

    // Throws TruncatedError unless n more bytes are there.
    void Need(size_t n) const {
        if (n > Remaining()) throw TruncatedError(m_pos, n, m_bytes.size());
    }

    size_t Position() const { return m_pos; }
    size_t Remaining() const { return m_bytes.size() - m_pos; }
    size_t Size() const { return m_bytes.size(); }
    bool AtEnd() const { return m_pos == m_bytes.size(); }

private:
    std::span<const std::uint8_t> m_bytes;
    size_t m_pos = 0;
};

}  // namespace platform
