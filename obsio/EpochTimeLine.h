// Which epochs of an observation file are read: only those that go forward
// in time. A file whose body was written twice, or an epoch dated back,
// would otherwise give the same instant twice or out of order. An epoch
// dated far from its neighbours (a damaged date) must not become the time
// that drops every good epoch after it.
#pragma once

#include <functional>
#include <optional>

class EpochTimeLine {
public:
    // More than this after the last epoch kept, an epoch must be followed by
    // one that continues from it. A receiver logs nothing a day later in one
    // file unless it stopped and started again, and then the epochs after
    // it continue from it.
    static constexpr double kFarAheadS = 86400.0;

    // True when an epoch dated timeS (GPS seconds) is kept. It must lie
    // after the last epoch kept. The first epoch, and one more than a day
    // after the last kept, must also be followed by an epoch that lies after
    // it and within a day of it; next gives that epoch's time (nothing at
    // the end of the file) and is asked only then. The first epoch of a
    // file that holds no other is kept.
    bool Keep(double timeS, const std::function<std::optional<double>()>& next);
    // The epochs not kept so far.
    int Dropped() const { return m_dropped; }

private:
    std::optional<double> m_lastS;
    int m_dropped = 0;
};
