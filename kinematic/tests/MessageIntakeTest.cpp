// The message intake: frame and CRC checks, routing by message id, the
// intake log lines, and the base, correction, mark and carrier-plan
// messages. Frames come from a NovAtel OEMV log and from a test-side
// encoder.
#include "IntakeFrames.h"
#include "RtkContext.h"
#include "RtkHandle.h"

#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using intake_test::Body;
using intake_test::Frame;
using intake_test::FrameOptions;

struct ContextDeleter {
    void operator()(void* h) const { kinra::RtkRelease(h); }
};

class Intake : public ::testing::Test {
protected:
    std::unique_ptr<void, ContextDeleter> solver{kinra::RtkCreate()};
    char log[80960] = {};

    kinra::CRtkContext& Ctx() { return *kinra::CRtkContext::FromHandle(solver.get()); }

    // Offers a frame with a cleared log, as the main program does.
    int Offer(const std::vector<uint8_t>& frame, int logSize = sizeof(log))
    {
        std::memset(log, 0, sizeof log);
        return Offer(frame, static_cast<int>(frame.size()), logSize);
    }
    int Offer(const std::vector<uint8_t>& frame, int length, int logSize)
    {
        return kinra::RtkAddMessage(solver.get(), Ctx().StepHandle(), frame.data(), length, log, logSize);
    }
    std::string Log() const { return std::string(log); }
    std::vector<int> Carriers(int index)
    {
        int out[3] = {};
        kinra::RtkGetBaselineFreq(solver.get(), index, out);
        return {out[0], out[1], out[2]};
    }
};

// --- Frame checks ----------------------------------------------------------

TEST_F(Intake, UnknownIdIsAcceptedAndIgnored)
{
    const std::vector<uint8_t> f = Frame(1234, Body().Zeros(40).bytes);
    EXPECT_EQ(Offer(f), 1234);
    EXPECT_EQ(Log(), "");
}

TEST_F(Intake, FrameChecksRefuseBadFrames)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> frame;
        int length;   // -1: the frame's own size
        int expected;
    };
    std::vector<uint8_t> badSync = Frame(1234, Body().Zeros(8).bytes);
    badSync[2] = 0x11;
    std::vector<uint8_t> header3 = Frame(1234, Body().Zeros(8).bytes);
    header3[3] = 3;
    const std::vector<uint8_t> largest = Frame(1234, std::vector<uint8_t>(5968, 1));
    const std::vector<uint8_t> tooLarge = Frame(1234, std::vector<uint8_t>(5969, 1));
    const std::vector<uint8_t> ok = Frame(1575, Body().U8(0).bytes);
    const std::vector<Case> cases = {
        {"largest body", largest, -1, 1234},
        {"one byte more", tooLarge, -1, 0},
        {"wrong sync", badSync, -1, 0},
        {"header length 3", header3, -1, 0},
        {"caller's buffer one byte short", ok, static_cast<int>(ok.size()) - 1, 0},
        {"caller's buffer too short for a header", ok, 20, 0},
        {"the whole frame", ok, -1, 1575},
    };
    for (const Case& c : cases) {
        std::memset(log, 0, sizeof log);
        const int length = c.length < 0 ? static_cast<int>(c.frame.size()) : c.length;
        EXPECT_EQ(Offer(c.frame, length, sizeof log), c.expected) << c.what;
    }
}

