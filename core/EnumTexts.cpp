#include "core/EnumTexts.h"

#include <iterator>

namespace {

const char* const kUnknown = "未知";

template <size_t N>
std::string Pick(const char* const (&texts)[N], int code, const char* other) {
    return code >= 0 && static_cast<size_t>(code) < N ? texts[code] : other;
}

}  // namespace

int NormalizeAntennaHeightRef(int code) { return code == 1 || code == 2 ? code : 0; }

int NormalizeObsFileType(int code) {
    return code == 1 || code == 2 || code == 4 || code == 5 || code == 14 ? code : 0;
}

int NormalizeCode1to9(int code) { return code >= 1 && code <= 9 ? code : 0; }

std::string GetAntennaHeightRefName(int code) {
    if (code == 1) return "天线底部";
    if (code == 2) return "测量标志";
    return "相位中心";
}

std::string GetObsFileTypeName(int code) {
    switch (code) {
        case 1: return "原始数据";
        case 2: return "RINEX 2.0/3.0数据";
        case 4: return "Trimble DAT 数据";
        case 5: return "RTCM32数据";
        default: return {};
    }
}

std::string GetObsFileFilter(int code) {
    switch (code) {
        case 1: return "GNSS 观测数据 (*.vrx)|*.vrx||";
        case 2: return "RINEX observation file|*.??o; *.obs; *.rnx||";
        case 4: return "Trimble观测文件(*.dat)|*.dat|其他(*.*)|*.*||";
        case 5: return "RTCM观测文件(*.rtcm;*.rtcm3)|*.rtcm;*.rtcm3||";
        case 14: return "Vestrel单差观测文件(*.bin)|*.bin|其他(*.*)|*.*||";
        default: return {};
    }
}

std::string GetProjectionName(int code) {
    static const char* const kNames[] = {
        "横轴墨卡托投影",        "墨卡托投影",
        "通用墨卡托投影",        "斜轴墨卡托投影(两点)",
        "斜轴墨卡托投影(方位角)", "洪特尼斜轴墨卡托投影(A)",
        "Lambert等角割圆锥投影2", "Lambert等角切圆锥投影1",
        "Albers等面积圆锥投影",  "英国国家格网",
        "Cassini-Soldner",       "新西兰地图网格",
        "Oblique Steteographic(Stereo 70)", "Oblique Steteographic(Stereo 30)",
    };
    return Pick(kNames, code, "Unknown");
}

std::string GetSurveySpecName(int code) {
    static const char* const kNames[] = {
        "全球定位规范AA级-2001", "全球定位规范A级-2001",  "全球定位规范B级-2001",
        "全球定位规范C级-2001",  "全球定位规范D级-2001",  "全球定位规范E级-2001",
        "全球定位规范B级-2009",  "全球定位规范C级-2009",  "全球定位规范D级-2009",
        "全球定位规范E级-2009",  "城市测量规范CORS-2010", "城市测量规范二等-2011",
        "城市测量规范三等-2011", "城市测量规范四等-2011", "城市测量规范一级-2011",
        "城市测量规范二级-2011", "上海工建规范二等-2013", "上海工建规范三等-2013",
        "上海工建规范四等-2013", "上海工建规范一级-2013", "上海工建规范二级-2013",
        "上海工建规范三级-2013", "上海工建规范图根-2013", "公路勘测规范二等-2007",
        "公路勘测规范三等-2007", "公路勘测规范四等-2007", "公路勘测规范一级-2007",
        "公路勘测规范二级-2007", "铁路测量规范特等-2008", "铁路测量规范一等-2008",
        "铁路测量规范二等-2008", "铁路测量规范三等-2008", "铁路测量规范四等-2008",
        "铁路测量规范五等-2008", "高铁测量规范一等-2009", "高铁测量规范二等-2009",
        "高铁测量规范三等-2009", "高铁测量规范四等-2009", "高铁测量规范五等-2009",
    };
    static_assert(std::size(kNames) == 39);
    return Pick(kNames, code, kUnknown);
}

std::string GetReceiverMakerName(int code) {
    // "Unkonwn" and "Ashtect" are spelled as stored projects and reports show them.
    static const char* const kNames[] = {"Unkonwn", "Keldgnss", "Trimble", "Novatel",    "Leica",
                                         "Topcon",  "Javad",    "Ashtect", "Septentrio", "Meridian"};
    return Pick(kNames, code, kUnknown);
}

std::string GetTimeSystemName(int code) {
    static const char* const kNames[] = {"GPS时间", "UTC时间", "本地时间"};
    return Pick(kNames, code, kUnknown);
}

std::string GetTimeFormatName(int code) {
    static const char* const kNames[] = {"时:分:秒", "GPS秒", "天内秒"};
    return Pick(kNames, code, kUnknown);
}

std::string GetTroposphereModelName(int code) {
    static const char* const kNames[] = {"禁用", "Improved Hopfield", "Saastamoinen"};
    return Pick(kNames, code, "Unknow");
}

std::string GetIonosphereModelName(int code) {
    static const char* const kNames[] = {"禁用", "自动"};
    return Pick(kNames, code, "Unknow");
}

std::string GetSignalBandName(int code) {
    switch (code) {
        case 106: return "L1";
        case 107: return "L2";
        case 108: return "L5";
        case 109: return "IONO";
        default: return "UNKNOWN";
    }
}

std::string GetProcessingStageName(int code) {
    switch (code) {
        case 30300: return "加载观测数据";
        case 30500: return "修复周跳";
        case 30600: return "完成L1或L1/L2/L5浮动解";
        case 30601: return "解算宽巷浮动解";
        case 30650: return "固定宽巷模糊度";
        case 30651: return "固定L1或L1/L2/L5模糊度";
        case 30700: return "实现固定解";
        case 33000: return "解算完成";
        default: return "Unknown";
    }
}

void GetCoordinateLabels(int kind, std::string& first, std::string& second, std::string& third) {
    static const char* const kLabels[5][3] = {
        {"Lat.", "Lon.", "Height"}, {"North", "East", "Height"}, {"North", "East", "dh"},
        {"H distance", "Orizine", "dh"}, {"X", "Y", "Z"},
    };
    if (kind < 0 || kind > 4) return;
    first = kLabels[kind][0];
    second = kLabels[kind][1];
    third = kLabels[kind][2];
}
