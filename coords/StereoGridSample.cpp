#include "coords/StereoGridSample.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include "coords/GridFileWarning.h"
#include "platform/RegularFile.h"

namespace {

constexpr int64_t kHeaderBytes = 48;

struct GridHeader {
    double xMin, xMax, yMin, yMax, xStep, yStep;
};

bool ReadDouble(std::FILE* in, double& value) {
    char bytes[8];
    if (std::fread(bytes, 1, 8, in) != 8) return false;
    std::memcpy(&value, bytes, 8);
    return true;
}

// round half away from zero.
double RoundAway(double x) { return x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5); }

bool IsNoData(double v) { return std::trunc(v) == 999.0; }

constexpr const char* kHeightStepText = "高程改正（似大地水准面）";

std::mutex g_folderMutex;
std::string g_folder;

}  // namespace

std::string SetStereoGridFolder(std::string folder) {
    std::lock_guard lock(g_folderMutex);
    std::swap(g_folder, folder);
    return folder;
}

std::string StereoGridPath(const std::string& fileName) {
    {
        std::lock_guard lock(g_folderMutex);
        if (!g_folder.empty()) return (std::filesystem::path(g_folder) / fileName).string();
    }
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return fileName;
    return (exe.parent_path() / fileName).string();
}

int GridSample::Sample(double x, double y, int components, std::array<double, 16>* z) {
    m_error.clear();
    std::string why;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::OpenRegularFile(m_path, why), &std::fclose);
    std::FILE* in = file.get();
    m_fileMissing = !in;
    if (!in) {
        m_error = "cannot open " + m_path + ": " + why;
        return kNotServed;
    }
    const int64_t fileSize = ::fseeko(in, 0, SEEK_END) == 0 ? ::ftello(in) : -1;
    std::rewind(in);
    GridHeader h{};
    if (fileSize < kHeaderBytes || !ReadDouble(in, h.xMin) || !ReadDouble(in, h.xMax) ||
        !ReadDouble(in, h.yMin) || !ReadDouble(in, h.yMax) || !ReadDouble(in, h.xStep) ||
        !ReadDouble(in, h.yStep)) {
        m_error = m_path + ": file shorter than its header";
        return kNotServed;
    }
    // Refuse before any node read: the node counts must be sane and the
    // file must hold every node they promise.
    const double columnsD = RoundAway((h.xMax - h.xMin) / h.xStep + 1);
    const double rowsD = RoundAway((h.yMax - h.yMin) / h.yStep + 1);
    const double nodeBytes = 8.0 * components;
    if (!(h.xStep > 0) || !(h.yStep > 0) || !std::isfinite(h.xStep) ||
        !std::isfinite(h.yStep) || !(columnsD >= 2) || !(rowsD >= 2) ||
        !(columnsD * rowsD * nodeBytes <= static_cast<double>(fileSize - kHeaderBytes))) {
        m_error = m_path + ": header steps or node counts do not match the file";
        return kNotServed;
    }
    const int64_t columns = static_cast<int64_t>(columnsD);
    const int64_t rows = static_cast<int64_t>(rowsD);
    // More than one step inside on every side, so the 4 × 4 neighbourhood exists.
    if (!(x > h.xMin + h.xStep && x < h.xMax - h.xStep && y > h.yMin + h.yStep &&
          y < h.yMax - h.yStep)) {
        m_error = m_path + ": point not inside the grid";
        return kNotServed;
    }
    const int64_t i = static_cast<int64_t>(std::floor((x - h.xMin) / h.xStep));
    const int64_t j = static_cast<int64_t>(std::floor((y - h.yMin) / h.yStep));
    // The stated bounds may disagree with the rounded counts; the
    // neighbourhood must still lie within the stored nodes.
    if (i < 1 || j < 1 || i + 2 >= columns || j + 2 >= rows) {
        m_error = m_path + ": point not inside the stored nodes";
        return kNotServed;
    }
    const double u = (x - (static_cast<double>(i) * h.xStep + h.xMin)) / h.xStep;
    const double v = (y - (static_cast<double>(j) * h.yStep + h.yMin)) / h.yStep;
    double vq = 1.0;
    for (int q = 0; q < 4; ++q, vq *= v) {
        double up = 1.0;
        for (int p = 0; p < 4; ++p, up *= u) m_monomials[4 * q + p] = up * vq;
    }
    bool noData = false;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const int64_t node = (j - 1 + r) * columns + (i - 1 + c);
            const bool placed = ::fseeko(in, kHeaderBytes + node * 8 * components, SEEK_SET) == 0;
            for (int k = 0; k < components; ++k) {
                double value = 0;
                if (!placed || !ReadDouble(in, value)) {
                    m_error = m_path + ": node read failed";
                    return kNotServed;
                }
                z[k][4 * r + c] = value;
                if (IsNoData(value)) noData = true;
            }
        }
    }
    if (noData) {
        m_error = m_path + ": a node holds no data";
        return kNoData;
    }
    return kSampled;
}