// Ids whose body is read at frame offset 28 need that header; a body
// shorter than its decoder reads or its count announces is refused without
// a line.
TEST_F(Intake, HeaderAndBodyLengthsAreChecked)
{
    FrameOptions longHeader;
    longHeader.headerLength = 32;
    struct Case {
        const char* what;
        std::vector<uint8_t> frame;
        int expected;
    };
    const std::vector<Case> cases = {
        {"41 short", Frame(41, Body().I32(5).Zeros(97).bytes), 0},
        {"41 after a 32-byte header", Frame(41, Body().I32(5).Zeros(98).bytes, longHeader), 0},
        {"71 short", Frame(71, Body().Zeros(199).bytes), 0},
        {"723 short", Frame(723, Body().U16(40).Zeros(141).bytes), 0},
        {"1572 short", Frame(1572, Body().Zeros(15).bytes), 0},
        {"1573 count beyond the body", Frame(1573, Body().U8(2).Zeros(19).U8(5).I16(10).bytes), 0},
        {"1574 after a 32-byte header", Frame(1574, Body().U8(0).Zeros(3).bytes, longHeader), 0},
        {"1574 count beyond the body", Frame(1574, Body().U8(3).Zeros(3).U8(1).U8(1).bytes), 0},
        {"1575 count beyond the body", Frame(1575, Body().U8(1).Zeros(13).bytes), 0},
        {"840 count beyond the body", Frame(840, Body().U8(0).U8(1).U8(0).Zeros(117).bytes), 0},
        {"961 long entry cut", Frame(961, Body().U8(1).U8(0).U8(5).U8(0x80).Zeros(14).bytes), 0},
        {"1570 short", Frame(1570, std::vector<uint8_t>(4095, 0)), 0},
        {"1570 whole", Frame(1570, std::vector<uint8_t>(4096, 0)), 1570},
        {"961 two short entries", Frame(961, Body().U8(2).U8(0).Zeros(16).bytes), 961},
        {"1575 after a 32-byte header", Frame(1575, Body().U8(0).bytes, longHeader), 1575},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Offer(c.frame), c.expected) << c.what;
        EXPECT_EQ(Log(), c.expected == 1575 ? "Msg#1575\n" : "") << c.what;
    }
}

// A whole 1570 frame lands in the bridge's base slot; the handle entry
// takes the same body.
TEST_F(Intake, BridgeBaseBlockReachesTheBridge)
{
    std::vector<uint8_t> body(4096, 0);
    const int32_t timeMs = 345678900;
    std::memcpy(&body[4], &timeMs, sizeof timeMs);
    body[56] = 12;    // one GPS satellite in the first entry
    body[56 + 92] = 150;
    ASSERT_EQ(Offer(Frame(1570, body)), 1570);
    EXPECT_EQ(Ctx().Bridge().SlotB().count, 2);
    EXPECT_DOUBLE_EQ(Ctx().Bridge().SlotB().time, 345678.9);

    auto other = std::unique_ptr<void, ContextDeleter>(kinra::RtkCreate());
    kinra::RtkAddBridgeBlock(other.get(), body.data(), static_cast<int>(body.size()));
    EXPECT_EQ(kinra::CRtkContext::FromHandle(other.get())->Bridge().SlotB().count, 2);
}

// --- Base, correction, mark and carrier-plan messages ----------------------

std::vector<uint8_t> PlanFrame(std::initializer_list<std::vector<uint32_t>> entries)
{
    Body b;
    b.U8(static_cast<uint32_t>(entries.size()));
    for (const std::vector<uint32_t>& e : entries)
        b.U8(e[0]).U8(e[1]).U32(e[2]).U32(e[3]).U32(e[4]);
    return Frame(1575, b.bytes);
}

TEST_F(Intake, CarrierPlanSetsTheListedRangeOnly)
{
    const std::vector<int> gps = Carriers(5);
    const std::vector<int> bds3 = Carriers(159);
    EXPECT_EQ(Offer(PlanFrame({{141, 158, 1561098000, 1207140000, 1268520000}})), 1575);
    EXPECT_EQ(Log(), "Msg#1575\n");
    for (int index : {141, 150, 158})
        EXPECT_EQ(Carriers(index), (std::vector<int>{1561098000, 1207140000, 1268520000})) << index;
    EXPECT_EQ(Carriers(5), gps);
    EXPECT_EQ(Carriers(159), bds3);
    int32_t stepA[3];
    Ctx().StepFilterA().Step().GetCarriers(150, stepA);
    EXPECT_EQ(stepA[1], 1207140000);

    // An out-of-band carrier voids its entry; a reversed range sets nothing;
    // the range is limited to the index scheme.
    const std::vector<int> before36 = Carriers(36);
    Offer(PlanFrame({{1, 32, 1575420000, 999999999, 1176450000},
                     {40, 35, 1575420000, 1227600000, 1176450000},
                     {200, 255, 1500000000, 1500000001, 1500000002}}));
    EXPECT_EQ(Carriers(5), gps);
    EXPECT_EQ(Carriers(36), before36);
    EXPECT_EQ(Carriers(203), (std::vector<int>{1500000000, 1500000001, 1500000002}));
}

