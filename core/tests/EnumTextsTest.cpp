#include "core/EnumTexts.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct TextCase {
    const char* what;
    std::function<std::string(int)> text;
    int code;
    const char* expected;
};

const TextCase kTexts[] = {
    {"height ref", GetAntennaHeightRefName, 1, "天线底部"},
    {"height ref", GetAntennaHeightRefName, 2, "测量标志"},
    {"height ref", GetAntennaHeightRefName, 0, "相位中心"},
    {"height ref", GetAntennaHeightRefName, 7, "相位中心"},
    {"file type", GetObsFileTypeName, 2, "RINEX 2.0/3.0数据"},
    {"file type", GetObsFileTypeName, 5, "RTCM32数据"},
    {"file type", GetObsFileTypeName, 14, ""},
    {"filter", GetObsFileFilter, 1, "GNSS 观测数据 (*.vrx)|*.vrx||"},
    {"filter", GetObsFileFilter, 14, "Vestrel单差观测文件(*.bin)|*.bin|其他(*.*)|*.*||"},
    {"filter", GetObsFileFilter, 3, ""},
    {"projection", GetProjectionName, 0, "横轴墨卡托投影"},
    {"projection", GetProjectionName, 13, "Oblique Steteographic(Stereo 30)"},
    {"projection", GetProjectionName, 14, "Unknown"},
    {"projection", GetProjectionName, -1, "Unknown"},
    {"grade", GetSurveySpecName, 0, "全球定位规范AA级-2001"},
    {"grade", GetSurveySpecName, 10, "城市测量规范CORS-2010"},
    {"grade", GetSurveySpecName, 22, "上海工建规范图根-2013"},
    {"grade", GetSurveySpecName, 28, "铁路测量规范特等-2008"},
    {"grade", GetSurveySpecName, 38, "高铁测量规范五等-2009"},
    {"grade", GetSurveySpecName, 39, "未知"},
    {"grade", GetSurveySpecName, -1, "未知"},
    {"maker", GetReceiverMakerName, 0, "Unkonwn"},
    {"maker", GetReceiverMakerName, 9, "Meridian"},
    {"maker", GetReceiverMakerName, 10, "未知"},
    {"time system", GetTimeSystemName, 2, "本地时间"},
    {"time system", GetTimeSystemName, 3, "未知"},
    {"time form", GetTimeFormatName, 0, "时:分:秒"},
    {"time form", GetTimeFormatName, -1, "未知"},
    {"troposphere", GetTroposphereModelName, 2, "Saastamoinen"},
    {"troposphere", GetTroposphereModelName, 3, "Unknow"},
    {"ionosphere", GetIonosphereModelName, 1, "自动"},
    {"ionosphere", GetIonosphereModelName, 2, "Unknow"},
    {"band", GetSignalBandName, 109, "IONO"},
    {"band", GetSignalBandName, 105, "UNKNOWN"},
    {"stage", GetProcessingStageName, 30651, "固定L1或L1/L2/L5模糊度"},
    {"stage", GetProcessingStageName, 33000, "解算完成"},
    {"stage", GetProcessingStageName, 30000, "Unknown"},
};

TEST(EnumTexts, TextOfEachCode) {
    for (const TextCase& c : kTexts) EXPECT_EQ(c.text(c.code), c.expected) << c.what << " " << c.code;
}

TEST(EnumTexts, NormalisersKeepOnlyKnownCodes) {
    for (int code = -3; code <= 20; ++code) {
        EXPECT_EQ(NormalizeAntennaHeightRef(code), code == 1 || code == 2 ? code : 0);
        const bool fileType = code == 1 || code == 2 || code == 4 || code == 5 || code == 14;
        EXPECT_EQ(NormalizeObsFileType(code), fileType ? code : 0);
        EXPECT_EQ(NormalizeCode1to9(code), code >= 1 && code <= 9 ? code : 0);
    }
}

TEST(EnumTexts, CoordinateLabels) {
    std::string a = "a", b = "b", c = "c";
    GetCoordinateLabels(5, a, b, c);
    EXPECT_EQ(a + b + c, "abc");
    GetCoordinateLabels(3, a, b, c);
    EXPECT_EQ(a + "|" + b + "|" + c, "H distance|Orizine|dh");
    GetCoordinateLabels(0, a, b, c);
    EXPECT_EQ(a + "|" + b + "|" + c, "Lat.|Lon.|Height");
    GetCoordinateLabels(-1, a, b, c);
    EXPECT_EQ(a, "Lat.");
}

}  // namespace
