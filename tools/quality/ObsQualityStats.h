// Per-file statistics of the observation quality analysis: signal strength,
// lost epochs, multipath and cycle slips per group and per satellite, and
// completeness. They read what the file's quality check left behind (its
// expected/observed counts and each satellite's per-epoch observations and
// signal-to-noise records), so that check must have run first.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <set>
#include <vector>

#include "obsio/ObsFile.h"

class QualityCheckContext;
struct tag_StaticEpoch;

// The group of a satellite index in the quality-check order (kQualityGps ..
// kQualityGalileo); -1 for indexes outside the seven groups.
int QualityGroupOf(int satIndex);

struct SignalStrengthStats {
    double sum = 0.0;
    int count = 0;
    int minimum = 0;
    int maximum = 0;
    int average = 0;
};

struct GroupQualityStats {
    double mp1 = 0.0;          // m, mean absolute deviation of code-minus-carrier
    double mp2 = 0.0;
    double mp5 = 0.0;
    int samples = 0;           // deviations behind mp1 and mp2
    int observations = 0;      // observation elements of the group's satellites
    int slips = 0;
    int slipRatio = 0;         // observations per slip
};

struct SatelliteQualityStats {
    double mp1 = 0.0;
    double mp2 = 0.0;
    double mp5 = 0.0;
    int slips = 0;
};

class ObsQualityStats {
public:
    static constexpr int kSatelliteSlots = 801;
    static constexpr int kArcRing = 50;

    void ComputeSignalStrengthStats(CObsFile& file, const QualityCheckContext& context);
    void ComputeLostEpochs(const CObsFile& file);
    void ComputeMultipathStats(CObsFile& file, const QualityCheckContext& context);
    void ComputeCompleteness(const CObsFile& file);
    // The code and phase noise from third-order differences over four
    // evenly spaced epochs with the same satellites; the slips found by
    // ComputeMultipathStats keep their epoch and the next out of it.
    // Stops early (no noise values) when the context is cancelled.
    void ComputeNoise(CObsFile& file, const QualityCheckContext& context);
    // One epoch of that pass, in file order; false when it was left out
    // (a slip epoch, the epoch after it, or no satellite of the seven
    // systems). FinishNoise then forms the values per system.
    bool AddNoiseEpoch(const tag_StaticEpoch& epoch);
    void FinishNoise();
    int GetNoiseWindowSize() const { return static_cast<int>(m_window.size()); }
    // By satellite-system code (0-7) and signal 0-2; 0 without a sample.
    double GetCodeNoise(int system, int signal) const {
        return m_codeNoise.at(static_cast<size_t>(system)).at(static_cast<size_t>(signal));
    }
    double GetPhaseNoise(int system, int signal) const {
        return m_phaseNoise.at(static_cast<size_t>(system)).at(static_cast<size_t>(signal));
    }
    int GetNoiseSamples(int satIndex, int signal) const {
        return m_noise.at(static_cast<size_t>(satIndex)).count.at(static_cast<size_t>(signal));
    }

    // [group][signal 0-2]
    const SignalStrengthStats& GetSignalStrength(int group, int signal) const {
        return m_strength.at(static_cast<size_t>(group)).at(static_cast<size_t>(signal));
    }
    int GetLostEpochs() const { return m_lostEpochs; }
    const GroupQualityStats& GetGroup(int group) const { return m_groups.at(static_cast<size_t>(group)); }
    const SatelliteQualityStats& GetSatellite(int satIndex) const {
        return m_satellites.at(static_cast<size_t>(satIndex));
    }
    int GetTotalSlips() const { return m_totalSlips; }
    double GetOverallMp1() const { return m_overallMp1; }
    double GetOverallMp2() const { return m_overallMp2; }
    double GetCompleteness(int group) const { return m_completeness.at(static_cast<size_t>(group)); }
    double GetOverallCompleteness() const { return m_overallCompleteness; }
    // Whole seconds of week at which a slip was found.
    const std::set<int>& GetSlipEpochs() const { return m_slipEpochs; }

    static constexpr int kNoiseSystems = 8;

private:
    // One epoch of the noise pass: per satellite its code and phase less
    // the mean of its system (scaled as the receiver noise model wants).
    struct EpochQC {
        uint32_t time = 0;
        std::vector<int> satellites;  // indexes in epoch order
        std::vector<int> system;
        std::vector<std::array<int, 3>> present;
        std::array<std::array<int, 3>, kNoiseSystems> pairs{};
        std::vector<std::array<double, 3>> codeDev;
        std::vector<std::array<double, 3>> phaseDev;
    };
    struct NoiseSums {
        std::array<double, 3> code{};
        std::array<double, 3> phase{};
        std::array<int, 3> count{};
    };
    void ProcessNoiseWindow();

    // The running mean absolute deviations of one output pair and their count.
    struct DeviationMeans {
        double first = 0.0;
        double second = 0.0;
        int count = 0;
    };
    // One satellite's pass over its observations with the signal pair (1, k).
    void AnalyseSatelliteArcs(const CSatellite& satellite, int k, DeviationMeans& group, DeviationMeans& own,
                              int* groupSlips, int* satelliteSlips);

    std::array<std::array<SignalStrengthStats, 3>, kQualitySystems> m_strength{};
    int m_lostEpochs = 0;
    std::array<GroupQualityStats, kQualitySystems> m_groups{};
    std::vector<SatelliteQualityStats> m_satellites = std::vector<SatelliteQualityStats>(kSatelliteSlots);
    int m_totalSlips = 0;
    double m_overallMp1 = 0.0;
    double m_overallMp2 = 0.0;
    std::array<double, kQualitySystems> m_completeness{};
    double m_overallCompleteness = 0.0;
    std::set<int> m_slipEpochs;
    std::deque<EpochQC> m_window;
    bool m_skipNextNoiseEpoch = false;
    std::vector<NoiseSums> m_noise = std::vector<NoiseSums>(kSatelliteSlots);
    std::array<std::array<double, 3>, kNoiseSystems> m_codeNoise{};
    std::array<std::array<double, 3>, kNoiseSystems> m_phaseNoise{};
};
