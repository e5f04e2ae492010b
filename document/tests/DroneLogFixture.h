// The tests that hand the drone's log of 24 October 2018, in its MSM4 form
// and reshaped, to both tools: each stream written into a file of its own,
// imported into a project of its own by the program and converted by
// obsforge in a folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "document/VestrelDoc.h"
#include "document/tests/BothToolsEpochs.h"
#include "document/tests/RtcmEpochFrames.h"
#include "document/tests/ScenarioFixture.h"
#include "platform/testing/TestData.h"
#include "rinexconv/tests/Str2strSupport.h"

namespace bothtools {

// What the program made of one stream.
struct ImportedStream {
    fs::path path;     // the file imported
    ProgramRead read;  // the file list, the walk the solvers read
    std::vector<std::pair<int, std::string>> said;  // the output pane's lines on the file ("<path>: ...")
};

class DroneLogTest : public doctest::ScenarioTest {
protected:
    static constexpr size_t kDroneEpochs = 2341;  // at 5 Hz, as recorded

    void SetUp() override {
        ScenarioTest::SetUp();
        VTEST_REQUIRE_DATA(vtest::TestDataFile("geotag/dji_p4rtk_100_0004/100_0004_PPKRAW.bin"));
        if (!str2str_test::HaveStr2str()) GTEST_SKIP() << "RTKLIB's str2str is not installed: no MSM4 stream";
        m_data = m_root / "data";
        fs::create_directories(m_data);
        m_log = rtcmframes::DroneMsm4Log(m_data);
        ASSERT_EQ(m_log.epochs.size(), kDroneEpochs);
    }

    // The stream imported as RTCM 3 data (m_data/`name`.rtcm3) into a new
    // project, as the document imports files. `whileOpen` sees the project
    // before it is closed.
    ImportedStream ImportStream(const std::string& name, const Bytes& bytes,
                                const std::function<void(CVestrelDoc&, const ProgramRead&)>& whileOpen = {}) {
        ImportedStream s;
        s.path = m_data / (name + ".rtcm3");
        WriteBytes(s.path, bytes);
        CVestrelDoc doc;
        doctest::RecordingListener listener;
        doc.SetListener(&listener);
        NewProject(doc, m_project / (name + ".vtj"));
        s.read = std::move(ImportAndRead(doc, listener, {s.path.string()}, kImportRtcm3).front());
        if (whileOpen) whileOpen(doc, s.read);
        doc.SetListener(nullptr);
        doc.OnCloseDocument();
        for (const auto& line : listener.lines)
            if (line.second.rfind(s.path.string() + ": ", 0) == 0) s.said.push_back(line);
        return s;
    }

    // The folder obsforge converts the stream `name` in.
    fs::path ObsforgeFolder(const std::string& name) const { return m_data / ("obsforge_" + name); }

    // The stream converted by obsforge to RINEX 3.02 as the conversion tool
    // runs it, written as case.rtcm3 in its folder.
    ObsforgeRun ConvertStream(const std::string& name, const Bytes& bytes) {
        const fs::path folder = ObsforgeFolder(name);
        fs::create_directories(folder);
        const fs::path input = folder / "case.rtcm3";
        WriteBytes(input, bytes);
        return RunObsforge(input, 1);
    }

    fs::path m_data;
    rtcmframes::EpochFrames m_log;
};

}  // namespace bothtools
