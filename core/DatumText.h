// An owned, immutable text held as a 32-bit handle, so that the datum record
// keeps its documented 240-byte layout on 64-bit Linux.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CDatumText {
public:
    CDatumText() = default;
    CDatumText(std::string_view text);              // NOLINT: assigned from literals
    CDatumText(const char* text) : CDatumText(std::string_view(text ? text : "")) {}
    CDatumText(const std::string& text) : CDatumText(std::string_view(text)) {}
    CDatumText(const CDatumText& other);
    CDatumText& operator=(const CDatumText& other);
    ~CDatumText();

    // Valid while this object (or a copy of it) holds the text.
    const char* c_str() const;
    std::string Str() const { return c_str(); }
    bool operator==(const CDatumText& other) const { return Str() == other.Str(); }

private:
    uint32_t m_handle = 0;                          // 0: the empty text
};
static_assert(sizeof(CDatumText) == 4);
