// The heading engine on a real pair: two Septentrio receivers about 1 m
// apart (GPS, Galileo and BDS, 5 minutes at 1 Hz), their observations
// single-differenced into the step records the engine takes, satellites
// from the broadcast orbits through the solver's own ephemeris store. The
// direction and length of every fixed epoch must agree with rnx2rtkp's
// static solution of the pair.
#include "HeadingSimulation.h"
#include "SolverHandle.h"
#include "support/NavReader.h"
#include "support/TextFile.h"

#include "RtkContext.h"
#include "engine/StepFields.h"
#include "platform/testing/TestData.h"

#include <GeographicLib/Geocentric.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kC = 299792458.0;
constexpr double kL1 = 1575.42e6;
constexpr double kL2 = 1227.60e6;
constexpr double kE5a = 1176.45e6;
constexpr double kB1 = 1561.098e6;
constexpr double kB3 = 1268.52e6;

// Relies on the satellite index ranges: 1 to 32 is GPS, 141 and above is BDS, and what ReadObs
// keeps in between is Galileo, which shares the GPS first frequency.
double FirstFrequency(int sat)
{
    return sat >= 141 ? kB1 : kL1;
}

// Must stay in step with the code tables below: C2W goes with L2, C5Q with E5a and C6I with B3. A
// mismatch would scale the carrier corrections of the step with the wrong wavelength.
double SecondFrequency(int sat)
{
    return sat >= 141 ? kB3 : (sat <= 32 ? kL2 : kE5a);
}

// Element 0 is the first signal and element 1 the second; codes are in metres and carriers in
// cycles. Zero stands for a missing observation, which the differencing loop tests for. One slip
// flag covers both carriers.
struct SatObs {
    double code[2] = {};
    double carrier[2] = {};
    double snr[2] = {};
    bool slip = false;
};

struct ObsEpoch {
    double sow = 0.0;
    std::map<int, SatObs> sats;   // by satellite index
};

// The two signals the engine takes of each system, as RINEX 3 codes.
const char* const kGpsCodes[2][3] = {{"C1C", "L1C", "S1C"}, {"C2W", "L2W", "S2W"}};
const char* const kGalCodes[2][3] = {{"C1C", "L1C", "S1C"}, {"C5Q", "L5Q", "S5Q"}};
const char* const kBdsCodes[2][3] = {{"C2I", "L2I", "S2I"}, {"C6I", "L6I", "S6I"}};