TEST_F(Intake, SatCorrectionsSetPositionAndCorrections)
{
    const std::vector<uint8_t> f = Frame(1573, Body()
                                                   .U8(3)
                                                   .Zeros(3)
                                                   .U32(100)
                                                   .I32(1999)
                                                   .I32(-4200999)
                                                   .I32(3000000)
                                                   .U8(7).I16(-150)
                                                   .U8(9).I16(250)  // outside -199..199: dropped
                                                   .U8(12).I16(199)
                                                   .bytes);
    EXPECT_EQ(Offer(f), 1573);
    EXPECT_EQ(Log(), "Msg#1573\n");
    EXPECT_EQ(Ctx().ApproxPosition(0), 1);
    EXPECT_EQ(Ctx().ApproxPosition(1), -4200);
    EXPECT_EQ(Ctx().ApproxPosition(2), 3000);
    EXPECT_EQ(kinra::RtkGetSatCorrectionMm(solver.get(), 101, 7), -150);
    EXPECT_EQ(kinra::RtkGetSatCorrectionMm(solver.get(), 101, 12), 199);
    EXPECT_EQ(kinra::RtkGetSatCorrectionMm(solver.get(), 101, 9), 0);
}

TEST_F(Intake, SatMarksGoToTheSatellitesSlots)
{
    Ctx().GetEphemerisStore().MapSat(7, 3);
    Ctx().GetEphemerisStore().MapSat(150, 11);
    Body b;
    b.U8(70).Zeros(3);
    for (int i = 0; i < 70; ++i)
        b.U8(i == 0 ? 7 : (i == 1 ? 20 : (i == 64 ? 150 : 200))).U8(i + 1);
    EXPECT_EQ(Offer(Frame(1574, b.bytes)), 1574);
    EXPECT_EQ(Log(), "Msg#1574\n");
    const kinra::CSatModel* model = Ctx().EngineA().GetSatModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetMark(3), 1);
    EXPECT_EQ(model->GetMark(11), 0);  // the 65th pair is not applied
}

TEST_F(Intake, BaseCoordinatesLineReportsTheKnownBase)
{
    kinra::RtkSendCommand(solver.get(), 64, -2148744);
    kinra::RtkSendCommand(solver.get(), 65, 4426641);
    kinra::RtkSendCommand(solver.get(), 66, 4044655);
    const int approx = Ctx().ApproxPosition(0);
    EXPECT_EQ(Offer(Frame(1572, Body().U32(1).U32(2).U32(3).U32(4).bytes)), 1572);
    EXPECT_EQ(Log(), "Msg#1572,   -2148744,    4426641,    4044655\n");
    EXPECT_EQ(Ctx().ApproxPosition(0), approx);
}

TEST_F(Intake, LogLinesFollowTheMaskAndTheBufferSize)
{
    const std::vector<uint8_t> f = PlanFrame({});
    EXPECT_EQ(Offer(f, 5), 1575);
    EXPECT_EQ(Log(), "Msg#");  // cut to the caller's size
    EXPECT_EQ(log[5], '\0');

    kinra::RtkSendCommand(solver.get(), 38, 32);
    EXPECT_EQ(Offer(f), 1575);
    EXPECT_EQ(Log(), "");

    kinra::RtkSendCommand(solver.get(), 38, 8);
    EXPECT_EQ(kinra::RtkAddMessage(solver.get(), nullptr, PlanFrame({{141, 141, 1500000000, 1500000000, 1500000000}}).data(),
                                   static_cast<int>(f.size()) + 14, nullptr, 80960),
              1575);
    EXPECT_EQ(Carriers(141)[0], 1500000000);  // processed without a log
}

// --- Broadcast ephemerides (71) -------------------------------------------

std::vector<uint8_t> Eph71(int sat, int iodc, int iode, int health, size_t bodyBytes = 240)
{
    kinra::BroadcastEphemeris e{};
    e.satIndex = static_cast<uint8_t>(sat);
    e.iodc = static_cast<int16_t>(iodc);
    e.iode = iode;
    e.health = static_cast<uint8_t>(health);
    e.orbitKind = 3;
    e.sqrtA = 5282.6;
    e.deltaNRate = 1e-12;
    std::vector<uint8_t> body(bodyBytes);
    std::memcpy(body.data(), &e, bodyBytes);
    return Frame(71, body);
}

