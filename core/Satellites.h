// The satellite index 1-801 (one int per satellite and signal set), its
// system and PRN text, carrier frequencies and wavelengths per band, and the
// process-wide carrier table with the leap seconds and reference GPS time.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <string>

inline constexpr double kSpeedOfLight = 299792458.0;  // m/s

// System codes of the satellite index.
inline constexpr int kSysNone = 0;
inline constexpr int kSysGps = 1;          // 1-37
inline constexpr int kSysBds = 2;          // 141-203
inline constexpr int kSysGlonass = 3;      // 38-61
inline constexpr int kSysGalileo = 4;      // 71-106
inline constexpr int kSysBds2 = 5;         // 211-273, second BDS signal set
inline constexpr int kSysBds3 = 6;         // 281-343, third BDS signal set
inline constexpr int kSysFurther = 7;      // 401-801

int GetSatSystem(int index);
int GetFirstSatIndex(int system);
int GetLastSatIndex(int system);
std::string FormatPrn(int index);          // "G05", "R24", "C63", "X401", "U00"

// Carrier frequencies in Hz; 0 where the index has no such band.
double GetFrequencyBand1(int index);
double GetFrequencyBand2(int index);
double GetFrequencyBand3(int index);
double GetFrequencyBand4(int index);
double GetFrequencyBand5(int index);
double GetBdsFrequencyB2b(int index);
double GetBdsFrequencyB1C(int index);
double GetBdsFrequencyB2a(int index);
double GetBdsFrequencyB3(int index);

// Wavelengths in metres; 0 where the frequency is below 1 Hz.
double GetWavelengthBand1(int index);
double GetWavelengthBand2(int index);
double GetWavelengthBand3(int index);
double GetWavelengthBand4(int index);
double GetWavelengthBand5(int index);
// kind 0-4: bands 1-5; 5-8: BDS B2b, B1C, B2a, B3; any other kind: band 1.
double GetWavelength(int kind, int index);

// GLONASS coefficient pair of the index's frequency channel; other indexes
// leave the outputs untouched.
void GetGlonassCoefficients(int index, double& first, double& second);

// Process-wide carrier table. The per-satellite arrays are guarded by one
// lock, taken only for the copy; the leap seconds and the reference time are
// single values read and written without it.
class SatFrequencyTable {
public:
    static constexpr int kEntries = 801;  // indexed 0-800; 0 unused

    static SatFrequencyTable& Instance();

    // Indexes outside 1-800 are ignored (outputs untouched).
    void SetSatFrequencies(int index, double f1, double f2, double f3);
    void GetFrequencies(int index, double& f1, double& f2, double& f3) const;
    void GetWavelengths(int index, double& l1, double& l2, double& l3) const;
    double GetWideLaneWavelength(int index) const;  // 0 outside 1-800

    int LeapSeconds() const { return m_leapSeconds.load(std::memory_order_relaxed); }
    void SetLeapSeconds(int s) { m_leapSeconds.store(s, std::memory_order_relaxed); }
    // GPS week and whole seconds of the broadcast ephemeris last passed to
    // the static solver. No file is dated by it: each file keeps its own
    // time line.
    int ReferenceWeek() const { return m_referenceWeek.load(std::memory_order_relaxed); }
    int ReferenceSeconds() const { return m_referenceSeconds.load(std::memory_order_relaxed); }
    void SetReferenceTime(int week, int seconds) {
        m_referenceWeek.store(week, std::memory_order_relaxed);
        m_referenceSeconds.store(seconds, std::memory_order_relaxed);
    }

    SatFrequencyTable(const SatFrequencyTable&) = delete;
    SatFrequencyTable& operator=(const SatFrequencyTable&) = delete;

private:
    SatFrequencyTable();
    void Store(int index, double f1, double f2, double f3);  // caller holds the lock
    static bool HasEntry(int index) { return index >= 1 && index < kEntries; }

    using Column = std::array<double, kEntries>;
    std::atomic<int> m_leapSeconds{18};
    std::atomic<int> m_referenceWeek{0};
    std::atomic<int> m_referenceSeconds{0};
    mutable std::mutex m_lock;
    Column m_f1{}, m_f2{}, m_f3{};
    Column m_lambda1{}, m_lambda2{}, m_lambda3{};
    Column m_wideLane12{}, m_narrowLane12{}, m_wideLane13{}, m_narrowLane13{}, m_wideLane23{};
    Column m_ratio12{}, m_ratio13{}, m_ratio123{};
};