// A test-only reader of RINEX 3 observation files: GPS, Galileo and BDS.
std::vector<ObsEpoch> ReadObs(const std::filesystem::path& path)
{
    const std::vector<std::string> lines = vtest::ReadLines(path);
    std::map<char, std::vector<std::string>> types;
    size_t i = 0;
    // Kept across header lines, because a continuation line of the type list has a blank in the
    // system column and belongs to the system named before it.
    char current = ' ';
    for (; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        const std::string label = l.size() > 60 ? l.substr(60) : "";
        if (label.rfind("END OF HEADER", 0) == 0) {
            ++i;
            break;
        }
        if (label.rfind("SYS / # / OBS TYPES", 0) == 0) {
            if (l[0] != ' ')
                current = l[0];
            // Types sit in four-column steps from column 7 (7, 11, 15 and so on) and stop before
            // the label at column 60. Their order gives the column of each value in the records
            // below.
            for (size_t c = 7; c + 3 <= 60 && c + 3 <= l.size(); c += 4) {
                const std::string t = l.substr(c, 3);
                if (t != "   ")
                    types[current].push_back(t);
            }
        }
    }
    std::vector<ObsEpoch> out;
    while (i < lines.size()) {
        const std::string& l = lines[i];
        if (l.empty() || l[0] != '>') {
            ++i;
            continue;
        }
        std::istringstream head(l.substr(1));
        int y, mo, d, h, mi, flag, n;
        double s;
        head >> y >> mo >> d >> h >> mi >> s >> flag >> n;
        ObsEpoch e;
        e.sow = vtest::ToGpsTime(y, mo, d, h, mi, s).sow;
        for (int k = 1; k <= n && i + k < lines.size(); ++k) {
            // The satellite records follow their epoch line directly, one line each; the size test
            // stops at a file cut short.
            const std::string& r = lines[i + k];
            const char sys = r[0];
            if (sys != 'G' && sys != 'E' && sys != 'C')
                continue;
            const int sat = vtest::SatIndexOf(sys, std::atoi(r.substr(1, 2).c_str()));
            const auto& names = types[sys];
            const auto& codes = sys == 'G' ? kGpsCodes : (sys == 'E' ? kGalCodes : kBdsCodes);
            SatObs o;
            for (size_t t = 0; t < names.size(); ++t) {
                // After the three-character satellite name each observation takes 16 columns: 14
                // for the value, one for the loss-of-lock digit and one for signal strength. The
                // third type, for instance, starts at column 35.
                const size_t at = 3 + 16 * t;
                for (int f = 0; f < 2; ++f) {
                    for (int q = 0; q < 3; ++q) {
                        if (names[t] != codes[f][q])
                            continue;
                        const double v = vtest::Field(r, at, 14);
                        if (q == 0)
                            o.code[f] = v;
                        else if (q == 1)
                            o.carrier[f] = v;
                        else
                            o.snr[f] = v;
                        // Bit 0 of the loss-of-lock digit reports a lost lock. A blank needs no
                        // special case: ' ' - '0' is -16, whose lowest bit is 0.
                        if (q == 1 && r.size() > at + 14 && ((r[at + 14] - '0') & 1) != 0)
                            o.slip = true;
                    }
                }
            }
            if (sat > 0)
                e.sats[sat] = o;
        }
        out.push_back(e);
        // Steps over the epoch line and all n records, including those of systems that were
        // skipped above.
        i += static_cast<size_t>(n) + 1;
    }
    return out;
}

struct Oracle {
    double base[3] = {};
    double rover[3] = {};
};

// rnx2rtkp's reference position and its final static rover position.
Oracle ReadOracle(const std::filesystem::path& path)
{
    Oracle o;
    // Every solution line overwrites the rover position, so the last one in the file remains,
    // which is the final static solution.
    for (const std::string& l : vtest::ReadLines(path)) {
        if (l.rfind("% ref pos", 0) == 0) {
            std::istringstream in(l.substr(l.find(':') + 1));
            in >> o.base[0] >> o.base[1] >> o.base[2];
        } else if (!l.empty() && l[0] != '%') {
            // The first 24 characters hold date and time; the three coordinates follow.
            std::istringstream in(l.substr(24));
            in >> o.rover[0] >> o.rover[1] >> o.rover[2];
        }
    }
    return o;
}

double Length(const double v[3])
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Azimuth (degrees) of an earth-centred vector at latitude and longitude
// (degrees): the heading of the pair.
double Azimuth(const double v[3], double latDeg, double lonDeg)
{
    // Projects the vector on the local east and north axes and takes the angle clockwise from
    // north, so due east gives 90. The result lies within -180 to 180, so a difference of two
    // azimuths has to be wrapped by the caller.
    const double b = latDeg * M_PI / 180.0, l = lonDeg * M_PI / 180.0;
    const double east = -std::sin(l) * v[0] + std::cos(l) * v[1];
    const double north = -std::sin(b) * std::cos(l) * v[0] - std::sin(b) * std::sin(l) * v[1] + std::cos(b) * v[2];
    return std::atan2(east, north) * 180.0 / M_PI;
}

