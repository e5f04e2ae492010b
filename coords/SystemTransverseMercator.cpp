#include "coords/SystemTransverseMercator.h"

#include <cmath>

#include "core/CoordSys.h"

namespace {

struct Radii {
    double nu, rho, psi;
};

Radii RadiiAt(double a, double e2, double B) {
    const double s = std::sin(B);
    const double w2 = 1 - e2 * s * s;
    Radii r{};
    r.nu = a / std::sqrt(w2);
    r.rho = (1 - e2) * a / std::pow(w2, 1.5);
    r.psi = r.nu / r.rho;
    return r;
}

}  // namespace

double MeridianArcLength(double phi) {
    const CoordSysState& cs = CurrentCoordSys();
    const double e2 = 2 * cs.f - cs.f * cs.f;
    const double e4 = e2 * e2, e6 = e4 * e2, e8 = e6 * e2;
    const double A = 1 + 3.0 / 4 * e2 + 45.0 / 64 * e4 + 175.0 / 256 * e6 + 11025.0 / 16384 * e8;
    const double Bc = 3.0 / 4 * e2 + 15.0 / 16 * e4 + 525.0 / 512 * e6 + 2205.0 / 2048 * e8;
    const double Cc = 15.0 / 64 * e4 + 105.0 / 256 * e6 + 2205.0 / 4096 * e8;
    const double Dc = 35.0 / 512 * e6 + 315.0 / 2048 * e8;
    const double Ec = 315.0 / 16384 * e8;
    return cs.projectionA * (1 - e2) *
           (A * phi - Bc / 2 * std::sin(2 * phi) + Cc / 4 * std::sin(4 * phi) -
            Dc / 6 * std::sin(6 * phi) + Ec / 8 * std::sin(8 * phi));
}

void SystemTmToGrid(double B, double L, double falseNorthing, double falseEasting,
                    double& northing, double& easting) {
    const CoordSysState& cs = CurrentCoordSys();
    const double e2 = 2 * cs.f - cs.f * cs.f;
    const double k0 = cs.scale;
    const double l = L - cs.centralMeridian;
    const double m = l * std::cos(B), t = std::tan(B);
    const Radii r = RadiiAt(cs.projectionA, e2, B);
    const double psi = r.psi, psi2 = psi * psi, psi3 = psi2 * psi, psi4 = psi2 * psi2;
    const double t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
    const double m2 = m * m, m3 = m2 * m, m5 = m3 * m2, m7 = m5 * m2;

    northing = k0 * (MeridianArcLength(B) - MeridianArcLength(cs.originLatitude)) +
               falseNorthing +
               k0 * r.nu * std::sin(B) * l *
                   (m / 2 + m3 / 24 * (4 * psi2 + psi - t2) +
                    m5 / 720 *
                        (8 * psi4 * (11 - 24 * t2) - 28 * psi3 * (1 - 6 * t2) +
                         psi2 * (1 - 32 * t2) - 2 * psi * t2 + t4) +
                    m7 / 40320 * (1385 - 3111 * t2 + 543 * t4 - t6));
    easting = k0 * r.nu *
                  (m + m3 / 6 * (psi - t2) +
                   m5 / 120 *
                       (4 * psi3 * (1 - 6 * t2) + psi2 * (1 + 8 * t2) - 2 * psi * t2 + t4) +
                   m7 / 5040 * (61 - 479 * t2 + 179 * t4 - t6)) +
              falseEasting;
}

void SystemTmToGeodetic(double northing, double easting, double falseNorthing,
                        double falseEasting, double& B, double& L) {
    const CoordSysState& cs = CurrentCoordSys();
    const double e2 = 2 * cs.f - cs.f * cs.f;
    const double k0 = cs.scale;
    const double Np = (northing - falseNorthing) / k0;
    const double Ep = (easting - falseEasting) / k0;
    const double Bf = FootpointLatitude(MeridianArcLength(cs.originLatitude) + Np);
    const double t = std::tan(Bf);
    const Radii r = RadiiAt(cs.projectionA, e2, Bf);
    const double psi = r.psi, psi2 = psi * psi, psi3 = psi2 * psi, psi4 = psi2 * psi2;
    const double t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
    const double x = Ep / r.nu;
    const double x2 = x * x, x3 = x2 * x, x5 = x3 * x2, x7 = x5 * x2;

    B = Bf + t / r.rho * Ep *
                 (-x / 2 + x3 / 24 * (-4 * psi2 + 9 * psi * (1 - t2) + 12 * t2) -
                  x5 / 720 *
                      (8 * psi4 * (11 - 24 * t2) - 12 * psi3 * (21 - 71 * t2) +
                       15 * psi2 * (15 - 98 * t2 + 15 * t4) + 180 * psi * (5 * t2 - 3 * t4) +
                       360 * t4) +
                  x7 / 40320 * (1385 + 3633 * t2 + 4095 * t4 + 1575 * t6));
    L = cs.centralMeridian +
        1 / std::cos(Bf) *
            (x - x3 / 6 * (psi + 2 * t2) +
             x5 / 120 *
                 (-4 * psi3 * (1 - 6 * t2) + psi2 * (9 - 68 * t2) + 72 * psi * t2 + 24 * t4) -
             x7 / 5040 * (61 + 662 * t2 + 1320 * t4 + 720 * t6));
}
