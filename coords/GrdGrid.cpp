#include "coords/GrdGrid.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

#include "platform/ByteCursor.h"
#include "platform/RegularFile.h"

namespace {

constexpr double kRadToDeg = 57.29577951308232;
constexpr int64_t kHeaderSize = 146;
constexpr uint8_t kInt16Centimetres = 2;
// A point on a bound, once through radians and back, and a cell bound
// computed from the steps both differ from the stated bound by round-off;
// only beyond this margin (degrees, 0.1 mm) do they count as outside.
constexpr double kBoundSlackDeg = 1e-9;

bool Inside(double v, double lo, double hi) { return v >= lo && v <= hi; }
bool InsideWithSlack(double v, double lo, double hi) {
    return Inside(v, lo - kBoundSlackDeg, hi + kBoundSlackDeg);
}

}  // namespace

void GrdGrid::Clear() {
    m_rows = m_columns = 0;
    std::memset(m_name, 0, sizeof m_name);
    m_values.clear();
    m_values.shrink_to_fit();
}

int GrdGrid::Refuse(const std::string& why) {
    m_values.clear();
    m_values.shrink_to_fit();
    m_error = why;
    return kBadGrid;
}

int GrdGrid::Read(const std::string& path) {
    Clear();
    m_error.clear();
    std::string why;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::OpenRegularFile(path, why), &std::fclose);
    if (!file) {
        m_error = "cannot open grid file " + path + ": " + why;
        return kCannotOpen;
    }
    const auto readAt = [&file](int64_t offset, std::vector<uint8_t>& bytes) {
        return ::fseeko(file.get(), offset, SEEK_SET) == 0 &&
               std::fread(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    };
    const int64_t fileSize = ::fseeko(file.get(), 0, SEEK_END) == 0 ? ::ftello(file.get()) : -1;
    if (fileSize < kHeaderSize)
        return Refuse(path + ": " + std::to_string(fileSize) + " bytes, shorter than the " +
                      std::to_string(kHeaderSize) + "-byte grid header");

    std::vector<uint8_t> header(static_cast<size_t>(kHeaderSize));
    if (!readAt(0, header)) return Refuse(path + ": grid header unreadable");
    platform::ByteCursor hc(header);
    hc.Seek(16);
    const auto name = hc.GetBytes(32);
    std::memcpy(m_name, name.data(), name.size());
    m_latMin = hc.Get<double>();
    m_latMax = hc.Get<double>();
    m_lonMin = hc.Get<double>();
    m_lonMax = hc.Get<double>();
    m_latStep = hc.Get<double>();
    m_lonStep = hc.Get<double>();
    m_rows = hc.Get<int32_t>();
    m_columns = hc.Get<int32_t>();
    hc.Seek(140);
    for (uint8_t& b : m_flags) b = hc.Get<uint8_t>();

    if (m_rows < 2 || m_columns < 2)
        return Refuse(path + ": grid of " + std::to_string(m_rows) + " rows and " +
                      std::to_string(m_columns) + " columns, at least 2 of each needed");
    if (!(m_latStep > 0) || !(m_lonStep > 0) || !std::isfinite(m_latStep) ||
        !std::isfinite(m_lonStep))
        return Refuse(path + ": grid steps must be positive numbers");
    if (!std::isfinite(m_latMin) || !std::isfinite(m_latMax) || !std::isfinite(m_lonMin) ||
        !std::isfinite(m_lonMax) || !(m_latMin < m_latMax) || !(m_lonMin < m_lonMax))
        return Refuse(path + ": grid bounds must be finite and increasing");
    const int64_t count = int64_t{m_rows} * m_columns;
    const int64_t valueSize = m_flags[1] == kInt16Centimetres ? 2 : 4;
    const int64_t available = (fileSize - kHeaderSize) / valueSize;
    if (count > available)
        return Refuse(path + ": header announces " + std::to_string(count) +
                      " values, the file holds " + std::to_string(available));

    std::vector<uint8_t> raw(static_cast<size_t>(count * valueSize));
    if (!readAt(kHeaderSize, raw)) return Refuse(path + ": grid values unreadable");

    platform::ByteCursor vc(raw);
    m_values.resize(static_cast<size_t>(count));
    for (float& v : m_values)
        v = valueSize == 2 ? static_cast<float>(vc.Get<int16_t>() / 100.0) : vc.Get<float>();
    return kLoaded;
}