// Runs the pair epoch by epoch through AddOneStepEntryB. The static solution's rover position
// never enters the engine; it serves only for the comparison, while the length constraint comes
// from the separately published position.
TEST(HeadingRealPair, AgreesWithTheStaticSolutionOfThePair)
{
    const auto dir = vtest::TestDataFile("static/matrtklib_1m_2024");
    VTEST_REQUIRE_DATA(dir / "rover.obs");
    const std::vector<ObsEpoch> base = ReadObs(dir / "base.obs");
    const std::vector<ObsEpoch> rover = ReadObs(dir / "rover.obs");
    const Oracle oracle = ReadOracle(dir / "reference/rnx2rtkp_static_ecef.pos");
    ASSERT_EQ(base.size(), rover.size());
    ASSERT_GT(base.size(), 200u);

    // The separation as a tape would give it: the published rover position
    // against the base, to the centimetre.
    double lat, lon, h;
    {
        const std::vector<std::string> l = vtest::ReadLines(dir / "rover_position.txt");
        std::istringstream in(l.at(0));
        in >> lat >> lon >> h;
    }
    double published[3];
    GeographicLib::Geocentric::WGS84().Forward(lat, lon, h, published[0], published[1], published[2]);
    const double tape[3] = {published[0] - oracle.base[0], published[1] - oracle.base[1],
                            published[2] - oracle.base[2]};
    // Rounds to whole centimetres first and then converts to millimetres: 1.0437 m becomes 104 cm
    // and then 1040 mm.
    const int lengthMm = static_cast<int>(std::lround(Length(tape) * 100.0)) * 10;

    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
    const ktest::NavData nav = ktest::ReadNav(dir / "base.nav", 18);
    const double mid = base[base.size() / 2].sow;
    std::map<int, kinra::BroadcastEphemeris> nearest;
    // Keeps one healthy ephemeris per satellite seen in the middle epoch: the one whose reference
    // time is nearest to that epoch, and at most two hours away.
    for (const kinra::BroadcastEphemeris& e : nav.broadcast) {
        const bool wanted = base[base.size() / 2].sats.count(e.satIndex) != 0;
        if (!wanted || e.health != 0 || std::fabs(e.toe - mid) > 7200.0)
            continue;
        auto it = nearest.find(e.satIndex);
        if (it == nearest.end() || std::fabs(e.toe - mid) < std::fabs(it->second.toe - mid))
            nearest[e.satIndex] = e;
    }
    for (auto& [sat, e] : nearest) {
        ctx.AddEphemeris(reinterpret_cast<const uint8_t*>(&e));
        // The frequencies are passed as whole hertz; the largest, 1575420000, still fits a signed
        // 32-bit integer.
        ctx.SetBaselineFreqB(sat, static_cast<int32_t>(FirstFrequency(sat)), static_cast<int32_t>(SecondFrequency(sat)),
                             0);
    }
    ctx.SendCommand(45, 1);
    ctx.SendCommand(18, lengthMm);
    ctx.SendCommand(19, 2);
    kinra::EphemerisStore& store = ctx.GetEphemerisStore();

    // Local up at the base for the elevations.
    double blat, blon, bh;
    GeographicLib::Geocentric::WGS84().Reverse(oracle.base[0], oracle.base[1], oracle.base[2], blat, blon, bh);
    // Unit vector along the ellipsoid normal; its dot product with a line of sight, divided by the
    // range, is the sine of the elevation.
    const double up[3] = {std::cos(blat * M_PI / 180.0) * std::cos(blon * M_PI / 180.0),
                          std::cos(blat * M_PI / 180.0) * std::sin(blon * M_PI / 180.0), std::sin(blat * M_PI / 180.0)};
    const double truth[3] = {oracle.rover[0] - oracle.base[0], oracle.rover[1] - oracle.base[1],
                             oracle.rover[2] - oracle.base[2]};
    // The step filter's position: re-anchored on every fixed result and,
    // the pair being static, carried unchanged; the rover file's
    // approximate position stands in for it until the first fix.
    const double approx[3] = {-3817680.9841, 3562840.0688, 3650158.4543};

    std::string log(1 << 20, '\0');
    // A counter per satellite that lives across epochs. Each slip changes its value, and that
    // change is what the step record shows of the slip.
    std::map<int, uint8_t> lock;
    std::map<int, std::pair<double, double>> lastCarrier;
    int fixedInRow = 0;
    double last[3] = {};
    int fixed = 0, epochs = 0;
    double worstAz = 0.0, worstLength = 0.0;
    namespace f = kinra::step;
    for (size_t k = 0; k < base.size(); ++k) {
        // The two files are paired by position, so one missing epoch in either would difference
        // observations of different times.
        ASSERT_NEAR(base[k].sow, rover[k].sow, 1e-6);
        tag_StepModel step;
        std::memset(&step, 0, sizeof step);
        const double t = base[k].sow;
        step.epochTimeS = t;
        step.stepCountA = step.stepCountB = 10;
        for (int i = 0; i < 3; ++i) {
            step.basePosM[i] = oracle.base[i];
            // After a fix the previous result is the starting position and the covariance tightens
            // from 0.25 to 1e-4; any epoch without a fix falls back to the approximate position
            // and the loose value.
            step.roverApproxPosM[i] = fixedInRow >= 1 ? last[i] : approx[i];
            step.stepCovariance[i] = fixedInRow >= 1 ? 1e-4f : 0.25f;
        }
        // The two receivers' clocks differ by about half a millisecond and
        // drift: the rover's signals left the satellites that much earlier.
        // Both sides are brought to the base's time with each satellite's
        // range rate, as the step filter does before differencing.
        std::vector<double> clockTerms;
        for (const auto& [sat, b] : base[k].sats) {
            const auto it = rover[k].sats.find(sat);
            if (it != rover[k].sats.end() && b.code[0] != 0.0 && it->second.code[0] != 0.0)
                clockTerms.push_back(it->second.code[0] - b.code[0]);
        }
        // The median below indexes into this list, so it must not be empty.
        ASSERT_FALSE(clockTerms.empty());
        // The median of the code differences is the clock offset, with the metre of baseline being
        // negligible here, and a single bad code cannot pull it. Half a millisecond shows up as
        // about 149896 m.
        std::nth_element(clockTerms.begin(), clockTerms.begin() + clockTerms.size() / 2, clockTerms.end());
        const double receiverOffsetS = clockTerms[clockTerms.size() / 2] / kC;
        int n = 0;
        for (const auto& [sat, b] : base[k].sats) {
            const auto it = rover[k].sats.find(sat);
            const kinra::EphemerisSlot* slot = store.FindSlot(sat);
            // A satellite needs a rover observation and a stored ephemeris, and the step takes at
            // most 40 of them.
            if (it == rover[k].sats.end() || slot == nullptr || n >= 40)
                continue;
            const SatObs& r = it->second;
            if (b.code[0] == 0.0 || r.code[0] == 0.0 || b.carrier[0] == 0.0 || r.carrier[0] == 0.0)
                continue;
            // 0.075 s is about the travel time of the signal, so this is roughly where the
            // satellite stood when it transmitted.
            const kinra::Vec3 p = slot->InterpolatePosition(t - 0.075);
            const double line[3] = {p.x - oracle.base[0], p.y - oracle.base[1], p.z - oracle.base[2]};
            const double range = Length(line);
            const double elevation = std::asin((line[0] * up[0] + line[1] * up[1] + line[2] * up[2]) / range) * 180 / M_PI;
            if (elevation < 10.0)
                continue;
            // Two positions one second apart, centred on the transmission time, so the difference
            // of their ranges is the range rate in metres per second. At 800 m/s and an offset of
            // 0.5 ms the alignment comes to 0.4 m.
            const kinra::Vec3 p0 = slot->InterpolatePosition(t - 0.575);
            const kinra::Vec3 p1 = slot->InterpolatePosition(t + 0.425);
            const double l0[3] = {p0.x - oracle.base[0], p0.y - oracle.base[1], p0.z - oracle.base[2]};
            const double l1[3] = {p1.x - oracle.base[0], p1.y - oracle.base[1], p1.z - oracle.base[2]};
            const double alignM = (Length(l1) - Length(l0)) * receiverOffsetS;
            if (b.slip || r.slip)
                ++lock[sat];
            step.satIndex[n] = static_cast<uint8_t>(sat);
            step.elevationDeg[n] = static_cast<uint8_t>(elevation);
            f::Put<uint8_t>(step, f::kValid + n, 1);
            f::Put<uint8_t>(step, f::kSignalByteA + n, 10);
            f::Put<uint8_t>(step, f::kSignalByteB + n, 1);
            // The minus sign turns the line round, so the unit vector points from the satellite
            // towards the base.
            f::PutDouble(step, f::kLosX, n, -line[0] / range);
            f::PutDouble(step, f::kLosY, n, -line[1] / range);
            f::PutDouble(step, f::kLosZ, n, -line[2] / range);
            for (int q = 0; q < 2; ++q) {
                // The first signal is certain to be there after the checks above; a satellite
                // without the second one still enters the step, with that status left at zero.
                const bool has = b.code[q] != 0.0 && r.code[q] != 0.0 && b.carrier[q] != 0.0 && r.carrier[q] != 0.0;
                if (!has)
                    continue;
                f::Put<uint8_t>(step, f::kStatus1 + f::kByteFreqStride * q + n, 1);
                // The weaker receiver decides the quality of the difference.
                f::Put<uint8_t>(step, f::kSnr1 + f::kByteFreqStride * q + n,
                                static_cast<uint8_t>(std::min(b.snr[q], r.snr[q])));
                f::Put<uint8_t>(step, f::kLock1 + f::kByteFreqStride * q + n, lock[sat]);
                const double freq = q == 0 ? FirstFrequency(sat) : SecondFrequency(sat);
                // The clock difference itself is common to all satellites;
                // it is taken out as a two-antenna receiver's single clock
                // would leave it.
                const double commonM = receiverOffsetS * kC;
                f::PutDouble(step, f::kCode1 + f::kFreqStride * q, n, r.code[q] - b.code[q] + alignM - commonM);
                // The same correction as for the code, turned from metres into cycles of this
                // carrier. For 0.5 ms on 1575.42 MHz the common part is 787710 cycles.
                f::PutDouble(step, f::kCarrier1 + f::kFreqStride * q, n,
                             r.carrier[q] - b.carrier[q] + (alignM - commonM) * freq / kC);
            }
            ++n;
        }
        step.satCount = n;
        tag_RtkResult result{};
        ctx.AddOneStepEntryB(&step, &result, log.data(), static_cast<int>(log.size()));
        if (result.solutionType != 4) {
            // Drops the anchor as well, so the next epoch starts from the approximate position
            // again.
            fixedInRow = 0;
            continue;
        }
        ++fixedInRow;
        for (int i = 0; i < 3; ++i)
            last[i] = result.positionM[i];
        // The first ten epochs may already fix and re-anchor the position, but they are not
        // judged.
        if (k < 10)
            continue;
        ++epochs;
        ++fixed;
        const double v[3] = {result.positionM[0] - oracle.base[0], result.positionM[1] - oracle.base[1],
                             result.positionM[2] - oracle.base[2]};
        double angleDeg = Azimuth(v, blat, blon) - Azimuth(truth, blat, blon);
        // Azimuths on either side of 180 degrees differ by nearly a full turn: 359.9 becomes -0.1,
        // and its size 0.1 is what is compared.
        if (angleDeg > 180.0)
            angleDeg -= 360.0;
        if (angleDeg < -180.0)
            angleDeg += 360.0;
        angleDeg = std::fabs(angleDeg);
        worstAz = std::max(worstAz, angleDeg);
        worstLength = std::max(worstLength, std::fabs(Length(v) - Length(truth)));
        EXPECT_LT(angleDeg, 0.2) << "t " << t;
        EXPECT_LT(std::fabs(Length(v) - Length(truth)), 0.005) << "t " << t;
    }
    // Measured against all epochs although the first ten are never counted: of 300 epochs, more
    // than 270 of the 290 judged must be fixed.
    EXPECT_GT(fixed, static_cast<int>(base.size()) * 9 / 10) << log.substr(0, 9000).c_str();
    RecordProperty("fixed_epochs", std::to_string(fixed) + "/" + std::to_string(base.size()));
    RecordProperty("worst_direction_deg", std::to_string(worstAz));
    RecordProperty("worst_length_m", std::to_string(worstLength));
}

}  // namespace
