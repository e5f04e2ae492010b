// State accessors of the Kalman filter: velocity, acceleration and the
// troposphere state.
#include "engine/RtkKalman.h"

namespace kinra {

// The state vector starts with three positions and three velocities, so a kinematic block shorter
// than six has no velocity and a zero vector is returned.
Vec3 CRtkKalman::GetVelocity() const
{
    if (m_nKin < 6)
        return Vec3{};
    return Vec3{m_vecX[3], m_vecX[4], m_vecX[5]};
}

Vec3 CRtkKalman::GetAcceleration() const
{
    if (m_nKin < 9)
        return Vec3{};
    return Vec3{m_vecX[6], m_vecX[7], m_vecX[8]};
}

int CRtkKalman::GetTropo(double t, double* value, double* variance)
{
    // An index below 3 would fall on the position, so it means there is no troposphere state yet:
    // this call reports zeros and adds the state, and later calls read it.
    if (m_nTropIdx < 3) {
        if (value != nullptr)
            *value = 0.0;
        if (variance != nullptr)
            *variance = 0.0;
        AddTropoState(t);
        return 1;
    }
    m_dTropStart = t;
    if (value != nullptr)
        *value = m_vecX[m_nTropIdx];
    if (variance != nullptr)
        *variance = m_matQ.At(m_nTropIdx, m_nTropIdx);
    return 1;
}

int CRtkKalman::AddTropoState(double t)
{
    if (m_nTropIdx > 2 || !CanGrow())
        return -1;
    // The state goes directly behind the kinematic block, which moves the states after it up by
    // one.
    const int index = m_nKin;
    InsertState(index, 0.0, m_dP0Trop);
    m_nTropIdx = index;
    m_dTropStart = t;
    return index;
}

}  // namespace kinra
