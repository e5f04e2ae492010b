// Level-masked text sink over a caller's log buffer. The buffer is attached
// per call by the step and message roads; texts are appended by the log
// writer of the sink.
#pragma once

namespace kinra {

class CLogSink {
public:
    // Level bits: 8 engine and message log, 32 ambiguity search report,
    // 64 step-check lines.
    static constexpr int kDefaultMask = 125;

    // Detached, empty, default mask.
    void Init()
    {
        m_buffer = nullptr;
        m_used = 0;
        m_capacity = 0;
        m_mask = kDefaultMask;
    }
    int GetMask() const { return m_mask; }
    void SetMask(int mask) { m_mask = mask; }

private:
    char* m_buffer = nullptr;
    int m_used = 0;
    int m_capacity = 0;
    int m_mask = kDefaultMask;
};

}  // namespace kinra