TEST_F(Intake, BroadcastEphemerisChecks)
{
    struct Case {
        int sat, iodc, iode, health;
        const char* line;
    };
    const Case cases[] = {
        {150, 1, 4, 0, ""},          // BDS accuracy not enough
        {150, 4, 1, 0, ""},
        {150, 3, 3, 0, "Eph#071: 150\r\n"},
        {12, 200, 80, 0, "Eph#071:  12\r\n"},  // the check is for BDS only
        {12, 1, 1, 1, ""},           // unhealthy
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Offer(Eph71(c.sat, c.iodc, c.iode, c.health)), 71);
        EXPECT_EQ(Log(), c.line) << c.sat << " " << c.iodc << " " << c.iode << " " << c.health;
    }
    EXPECT_EQ(Ctx().Settings().GetSatByte(150), 3);
}

// The main program's driver sends 200-byte bodies: they are taken, and the
// rate terms they do not carry are zero, not the previous satellite's.
TEST_F(Intake, BroadcastEphemerisOfTheDriversLength)
{
    EXPECT_EQ(Offer(Eph71(12, 1, 1, 0, 240)), 71);
    EXPECT_EQ(Ctx().WorkingEphemeris().deltaNRate, 1e-12);
    EXPECT_EQ(Offer(Eph71(13, 1, 1, 0, 200)), 71);
    EXPECT_EQ(Log(), "Eph#071:  13\r\n");
    EXPECT_EQ(Ctx().WorkingEphemeris().satIndex, 13);
    EXPECT_EQ(Ctx().WorkingEphemeris().deltaNRate, 0.0);
    EXPECT_EQ(Offer(Eph71(14, 1, 1, 0, 199)), 0);  // too short: refused, no line
    EXPECT_EQ(Log(), "");
}

// A message 41 body: satellite number and three subframes whose first word
// after the handover word carries the 10-bit week.
std::vector<uint8_t> RawEphemerisBody(int32_t sat, int week10)
{
    Body b;
    b.I32(sat).U32(0).U32(0);
    std::vector<uint8_t> subframes(90, 0);
    subframes[6] = static_cast<uint8_t>(week10 >> 2);
    subframes[7] = static_cast<uint8_t>((week10 & 3) << 6);
    // sqrtA = 5153.6 m^0.5 in subframe 2, words 8-9 (scale 2^-19).
    const uint32_t sqrtA = static_cast<uint32_t>(5153.6 * 524288.0);
    const size_t at = 30 + 6 + 17;  // q[41..44] of the kept words
    for (int k = 0; k < 4; ++k)
        subframes[at + k] = static_cast<uint8_t>(sqrtA >> (24 - 8 * k));
    b.bytes.insert(b.bytes.end(), subframes.begin(), subframes.end());
    return b.bytes;
}

// The 10-bit week is resolved against the frame's own week, so logs from
// any 1024-week era decode right; a frame without a week falls back to the
// second era.
TEST_F(Intake, RawEphemerisWeekFollowsTheFrame)
{
    struct Case {
        uint16_t frameWeek;
        int week10;
        int expected;
    };
    const Case cases[] = {{1562, 538, 1562}, {2100, 52, 2100}, {2047, 1023, 2047}, {2048, 1023, 2047},
                          {2049, 0, 2048}, {0, 538, 1562}};
    for (const Case& c : cases) {
        FrameOptions o;
        o.week = c.frameWeek;
        ASSERT_EQ(Offer(Frame(41, RawEphemerisBody(7, c.week10), o)), 41);
        EXPECT_EQ(Ctx().WorkingEphemeris().week, c.expected) << c.frameWeek << "/" << c.week10;
        EXPECT_EQ(Log(), "Eph#041:   7\r\n");
    }
    EXPECT_NEAR(Ctx().WorkingEphemeris().sqrtA, 5153.6, 1e-5);
    EXPECT_EQ(Ctx().WorkingEphemeris().valid, 1);
    // A satellite number outside 1..204 leaves the record as it was; the
    // line names the record's satellite once more.
    ASSERT_EQ(Offer(Frame(41, RawEphemerisBody(0, 100))), 41);
    EXPECT_EQ(Ctx().WorkingEphemeris().week, 1562);
    EXPECT_EQ(Log(), "Eph#041:   7\r\n");
}

// --- Real ephemeris frames --------------------------------------------------

struct FileFrame {
    uint16_t id;
    std::vector<uint8_t> bytes;
};

