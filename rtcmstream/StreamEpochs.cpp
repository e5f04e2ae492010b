/*
 * Collects the epochs the assembly closes and judges them together once the stream has ended. Take
 * appends each closed epoch in stream order. Finish adds the last open one if it stands, runs the
 * time-line rule over the whole list, and returns the decoded epochs with their verdicts in two
 * vectors that share an index.
 */
#include "rtcmstream/StreamEpochs.h"

#include <algorithm>

#include "epochline/TimeLine.h"

namespace rtcmstream {

size_t StreamEpochs::Dropped() const { return static_cast<size_t>(std::count(onLine.begin(), onLine.end(), false)); }

std::optional<MsmEpoch> StreamEpochs::FirstOnLine() const {
    for (size_t i = 0; i < decoded.size(); ++i)
        if (onLine[i]) return decoded[i];
    return std::nullopt;
}

StreamEpochScan::StreamEpochScan(std::optional<StreamTime> start, LeapSecondsAt leapAt, DecodesMessage decodes,
                                 const StreamScales& scales)
    : m_assembly(start, leapAt, decodes, scales) {}

void StreamEpochScan::Take(std::span<const uint8_t> message) {
    if (const std::optional<MsmEpoch> closed = m_assembly.Take(message).closed) m_epochs.push_back(*closed);
}

StreamEpochs StreamEpochScan::Finish() {
    if (const std::optional<MsmEpoch> last = m_assembly.Finish()) m_epochs.push_back(*last);
    std::vector<double> times;
    // Epochs without a decoded message count here too, so line[i] belongs to m_epochs[i]; they are
    // filtered out only after the verdict.
    for (const MsmEpoch& e : m_epochs) times.push_back(e.GpsSeconds());
    const std::vector<bool> line = epochline::OnTimeLine(times);
    StreamEpochs epochs;
    for (size_t i = 0; i < m_epochs.size(); ++i) {
        if (!m_epochs[i].decoded) continue;
        epochs.decoded.push_back(m_epochs[i]);
        epochs.onLine.push_back(line[i]);
    }
    return epochs;
}

}  // namespace rtcmstream
