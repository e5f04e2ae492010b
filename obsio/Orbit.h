// The precise orbit of one SP3 file: up to 288 epochs of satellite
// positions and clocks in the blocks the static solver takes, and the SP3
// reader that fills it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Basaltdll.h"

class CRinexLineFile;

inline constexpr int kOrbitMaxEpochs = 288;
inline constexpr int kOrbitMaxSatellites = 801;
inline constexpr int kOrbitBlockSeconds = 900;

class COrbit {
public:
    COrbit();
    virtual ~COrbit();
    COrbit(const COrbit&) = delete;
    COrbit& operator=(const COrbit&) = delete;

    // The satellite count when the orbit is loaded and both seconds of week
    // lie within the first epoch - 900 s and the last epoch + 900 s; else 0.
    // Each load serves one test: the loaded flag is cleared either way.
    int Covers(double firstSecond, double lastSecond);

    int EpochCount() const { return m_epochCount; }
    int SatelliteCount() const { return m_satCount; }
    bool IsLoaded() const { return m_loaded; }
    // Epoch blocks 0 .. EpochCount() - 1.
    const tagEpochOrbit& Block(int epoch) const { return m_blocks[epoch]; }
    // Satellite indexes in the file's order; the blocks' arrays follow it.
    const std::array<uint16_t, kOrbitMaxSatellites>& SatelliteList() const { return m_satList; }
    // Why the SP3 file read last was refused, with its name; empty when it
    // was taken (or none was read since the clear).
    const std::string& Refusal() const { return m_refusal; }
    void ClearRefusal() { m_refusal.clear(); }

private:
    friend int ReadSp3File(COrbit& orbit, CRinexLineFile& file, std::string_view name);

    int m_epochCount = 0;
    int m_satCount = 0;
    std::unique_ptr<tagEpochOrbit[]> m_blocks;
    std::array<uint16_t, kOrbitMaxSatellites> m_satList{};
    bool m_loaded = false;
    std::string m_refusal;
};

// Reads an SP3 (a, c, d) file into the orbit; the number of epochs whose
// time is a multiple of 900 s, 0 when the file is refused (more than 288
// epochs announced, satellites out of order, no epoch). Velocity and
// correlation lines are passed over; a file cut short keeps the epochs
// read, and the orbit's epoch count says how many. A refusal leaves its
// reason, naming the file by `name`, in the orbit's Refusal().
int ReadSp3File(COrbit& orbit, CRinexLineFile& file, std::string_view name = {});
