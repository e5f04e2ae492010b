// An instant as GPS week and second of week, with one carry or borrow at
// the week boundary per operation (steps longer than a week are not
// normalised further; a second of exactly 604800 stays).
#pragma once

class GpsWeekTime {
public:
    GpsWeekTime(int week, double second) : m_week(week), m_second(second) {}
    explicit GpsWeekTime(double second) : m_second(second) {}

    void Clear() { Set(0, 0.0); }
    void Set(int week, double second) {
        m_week = week;
        m_second = second;
    }
    bool Equals(int week, double second) const;
    bool IsBefore(int week, double second) const;
    bool IsAfter(int week, double second) const;
    GpsWeekTime Minus(double seconds) const { return Minus(0, seconds); }
    GpsWeekTime Minus(int weeks, double seconds) const;
    GpsWeekTime Plus(double seconds) const;
    void Add(double seconds) { *this = Plus(seconds); }

    int Week() const { return m_week; }
    double Second() const { return m_second; }

private:
    int m_week = 0;
    double m_second = 0.0;
};