int GridSample::ReadValue(double x, double y) {
    std::array<double, 16> z{};
    if (Sample(x, y, 1, &z) != kSampled) return kNotServed;
    BicubicPatch patch;
    patch.Evaluate(m_monomials, z);
    m_value = patch.value;
    return kSampled;
}

int ShiftGridSample::ReadShift(double x, double y) {
    std::array<double, 16> z[2]{};
    const int status = Sample(x, y, 2, z);
    if (status != kSampled) return status;
    BicubicPatch east, north;
    east.Evaluate(m_monomials, z[0]);
    north.Evaluate(m_monomials, z[1]);
    m_eastingShift = east.value;
    m_northingShift = north.value;
    return kSampled;
}

void BicubicPatch::Evaluate(const std::array<double, 16>& monomials,
                            const std::array<double, 16>& z) {
    const double f00 = z[5], f10 = z[6], f01 = z[9], f11 = z[10];
    const double fx00 = (4 * z[6] - z[7] - 3 * z[5]) / 2;
    const double fx10 = (3 * z[6] - 4 * z[5] + z[4]) / 2;
    const double fx01 = (4 * z[10] - z[11] - 3 * z[9]) / 2;
    const double fx11 = (3 * z[10] - 4 * z[9] + z[8]) / 2;
    const double fy00 = (4 * z[9] - z[13] - 3 * z[5]) / 2;
    const double fy10 = (4 * z[10] - z[14] - 3 * z[6]) / 2;
    const double fy01 = (3 * z[9] - 4 * z[5] + z[1]) / 2;
    const double fy11 = (3 * z[10] - 4 * z[6] + z[2]) / 2;
    const double fxy00 = (z[0] + z[10] - z[2] - z[8]) / 4;
    const double fxy10 = (z[1] + z[11] - z[3] - z[9]) / 4;
    const double fxy01 = (z[4] + z[14] - z[6] - z[12]) / 4;
    const double fxy11 = (z[5] + z[15] - z[7] - z[13]) / 4;
    // Coefficients a = M F Mᵀ of the Hermite surface, F holding values,
    // y-derivatives, x-derivatives and cross derivatives at the corners.
    static constexpr double M[4][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {-3, 3, -2, -1}, {2, -2, 1, 1}};
    const double F[4][4] = {{f00, f01, fy00, fy01},
                            {f10, f11, fy10, fy11},
                            {fx00, fx01, fxy00, fxy01},
                            {fx10, fx11, fxy10, fxy11}};
    double MF[4][4] = {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) MF[r][c] += M[r][k] * F[k][c];
    value = 0.0;
    for (int p = 0; p < 4; ++p) {
        for (int q = 0; q < 4; ++q) {
            double a = 0.0;
            for (int k = 0; k < 4; ++k) a += MF[p][k] * M[q][k];
            value += a * monomials[4 * q + p];
        }
    }
}

QuasiGeoidStep::QuasiGeoidStep() : m_path(StereoGridPath("EGG97_QGRJ.GRD")) {}

int QuasiGeoidStep::ToNormalHeight(double latitudeDeg, double longitudeDeg, double h,
                                   double& result) const {
    GridSample sample(m_path);
    if (sample.ReadValue(longitudeDeg, latitudeDeg) != GridSample::kSampled) {
        if (sample.FileMissing()) ReportMissingGridFile(m_path, kHeightStepText);
        return -1;
    }
    result = h - sample.Value();
    return 0;
}

int QuasiGeoidStep::ToEllipsoidalHeight(double latitudeDeg, double longitudeDeg, double H,
                                        double& result) const {
    GridSample sample(m_path);
    if (sample.ReadValue(longitudeDeg, latitudeDeg) != GridSample::kSampled) {
        if (sample.FileMissing()) ReportMissingGridFile(m_path, kHeightStepText);
        return -1;
    }
    result = H + sample.Value();
    return 0;
}