// Frames of the given ids found in a NovAtel binary log (test-side parse).
std::vector<FileFrame> ReadFrames(const std::filesystem::path& path, std::initializer_list<uint16_t> ids)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<FileFrame> frames;
    for (size_t i = 0; i + 28 <= data.size(); ++i) {
        if (data[i] != 0xAA || data[i + 1] != 0x44 || data[i + 2] != 0x12)
            continue;
        const size_t header = data[i + 3];
        const uint16_t id = static_cast<uint16_t>(data[i + 4] | (data[i + 5] << 8));
        const size_t body = static_cast<size_t>(data[i + 8] | (data[i + 9] << 8));
        const size_t total = header + body + 4;
        if (i + total > data.size() || intake_test::BitwiseCrc(&data[i], total) != 0)
            continue;
        for (uint16_t want : ids) {
            if (id == want)
                frames.push_back({id, std::vector<uint8_t>(data.begin() + i, data.begin() + i + total)});
        }
        i += total - 1;
    }
    return frames;
}

double NavNumber(const std::string& line, size_t col)
{
    std::string field = line.substr(col, 19);
    for (char& c : field)
        c = (c == 'D') ? 'E' : c;
    return std::stod(field);
}

// GPS ephemerides of a RINEX 2 navigation file by PRN (the last record).
std::map<int, std::vector<double>> ReadNav(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line) && line.find("END OF HEADER") == std::string::npos) {
    }
    std::map<int, std::vector<double>> out;
    while (std::getline(in, line)) {
        const int prn = std::stoi(line.substr(0, 2));
        std::vector<double> v;
        for (size_t col : {22, 41, 60})
            v.push_back(NavNumber(line, col));
        for (int k = 0; k < 7 && std::getline(in, line); ++k) {
            for (size_t col : {3, 22, 41, 60}) {
                if (line.size() >= col + 19)
                    v.push_back(NavNumber(line, col));
            }
        }
        out[prn] = v;
    }
    return out;
}

struct GloReference {
    int slot;
    double minusTauN, x, y, z;
    int channel;
};

// GLONASS records of a RINEX 2 GLONASS navigation file.
std::vector<GloReference> ReadGloNav(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line) && line.find("END OF HEADER") == std::string::npos) {
    }
    std::vector<GloReference> out;
    while (std::getline(in, line)) {
        GloReference g{};
        g.slot = std::stoi(line.substr(0, 2));
        g.minusTauN = NavNumber(line, 22);
        std::string l2, l3, l4;
        if (!std::getline(in, l2) || !std::getline(in, l3) || !std::getline(in, l4))
            break;
        g.x = NavNumber(l2, 3);
        g.y = NavNumber(l3, 3);
        g.channel = static_cast<int>(NavNumber(l3, 60));
        g.z = NavNumber(l4, 3);
        out.push_back(g);
    }
    return out;
}

