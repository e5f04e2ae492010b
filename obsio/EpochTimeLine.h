// Which epochs of an observation file are read: only those that go forward
// in time. A file whose body was written twice, or an epoch dated back,
// would otherwise give the same instant twice or out of order. A short run
// of epochs dated far from their neighbours (damaged dates) must not become
// the time that drops every good epoch after it.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>

// The note on the epochs dropped for their time, after their count.
inline constexpr const char* kOutOfOrderEpochsText =
    " 个历元的时间不在前一历元之后 (重复、倒退, 或比前后历元晚一天以上), 已舍弃";

class EpochTimeLine {
public:
    // More than this after the last epoch kept, an epoch must be followed by
    // epochs that continue from it. A receiver logs nothing a day later in
    // one file unless it stopped and started again, and then the epochs
    // after it continue from it.
    static constexpr double kFarAheadS = 86400.0;
    // How many epochs after such a jump are looked at: more than half of
    // them must continue from it, so that a damaged run of up to five
    // epochs, at the start, in the middle or at the end, is dropped.
    static constexpr int kLookAhead = 9;

    // The time (GPS seconds) of the n-th epoch after the one asked about
    // (0: the next one); nothing past the end of the file.
    using Ahead = std::function<std::optional<double>(int n)>;

    // True when an epoch dated timeS is kept. It must lie after the last
    // epoch kept. One more than a day after the last kept must also be
    // continued by more than half of the kLookAhead epochs after it (each
    // lying after it and within a day of it), those missing at the end of
    // the file counting against it. The first epoch kept has no line to
    // prefer: of the epochs after it (kLookAhead, or fewer at the end of a
    // short file) at least half must continue from it, and an epoch with
    // none after it is kept. `ahead` is asked only for these two.
    bool Keep(double timeS, const Ahead& ahead);
    // The epochs not kept so far.
    int Dropped() const { return m_dropped; }
    // The time of the last epoch kept; nothing before the first.
    std::optional<double> LastKept() const { return m_lastS; }

private:
    std::optional<double> m_lastS;
    int m_dropped = 0;
};

// "N 个历元…已舍弃" for the epochs a time line dropped; empty when none.
std::string OutOfOrderEpochsNote(const EpochTimeLine& line);

// The records of a stream that the time line keeps, reading ahead as far as
// it must look after a jump. The records read ahead are delivered (or
// dropped) in their turn.
template <class Record>
class TimeLineWalk {
public:
    // Reads the stream's next record; false at its end.
    using ReadNext = std::function<bool(Record&)>;
    // The GPS time of a record in seconds. A record that carries only a
    // second of week is dated, and given its week, next to `nearS`.
    using DateNear = std::function<double(Record&, double nearS)>;

    // `startS`: where the stream's first record is dated next to.
    TimeLineWalk(ReadNext read, DateNear date, double startS)
        : m_read(std::move(read)), m_date(std::move(date)), m_startS(startS) {}

    // The next record kept, its week set; false at the end of the stream.
    bool Next(Record& record) {
        for (;;) {
            if (!m_held.empty()) {
                record = std::move(m_held.front());
                m_held.pop_front();
            } else if (!m_read(record)) {
                return false;
            }
            const double timeS = m_date(record, m_line.LastKept().value_or(m_startS));
            const auto ahead = [&](int n) -> std::optional<double> {
                while (static_cast<int>(m_held.size()) <= n) {
                    Record next{};
                    if (!m_read(next)) return std::nullopt;
                    m_held.push_back(std::move(next));
                }
                return m_date(m_held[static_cast<size_t>(n)], timeS);
            };
            if (m_line.Keep(timeS, ahead)) return true;
        }
    }
    const EpochTimeLine& Line() const { return m_line; }

private:
    ReadNext m_read;
    DateNear m_date;
    double m_startS;
    EpochTimeLine m_line;
    std::deque<Record> m_held;
};
