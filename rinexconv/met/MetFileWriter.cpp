#include "met/MetFileWriter.h"

#include "api/GlobalParam.h"
#include "nav/NavFileWriter.h"
#include "obs/RinexText.h"

namespace obsmill {

namespace {
struct MetReading {
    uint32_t date = 0, timeOfDay = 0, sensor = 0;
    double dryTempC = 0.0, humidityPct = 0.0, pressureMbar = 0.0;
};

// Where the two messages keep their humidity and pressure.
struct MetLayout {
    uint16_t id;
    int humidityAt, pressureAt;
};

bool ReadReading(const RawFrame& frame, const MetLayout& layout, MetReading& m) {
    if (frame.bodyLength < layout.pressureAt + 4) return false;
    const uint8_t* b = frame.Body();
    m.date = LeU32(b + 2);
    m.timeOfDay = LeU32(b + 6);
    m.sensor = LeU32(b + 10);
    m.dryTempC = LeF32(b + 14);
    m.humidityPct = LeU16(b + layout.humidityAt);
    m.pressureMbar = LeF32(b + layout.pressureAt);
    return true;
}

bool WriteMet(const RawFrame& frame, const MetLayout& layout, int versionCode, bool first, const std::string& path,
              double x, double y, double z, double h) {
    if (frame.bytes.size() < 3 || frame.bytes[0] != 0xAA || frame.bytes[1] != 0x44 || frame.bytes[2] != 0x12 ||
        frame.bodyLength > RawFrame::kMaxBodyLength)
        return false;
    if (frame.messageId != layout.id) return true;
    MetReading m;
    if (!ReadReading(frame, layout, m)) return false;

    const CCLocaleScope cLocale;
    const std::string created = RinexCreationTime();
    CAppendFile f(path);
    if (!f.IsOpen()) return false;
    std::string version;
    GetRinexVersionText(version, versionCode);
    const bool rinex2 = version.find("2.") != std::string::npos;
    if (first) {
        const CGlobalParam& p = GlobalParam();
        f.Line(version + "METEOROLOGICAL DATA                     RINEX VERSION / TYPE");
        f.Line(Format("%-20s%-20s%-20sPGM / RUN BY / DATE ", p.programName.c_str(), p.agency.c_str(), created.c_str()));
        f.Line(Format("%-60sMARKER NAME         ", std::to_string(m.sensor).c_str()));
        f.Line("     3    PR    TD    HR                                    # / TYPES OF OBSERV");
        f.Line(Format("%14.4f%14.4f%14.4f%14.4f PR SENSOR POS XYZ/H", x, y, z, h));
        f.Line("                                                            END OF HEADER      ");
    }
    const int year = int(m.date / 10000), month = int(m.date % 10000 / 100), day = int(m.date % 100);
    const int hour = int(m.timeOfDay / 10000), minute = int(m.timeOfDay % 10000 / 100),
              second = int(m.timeOfDay % 100);
    // RINEX 2 writes the year as two digits (I2.2), RINEX 3 whole; every
    // observation, the humidity too, is an F7.1 field.
    const std::string epoch = rinex2 ? Format(" %02d %2d %2d %2d %2d %2d", year % 100, month, day, hour, minute, second)
                                     : Format(" %4d %2d %2d %2d %2d %2d", year, month, day, hour, minute, second);
    f.Line(epoch + Format("%7.1f%7.1f%7.1f", m.pressureMbar, m.dryTempC, m.humidityPct));
    return true;
}
}  // namespace

bool WriteMet106(const RawFrame& frame, int versionCode, bool first, const std::string& path, double x, double y,
                 double z, double h) {
    return WriteMet(frame, MetLayout{106, 18, 20}, versionCode, first, path, x, y, z, h);
}

bool WriteMet108(const RawFrame& frame, int versionCode, bool first, const std::string& path, double x, double y,
                 double z, double h) {
    return WriteMet(frame, MetLayout{108, 34, 42}, versionCode, first, path, x, y, z, h);
}

}  // namespace obsmill
