// Six-state Kalman filter of the receiver velocity and acceleration (ECEF)
// fed with carrier-phase position steps: the step over dt is modelled as
// dt * velocity + dt^2 / 2 * acceleration. Fixed-size arrays only.
#pragma once

namespace kinra {

class CStepVelocityFilter {
public:
    static constexpr int kStates = 6;

    CStepVelocityFilter() { Reset(); }

    // State 0, covariance the identity, process noise 0.1; spare untouched.
    void Reset();
    // One step (dx, dy, dz) over dt s at time t (s of week) with its 3 x 3
    // covariance R (row-major); q is the acceleration process noise. Always
    // returns 0.
    int Update(double q, double t, double dt, double dx, double dy, double dz, const double r[9]);
    // Velocity (m/s), the acceleration norm (returned) and the 3 x 3
    // velocity covariance (row-major).
    double GetVelocity(double velocity[3], double covariance[9]) const;
    void SetProcessNoise(double t, double qv, double qa);

    double Covariance(int row, int col) const { return m_f.covariance[StateIndex(row, col)]; }
    double ProcessValue(int i) const { return m_f.processNoise[i]; }
    double State(int i) const { return m_f.state[i]; }
    double RawVelocity(int i) const { return m_f.rawVelocity[i]; }
    double Residual(int i) const { return m_f.residual[i]; }
    double LastTime() const { return m_f.lastTime; }

    static constexpr int StateIndex(int i, int j) { return 6 * i + j; }

private:
    void PredictCovariance(double dt);
    void InnovationCovariance(double dt, const double r[9], double s[9]) const;
    void CovarianceTimesH(double dt, double ph[18]) const;
    static void MultiplyRowMajor(const double* a, const double* b, int rows, int inner, int cols, double* out);
    static void IdentityMinusKH(double dt, const double k[18], double ikh[36]);
    void UpdateState(double dt, const double k[18], const double v[3]);
    void UpdateCovariance(const double ikh[36]);
    bool InvertSymmetric3(double s[9]);

    struct Fields {
        double rawVelocity[3];
        double lastTime;
        double spare[3];
        double processNoise[6];
        double measurement[3];
        double residual[3];
        double state[6];
        double covariance[36];
    };
    static_assert(sizeof(Fields) == 61 * sizeof(double));
    Fields m_f = {};
};

}  // namespace kinra
