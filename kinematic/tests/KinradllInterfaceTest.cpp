// The exported class as the main program sees it.
#include "Kinradll.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<int> AllQueries(CKinradll& solver)
{
    std::vector<int> values;
    for (int id = 0; id <= 87; ++id)
        values.push_back(solver.iGetCommandOfKinra(id));
    return values;
}

std::string RunCommand(const std::string& command)
{
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return out;
    std::array<char, 512> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), pipe.get()) != nullptr)
        out += line.data();
    return out;
}

}  // namespace

TEST(KinradllExports, LibraryExportsOnlyTheSolverClass)
{
    const std::string symbols =
        RunCommand(std::string("nm -D --defined-only '") + KINRADLL_PATH + "' | c++filt");
    ASSERT_FALSE(symbols.empty()) << "nm found no symbols in " << KINRADLL_PATH;

    size_t lines = 0;
    size_t pos = 0;
    while (pos < symbols.size()) {
        const size_t end = symbols.find('\n', pos);
        const std::string line = symbols.substr(pos, end - pos);
        pos = end == std::string::npos ? symbols.size() : end + 1;
        if (line.empty())
            continue;
        ++lines;
        EXPECT_NE(line.find("CKinradll"), std::string::npos) << "unexpected export: " << line;
    }
    for (const char* name : {"CKinradll::CKinradll()", "CKinradll::~CKinradll()",
                             "CKinradll::operator=(CKinradll const&)",
                             "CKinradll::SendCommandToKinra(int, int)",
                             "CKinradll::iGetCommandOfKinra(int)", "CKinradll::GetKinraVersion(char*, int)",
                             "CKinradll::SetBaselineFreq(unsigned char, int, int, int)",
                             "CKinradll::QGetStepHandle()", "vtable for CKinradll"}) {
        EXPECT_NE(symbols.find(name), std::string::npos) << "missing export: " << name;
    }
    EXPECT_GT(lines, 20u);
}

TEST(KinradllExports, VersionTextIsExactAndRespectsTheBuffer)
{
    CKinradll solver;
    const std::string full = ">>> Kinra Version: 8.5.1.2651 <<<";
    char buf[64];
    std::memset(buf, 'x', sizeof buf);
    solver.GetKinraVersion(buf, sizeof buf);
    EXPECT_EQ(std::string(buf), full);

    struct Case {
        int size;
        std::string expected;
    };
    const Case cases[] = {{34, full}, {33, full.substr(0, 32)}, {10, full.substr(0, 9)}, {1, ""}};
    for (const Case& c : cases) {
        std::vector<char> small(static_cast<size_t>(c.size) + 8, 'x');
        solver.GetKinraVersion(small.data(), c.size);
        EXPECT_EQ(std::string(small.data()), c.expected) << "size " << c.size;
        for (size_t i = static_cast<size_t>(c.size); i < small.size(); ++i)
            EXPECT_EQ(small[i], 'x') << "byte " << i << " written past size " << c.size;
    }
    char untouched = 'x';
    solver.GetKinraVersion(&untouched, 0);
    EXPECT_EQ(untouched, 'x');
    solver.GetKinraVersion(nullptr, 64);
}

TEST(KinradllExports, CallsWithoutEffectLeaveEveryValueUnchanged)
{
    CKinradll solver;
    tag_StepModel* step = solver.QGetStepHandle();
    tag_RtkResult* result = solver.QGetResultHandle();
    tag_RtkEpoch_V3* epoch = solver.QGetEpochHandle();
    step->satCount = 7;
    result->solutionType = 4;
    const tag_StepModel stepBefore = *step;
    const tag_RtkResult resultBefore = *result;
    const std::vector<int> before = AllQueries(solver);

    alignas(8) unsigned char roverEpoch[8664] = {};
    const double second = 345600.5;
    std::memcpy(roverEpoch + 8, &second, sizeof second);
    alignas(8) unsigned char baseEpoch[2136] = {};
    char log[256] = {};
    solver.SendOneEpochToKinra(reinterpret_cast<__M919MesTotal*>(roverEpoch), nullptr, log, sizeof log);
    solver.SendOneM918ToKinra(reinterpret_cast<__M918MesTotal*>(baseEpoch));
    solver.SetKINRALogEnable(true);
    solver.SetKinraLogEnable(false);
    solver.SetKINRAViewEnable(true);
    solver.SetKinraViewEnable(true);
    solver.SetKINRAOutputFormat(3);
    solver.SetKinraOutputFormat(4);
    solver.SetupKinra(1, 2);
    solver.EncodeKinraHeader(nullptr, 1, 2, 3, 4.0);
    EXPECT_EQ(solver.TestAPI(), 0);

    EXPECT_EQ(AllQueries(solver), before);
    EXPECT_EQ(std::memcmp(step, &stepBefore, sizeof stepBefore), 0);
    EXPECT_EQ(std::memcmp(result, &resultBefore, sizeof resultBefore), 0);
    EXPECT_EQ(solver.QGetStepHandle(), step);
    EXPECT_EQ(solver.QGetResultHandle(), result);
    EXPECT_EQ(solver.QGetEpochHandle(), epoch);
    EXPECT_EQ(log[0], '\0');
}