double GrdGrid::ValueAt(int64_t column, int64_t row) const {
    const int64_t last = static_cast<int64_t>(m_values.size()) - 1;
    const int64_t index = column + row * m_columns;
    return m_values[static_cast<size_t>(index > last ? last : index)];
}

int GrdGrid::Interpolate(double latitude, double longitude, double& value,
                         bool& outside) const {
    value = 0.0;
    if (m_values.empty()) return kNoValues;
    const double phi = latitude * kRadToDeg;
    double lambda = longitude * kRadToDeg;
    // Into the grid's own range; the stored bounds stay as the file has them.
    if (!InsideWithSlack(lambda, m_lonMin, m_lonMax)) {
        lambda = m_lonMin + std::fmod(lambda - m_lonMin, 360.0);
        if (lambda < m_lonMin) lambda += 360.0;
    }

    int flags = 0;
    if (!InsideWithSlack(phi, m_latMin, m_latMax)) flags |= kLatitudeOutside;
    if (!InsideWithSlack(lambda, m_lonMin, m_lonMax)) flags |= kLongitudeOutside;
    if (flags) return flags;

    const bool fromNorth = RowsFromNorth();
    const double x = (lambda - m_lonMin) / m_lonStep;
    const double y = fromNorth ? (m_latMax - phi) / m_latStep : (phi - m_latMin) / m_latStep;
    int64_t u = static_cast<int64_t>(x);
    if (u + 1 >= m_columns) --u;
    int64_t v = static_cast<int64_t>(y + 0.00000000001);
    if (v + 1 >= m_rows) --v;

    const double west = static_cast<double>(u) * m_lonStep + m_lonMin;
    const double east = west + m_lonStep;
    const double latV = fromNorth ? m_latMax - static_cast<double>(v) * m_latStep
                                  : static_cast<double>(v) * m_latStep + m_latMin;
    const double latV1 = fromNorth ? latV - m_latStep : latV + m_latStep;
    outside = !InsideWithSlack(west, m_lonMin, m_lonMax) ||
              !InsideWithSlack(east, m_lonMin, m_lonMax) ||
              !InsideWithSlack(latV, m_latMin, m_latMax) ||
              !InsideWithSlack(latV1, m_latMin, m_latMax);

    const double p = (lambda - west) / m_lonStep;
    const double q = fromNorth ? (phi - latV1) / m_latStep : (latV1 - phi) / m_latStep;
    value = (1 - p) * (1 - q) * ValueAt(u, v + 1) + p * (1 - q) * ValueAt(u + 1, v + 1) +
            p * q * ValueAt(u + 1, v) + (1 - p) * q * ValueAt(u, v);
    // Values this large can only be millimetres.
    if (std::fabs(value) > 1000) value /= 1000;
    return 0;
}

int GrdGrid::SubtractUndulation(double latitude, double longitude, double height,
                                double& result) {
    double value = 0.0;
    bool outside = false;
    const int flags = Interpolate(latitude, longitude, value, outside);
    m_status = flags;
    result = flags == 0 && !outside ? height - value : height;
    return flags;
}

int GrdGrid::AddUndulation(double latitude, double longitude, double height, double& result) {
    double value = 0.0;
    bool outside = false;
    const int flags = Interpolate(latitude, longitude, value, outside);
    m_status = flags;
    if (!outside) result = height + value;
    return flags;
}
