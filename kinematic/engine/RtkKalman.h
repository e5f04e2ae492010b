// The engine's Kalman filter of position, ionosphere and ambiguity states.
// Its work matrix lives in a 90 x 90 scratch block that the solver context
// owns; the filter is bound to it at every engine reset.
#pragma once

namespace kinra {

class CRtkKalman {
public:
    static constexpr int kScratchSide = 90;

    void BindScratch(double* block) { m_scratch = block; }
    double* Scratch() const { return m_scratch; }

private:
    double* m_scratch = nullptr;
};

}  // namespace kinra