TEST_F(Intake, OemvEphemerisFramesPassAndMatchTheReference)
{
    const auto raw = vtest::TestDataFile("novatel/oemv_200911218.gps");
    const auto nav = vtest::TestDataFile("novatel/reference/oemv_200911218_v211.nav");
    VTEST_REQUIRE_DATA(raw);
    VTEST_REQUIRE_DATA(nav);
    const std::vector<FileFrame> frames = ReadFrames(raw, {41, 723});
    const std::map<int, std::vector<double>> reference = ReadNav(nav);
    const auto gnav = vtest::TestDataFile("novatel/reference/oemv_200911218_v211.gnav");
    VTEST_REQUIRE_DATA(gnav);
    const std::vector<GloReference> gloReference = ReadGloNav(gnav);
    int gloMatched = 0;
    int gps = 0, glo = 0;
    for (const FileFrame& f : frames) {
        ASSERT_EQ(Offer(f.bytes), f.id);
        const uint8_t* body = f.bytes.data() + f.bytes[3];
        char line[32];
        if (f.id == 41) {
            const int prn = body[0];
            std::snprintf(line, sizeof line, "Eph#041: %3d\r\n", prn);
            EXPECT_EQ(Log(), line);
            const kinra::BroadcastEphemeris& e = Ctx().WorkingEphemeris();
            auto it = reference.find(prn);
            ASSERT_NE(it, reference.end()) << prn;
            const std::vector<double>& r = it->second;
            // RINEX 2 order: af0 af1 af2 / IODE Crs dn M0 / Cuc e Cus sqrtA /
            // toe Cic OMEGA0 Cis / i0 Crc omega OMEGAdot / IDOT L2 week L2P /
            // accuracy health TGD IODC.
            if (r[11] == e.toe) {
                // RINEX 2 prints 12 significant digits.
                const auto near = [](double got, double want) {
                    return std::fabs(got - want) <= 1e-11 * std::fabs(want) + 1e-300;
                };
                const double fields[][2] = {{e.af0, r[0]},  {e.af1, r[1]},   {e.crs, r[4]},          {e.deltaN, r[5]},
                                            {e.m0, r[6]},   {e.cuc, r[7]},   {e.eccentricity, r[8]}, {e.cus, r[9]},
                                            {e.sqrtA, r[10]}, {e.cic, r[12]}, {e.omega0, r[13]},     {e.cis, r[14]},
                                            {e.i0, r[15]},  {e.crc, r[16]},  {e.omega, r[17]},       {e.omegaDot, r[18]},
                                            {e.iDot, r[19]}, {e.tgd, r[25]}};
                for (size_t k = 0; k < std::size(fields); ++k)
                    EXPECT_TRUE(near(fields[k][0], fields[k][1])) << "prn " << prn << " field " << k;
                EXPECT_EQ(e.iode, static_cast<int>(r[3]));
                EXPECT_EQ(e.week, static_cast<int>(r[21]));
                EXPECT_EQ(e.health, static_cast<int>(r[24]));
                EXPECT_EQ(e.iodc, static_cast<int>(r[26]));
                // The reference writes the URA index as its nominal value.
                const double nominal[] = {2.0, 2.8, 4.0, 5.7, 8.0, 11.3, 16.0, 32.0};
                const int metres[] = {2, 3, 4, 6, 8, 12, 20, 36};
                for (size_t k = 0; k < std::size(nominal); ++k) {
                    if (r[23] == nominal[k]) {
                        EXPECT_EQ(e.ura, metres[k]) << prn;
                    }
                }
                EXPECT_EQ(e.valid, 1);
                ++gps;
            }
        } else {
            const int number = body[0] | (body[1] << 8);
            std::snprintf(line, sizeof line, "Ephe#723: %3d\r\n", number);
            EXPECT_EQ(Log(), line);
            const __M723DATA& g = Ctx().WorkingGloEphemeris();
            EXPECT_EQ(g.satNumber, number);
            EXPECT_EQ(g.valid, 1);
            // The channel reaches the carrier plan of the step filter.
            int32_t f1[3];
            Ctx().StepFilterA().Step().GetCarriers(number, f1);
            EXPECT_EQ(f1[0], 1602000000 + (static_cast<int>(g.channelPlus7) - 7) * 562500);
            // RINEX gives km and -tau_n; the slot is the number less 37.
            for (const GloReference& r : gloReference) {
                if (r.slot == number - 37 && std::fabs(r.x * 1000.0 - g.position[0]) < 1e-3) {
                    EXPECT_NEAR(r.y * 1000.0, g.position[1], 1e-3);
                    EXPECT_NEAR(r.z * 1000.0, g.position[2], 1e-3);
                    EXPECT_EQ(r.channel, static_cast<int>(g.channelPlus7) - 7);
                    EXPECT_NEAR(-r.minusTauN, g.tauN, 1e-15);
                    ++gloMatched;
                }
            }
            ++glo;
        }
    }
    EXPECT_GT(gps, 5);
    EXPECT_GT(glo, 3);
    EXPECT_GT(gloMatched, 3);
}

