/*
 * Appends zero-terminated texts to a caller's buffer between Open and Close. Each write asks
 * GetWritePtr for a place, and UpdateLength then finds the new end from the buffer itself. A
 * per-thread flag follows the sink opened last, so nested sinks must close in reverse order.
 */
#include "LogSink.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kinra {

namespace {

thread_local bool t_textDropped = false;

}  // namespace

bool CLogSink::TextDropped()
{
    return t_textDropped;
}

void CLogSink::Open(char* buffer, int capacity)
{
    m_used = 0;
    m_buffer = buffer;
    if (buffer != nullptr && capacity > 0) {
        m_capacity = capacity;
        buffer[0] = '\0';
    } else {
        m_capacity = 0;
    }
    // The outer state must be saved before the flag is overwritten; there is room for one, so a
    // sink needs its Close before the next Open.
    m_outerDropped = t_textDropped;
    t_textDropped = m_capacity == 0;
}

void CLogSink::Close()
{
    m_buffer = nullptr;
    m_capacity = 0;
    t_textDropped = m_outerDropped;
}

char* CLogSink::GetWritePtr() const
{
    // With 4096 bytes, texts are taken while m_used is at most 3072; below 1024 bytes none are.
    if (m_buffer == nullptr || m_capacity - kReserve < m_used)
        return nullptr;
    return m_buffer + m_used;
}

int CLogSink::Printf(int level, const char* format, ...)
{
    char* p = GetWritePtr();
    if (p == nullptr || format == nullptr)
        return 0;
    if (HasAllBits(m_mask, level)) {
        char text[kLineLimit + 1];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        // The space left includes the terminating zero; a longer text is cut.
        std::snprintf(p, static_cast<size_t>(m_capacity - m_used), "%s", text);
    }
    UpdateLength();
    return 0;
}

void CLogSink::Append(int level, const char* text)
{
    char* p = GetWritePtr();
    if (p == nullptr || text == nullptr)
        return;
    if (HasAllBits(m_mask, level))
        std::snprintf(p, static_cast<size_t>(m_capacity - m_used), "%s", text);
    UpdateLength();
}

void CLogSink::UpdateLength()
{
    if (m_buffer == nullptr || m_capacity <= 0) {
        m_used = 0;
        return;
    }
    // Never look past the buffer, even when the caller left it unterminated.
    const void* end = std::memchr(m_buffer, '\0', static_cast<size_t>(m_capacity));
    // Without a zero, 4096 bytes count as 4095 used.
    m_used = end != nullptr ? static_cast<int32_t>(static_cast<const char*>(end) - m_buffer) : m_capacity - 1;
}

}  // namespace kinra
