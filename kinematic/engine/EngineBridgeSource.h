// Engine A's satellite states as the bridge solver reads them: the
// rover-minus-base carriers and codes of the epoch, the held ambiguities,
// and the single-difference range at the rover position of the step.
#pragma once

#include "KinraTypes.h"
#include "ambiguity/BridgeSolver.h"

namespace kinra {

class CRtkEngine;

class EngineBridgeSource : public IBridgeSatSource {
public:
    explicit EngineBridgeSource(CRtkEngine& engine) : m_engine(engine) {}

    // The rover position the bridge works at this epoch (the step record's).
    void SetRover(const Vec3& rover) { m_rover = rover; }

    bool ReadSat(int sat, double t, BridgeSatReading& out) const override;
    int CountDDSats() const override;
    bool DDSatAt(int i, int& sat, int& reference) const override;
    void ClearL1Fixed(int sat) override;

private:
    CRtkEngine& m_engine;
    Vec3 m_rover;
};

}  // namespace kinra