TEST(KinradllExports, BaselineRecordSetsTheElevationMask)
{
    CKinradll solver;
    alignas(8) unsigned char baseline[504] = {};
    const int32_t maskDeg = 15;
    std::memcpy(baseline + 24, &maskDeg, sizeof maskDeg);
    solver.AddOneKINRABaseline(reinterpret_cast<_KINRABaseline*>(baseline));
    EXPECT_EQ(solver.iGetCommandOfKinra(3), 15);
    EXPECT_EQ(solver.iGetKinraSetup(3), 15);
    solver.AddOneKINRABaseline(nullptr);
    EXPECT_EQ(solver.iGetCommandOfKinra(3), 15);
}

TEST(KinradllExports, BaselineFrequenciesRoundTripAndIgnoreIndexesOutsideTheScheme)
{
    CKinradll solver;
    solver.SetBaselineFreq(141, 1561098000, 1207140000, 1268520000);
    solver.SetBaselineFreq(150, 1, 2, 3);
    int freqs[3] = {};
    solver.GetBaselineFreq(150, freqs);
    EXPECT_EQ(freqs[0], 1);
    EXPECT_EQ(freqs[1], 2);
    EXPECT_EQ(freqs[2], 3);

    int gpsBefore[3] = {};
    int lastBefore[3] = {};
    solver.GetBaselineFreq(1, gpsBefore);
    solver.GetBaselineFreq(203, lastBefore);
    for (int sat = 204; sat <= 255; ++sat)
        solver.SetBaselineFreq(static_cast<unsigned char>(sat), 7, 8, 9);
    solver.SetBaselineFreq(0, 7, 8, 9);
    int after[3] = {};
    solver.GetBaselineFreq(1, after);
    EXPECT_EQ(std::memcmp(after, gpsBefore, sizeof after), 0);
    solver.GetBaselineFreq(203, after);
    EXPECT_EQ(std::memcmp(after, lastBefore, sizeof after), 0);

    int out[3] = {-1, -1, -1};
    solver.GetBaselineFreq(230, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
    solver.GetBaselineFreq(1, nullptr);
}

// The leak check runs this group under valgrind.
TEST(KinradllLifecycle, CopiesShareOneContextUntilTheLastIsDestroyed)
{
    auto* first = new CKinradll;
    first->SendCommandToKinra(3, 12);
    auto* copy = new CKinradll(*first);
    EXPECT_EQ(copy->QGetStepHandle(), first->QGetStepHandle());
    delete first;
    EXPECT_EQ(copy->iGetCommandOfKinra(3), 12);

    CKinradll other;
    CKinradll& self = other;
    other = self;
    other = *copy;
    EXPECT_EQ(other.QGetResultHandle(), copy->QGetResultHandle());
    delete copy;
    EXPECT_EQ(other.iGetCommandOfKinra(3), 12);
    other.SendCommandToKinra(51, 0);
    other.SendCommandToKinra(6, 2);
}

TEST(KinradllLifecycle, ManyRunsReleaseTheirContexts)
{
    for (int run = 0; run < 20; ++run) {
        CKinradll solver;
        solver.SendCommandToKinra(4, run % 6);
        CKinradll copy = solver;
        copy.SendCommandToKinra(51, 0);
    }
}

TEST(KinradllExports, TracesGoToTheDebugChannelOnly)
{
    setenv("VESTREL_TRACE", "1", 1);
    testing::internal::CaptureStderr();
    {
        CKinradll solver;
        alignas(8) unsigned char baseEpoch[2136] = {};
        const uint32_t ms = 345600250;
        std::memcpy(baseEpoch + 4, &ms, sizeof ms);
        solver.SendOneM918ToKinra(reinterpret_cast<__M918MesTotal*>(baseEpoch));
        alignas(8) unsigned char roverEpoch[8664] = {};
        const double second = 345600.25;
        std::memcpy(roverEpoch + 8, &second, sizeof second);
        char log[128] = {};
        solver.SendOneEpochToKinra(reinterpret_cast<__M919MesTotal*>(roverEpoch), nullptr, log, sizeof log);
        EXPECT_EQ(log[0], '\0');
    }
    const std::string trace = testing::internal::GetCapturedStderr();
    unsetenv("VESTREL_TRACE");
    for (const char* text : {"HRTK-Create: ", "HRTK-BaseEpoch: ", ", 345600.2500\n",
                             "HRTK-RoverEpoch: ", ", 345600.25\n", "HRTK-Remove: "})
        EXPECT_NE(trace.find(text), std::string::npos) << "missing \"" << text << "\" in:\n" << trace;

    testing::internal::CaptureStderr();
    { CKinradll quiet; }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