// Any single flipped bit of a real frame is caught by the CRC (or the
// header checks) and the frame changes nothing.
TEST_F(Intake, OneFlippedBitIsRefused)
{
    const auto raw = vtest::TestDataFile("novatel/oemv_200911218.gps");
    VTEST_REQUIRE_DATA(raw);
    const std::vector<FileFrame> frames = ReadFrames(raw, {41, 723});
    ASSERT_FALSE(frames.empty());
    for (size_t n = 0; n < frames.size() && n < 4; ++n) {
        const std::vector<uint8_t>& good = frames[n].bytes;
        for (size_t bit = 0; bit < good.size() * 8; bit += 7) {
            std::vector<uint8_t> bad = good;
            bad[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            std::memset(log, 0, sizeof log);
            ASSERT_EQ(Offer(bad, static_cast<int>(bad.size()), sizeof log), 0) << "bit " << bit;
            ASSERT_EQ(Log(), "");
        }
    }
}

TEST_F(Intake, GloEphemerisNeedsItsNumberAndSystem)
{
    Body b;
    b.U16(37).U16(8).Zeros(140);
    EXPECT_EQ(Offer(Frame(723, b.bytes)), 723);
    EXPECT_EQ(Log(), "");
    kinra::RtkSendCommand(solver.get(), 22, 4);  // GLONASS off
    Body c;
    c.U16(40).U16(8).Zeros(140);
    EXPECT_EQ(Offer(Frame(723, c.bytes)), 723);
    EXPECT_EQ(Log(), "");
    kinra::RtkSendCommand(solver.get(), 21, 4);
    EXPECT_EQ(Offer(Frame(723, c.bytes)), 723);
    EXPECT_EQ(Log(), "Ephe#723:  40\r\n");
}

TEST_F(Intake, SlotMessagesFillTheSlotsOfKnownSatellites)
{
    Ctx().GetEphemerisStore().MapSat(9, 2);
    Body b;
    b.U8(2).U8(0);
    b.U8(9).U8(0x80).I16(-1).I16(2).I16(3).U8(0x55).I16(10).I16(11).I16(12).I16(13);
    b.U8(30).U8(0x01).I16(4).I16(5).I16(6);
    EXPECT_EQ(Offer(Frame(961, b.bytes)), 961);
    const kinra::EphemerisStore& store = Ctx().GetEphemerisStore();
    EXPECT_EQ(store.SlotSat961(2), 9);
    EXPECT_EQ(store.SlotFlags961(2), 0x80);
    EXPECT_EQ(store.SlotWord961(6, 2), -1);
    EXPECT_EQ(store.SlotExtra961(2), 0x55);
    EXPECT_EQ(store.SlotWord961(0, 2), 13);
    EXPECT_EQ(store.SlotWord961(1, 2), 10);

    Body r;
    r.U8(0xA1).U8(1).U8(0xB2);
    std::vector<uint8_t> entry(118);
    for (size_t i = 0; i < entry.size(); ++i)
        entry[i] = static_cast<uint8_t>(i + 1);
    entry[0] = 9;
    r.bytes.insert(r.bytes.end(), entry.begin(), entry.end());
    EXPECT_EQ(Offer(Frame(840, r.bytes)), 840);
    EXPECT_EQ(store.Head840(0), 0xA1);
    EXPECT_EQ(store.Head840(1), 0xB2);
    const uint8_t* rec = store.SlotRecord(2);
    EXPECT_EQ(rec[0], 9);
    EXPECT_EQ(rec[48], 3);
    EXPECT_EQ(rec[72], 4);
    EXPECT_EQ(rec[8], 7);
    EXPECT_EQ(rec[143], 118);
}

}  // namespace

namespace {

// The exported calls reach the intake: frames through AddOneMsg, the
// GLONASS record converted in place, a broadcast record checked.
TEST(KinradllIntakeExports, MessagesAndEphemeridesReachTheSolver)
{
    CKinradll solver;
    char log[128] = {};
    std::vector<uint8_t> plan = Frame(1575, Body().U8(1).U8(20).U8(20).U32(1500000000).U32(1200000000).U32(1100000000).bytes);
    solver.AddOneMsg(solver.QGetStepHandle(), plan.data(), static_cast<int>(plan.size()), log, sizeof log);
    EXPECT_STREQ(log, "Msg#1575\n");
    int f[3] = {};
    solver.GetBaselineFreq(20, f);
    EXPECT_EQ(f[1], 1200000000);

    // A negative length holds no frame.
    std::vector<uint8_t> plan2 = Frame(1575, Body().U8(1).U8(21).U8(21).U32(1500000000).U32(1200000000).U32(1100000000).bytes);
    log[0] = '\0';
    solver.AddOneMsg(solver.QGetStepHandle(), plan2.data(), -1, log, sizeof log);
    EXPECT_STREQ(log, "");

    __M723DATA glo{};
    glo.satNumber = 45;
    glo.channelPlus7 = 5;
    glo.ephTime = 515226000;
    glo.tb = 87;
    solver.SendOneGloEphemToKinra(&glo);
    EXPECT_EQ(glo.ephTime, 515226u);
    EXPECT_EQ(glo.tb, 87 * 900);
    solver.SendOneGloEphemToKinra(nullptr);
    solver.SendOneEphemerisToKinra(nullptr);
}

}  // namespace
