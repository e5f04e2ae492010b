// What a project knows about one satellite over an observation file or a
// line: when it was tracked on each signal (lists of time spans), its
// signal-to-noise history, its azimuth/elevation track, the spans the user
// excluded and which spans the static solver used. Times are GPS seconds of
// week.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/RuntimeClass.h"

namespace platform {
class Canvas;
}

struct XYZ;

// Range, azimuth and elevation of a satellite seen from a station.
class RAE {
public:
    virtual ~RAE() = default;
    // From a local vector (X north, Y east, Z up, metres).
    virtual void Set(const XYZ& local);

    double range = 0.0;      // m
    double azimuth = 0.0;    // rad, from north through east
    double elevation = 0.0;  // rad
};

// A track point: RAE at a time.
class RAET : public RAE {
public:
    double time = 0.0;  // GPS seconds of week
};

// One epoch's C/N0 of signal slots 0-2 (also the archive form).
#pragma pack(push, 1)
struct SatelliteSN {
    uint32_t time;       // s of week, rounded
    uint8_t cn0[3];      // dB-Hz
    uint8_t reserved;    // written 0
};
#pragma pack(pop)
static_assert(sizeof(SatelliteSN) == 8);

// One epoch's observations of the satellite, for the quality analysis
// (kept in memory only).
struct SatellitePhase {
    uint32_t time;         // s of week, rounded
    uint8_t reserved4[4];
    double pseudorange[3]; // m, signal slots 0-2
    double phase[3];       // cycles; magnitudes up to 1e-20 stored as 0
    uint8_t used;          // 1 when written; 0 when the analysis dropped it
    uint8_t reserved57[7];
};
static_assert(sizeof(SatellitePhase) == 64);
static_assert(offsetof(SatellitePhase, pseudorange) == 8);
static_assert(offsetof(SatellitePhase, phase) == 32);
static_assert(offsetof(SatellitePhase, used) == 56);

inline constexpr uint32_t kSecondsPerWeek = 604800;
inline constexpr uint32_t kHalfWeek = 302400;

class CSatellite : public platform::Serializable {
    VESTREL_DECLARE_SERIAL(CSatellite)

public:
    // Band lists: 0 every epoch observed, 1-3 epochs with a pseudorange in
    // signal slot 0-2, 4 spans the user excluded.
    static constexpr int kBandCount = 5;

    CSatellite() = default;
    explicit CSatellite(int index) : m_index(static_cast<uint16_t>(index)) {}

    int GetId() const { return m_index; }
    // The PRN text of the index ("G05").
    std::string GetIdText() const;
    void SetWeekCrossing(int crossing) { m_weekCrossing = static_cast<uint8_t>(crossing); }
    int GetWeekCrossing() const { return m_weekCrossing; }

    // One epoch of the satellite: band 0 always takes the time, bands 1-3
    // when their pseudorange is non-zero; a gap over `gapS` (and over 1 s)
    // starts a new span. Then a signal-to-noise record is appended.
    void AddObservation(double gapS, double time, double pr0, int cn0, double pr1, int cn1, double pr2, int cn2);

    void AddBandSpan(int band, uint32_t start, uint32_t end);
    void ClearBand(int band);
    // False when the band is empty; else its first and last value, adjusted
    // over the week end when adjust is 1 and the satellite crosses it.
    bool GetBandSpan(int band, int adjust, uint32_t& first, uint32_t& last) const;
    // Span iteration over one band.
    bool GetFirstSpan(int band, int adjust, uint32_t& start, uint32_t& end);
    bool GetNextSpan(uint32_t& start, uint32_t& end);
    // Signal-to-noise iteration.
    bool GetFirstSN(int& cn0, int& cn1, int& cn2);
    bool GetNextSN(int& cn0, int& cn1, int& cn2);

    // Takes the other's index and week crossing and appends its bands 0-3.
    void CopyBands(const CSatellite& other);
    // This satellite's bands become the common spans of a and b. False (and
    // only band 0 possibly touched) when they have no common band-0 span.
    bool IntersectSatellites(const CSatellite& a, const CSatellite& b);
    // True when t lies in (or within a second of) a span the user excluded.
    bool IsExcluded(int64_t t) const;

    // The static solver's usage entries: codes with (start, end) time pairs.
    void AddUsage(int count, const uint16_t codes[], const uint32_t times[]);
    void ClearTracking();
    // The other's usage entries become this satellite's; the other has none left.
    void TakeUsage(CSatellite& other);
    bool HasData() const { return !m_usageCodes.empty(); }

    // One row of the satellite time chart at height y: the PRN text right
    // of x0 when label is set, the solver's used spans as a green band, and
    // the tracked spans as lines; times are seconds of week from t0.
    void DrawTrackBar(platform::Canvas* dc, int x0, int y, int t0, double pixelsPerSecond, bool label) const;
    // Signal-to-noise bars of one, two or three signals (type 1-3) in the
    // rectangle over `duration` seconds from t0, with a time axis below.
    void DrawBandChart(int type, platform::Canvas* dc, int left, int top, int right, int bottom, int t0,
                       int duration) const;

    void Serialize(platform::Archive& ar) override;

    // Marks the satellite time chart sets while it draws.
    uint8_t GetChartMark(int i) const { return m_chartMarks.at(static_cast<size_t>(i)); }
    void SetChartMark(int i, uint8_t mark) { m_chartMarks.at(static_cast<size_t>(i)) = mark; }
    std::vector<RAET>& Track() { return m_track; }
    const std::vector<RAET>& Track() const { return m_track; }
    std::vector<SatellitePhase>& PhaseRecords() { return m_phases; }
    const std::vector<SatellitePhase>& PhaseRecords() const { return m_phases; }
    const std::vector<uint32_t>& Band(int band) const { return m_bands.at(static_cast<size_t>(band)); }
    const std::vector<uint16_t>& UsageCodes() const { return m_usageCodes; }
    const std::vector<uint32_t>& UsageTimes() const { return m_usageTimes; }
    const std::vector<SatelliteSN>& SignalToNoise() const { return m_sn; }

private:
    // Adjusts a pair over the week end when the satellite crosses it.
    void WeekAdjust(uint32_t& start, uint32_t& end) const;
    static void TakeTime(std::vector<uint32_t>& band, double gapS, double time);

    std::array<uint8_t, 3> m_chartMarks{};
    std::vector<RAET> m_track;
    std::vector<SatellitePhase> m_phases;
    uint8_t m_weekCrossing = 0;
    uint16_t m_index = 0;
    std::array<std::vector<uint32_t>, kBandCount> m_bands;
    std::vector<uint16_t> m_usageCodes;
    std::vector<uint32_t> m_usageTimes;
    std::vector<SatelliteSN> m_sn;

    const std::vector<uint32_t>* m_spanList = nullptr;
    size_t m_spanCursor = 0;
    int m_spanAdjust = 0;
    size_t m_snCursor = 0;
};
