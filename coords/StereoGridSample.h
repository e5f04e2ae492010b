// Point samples of the double stereographic grid files: the quasi-geoid
// (one double per node) and the Stereo grid shifts (two doubles per node).
//
// File layout (little-endian doubles): x minimum, x maximum, y minimum,
// y maximum, x step, y step at 0-47; then the nodes row after row from the
// y minimum upwards, each row from the x minimum, n = round((x max − x min)
// / x step + 1) nodes per row. A node whose truncated value is 999 holds no
// data. Each sample opens the file, reads the 4 × 4 neighbourhood and
// closes it; nothing is kept between points.
#pragma once

#include <array>
#include <string>

// The bicubic Hermite surface over one cell, its corner derivatives taken
// by finite differences from the 4 × 4 neighbourhood (grid units).
struct BicubicPatch {
    double value = 0.0;
    // monomials: u^p v^q, p = 0..3 inside q = 0..3; z: the neighbourhood,
    // rows upwards outside, columns eastwards inside.
    void Evaluate(const std::array<double, 16>& monomials, const std::array<double, 16>& z);
};

// Path of a grid file in the grid folder: the program's folder unless
// another folder was set.
std::string StereoGridPath(const std::string& fileName);
// Sets the folder the grid files are looked for in (empty: beside the
// program) and returns the folder set before.
std::string SetStereoGridFolder(std::string folder);

class GridSample {
public:
    static constexpr int kSampled = 0;
    static constexpr int kNotServed = -1;   // file not opened, point not inside, or no data
    static constexpr int kNoData = -2;      // a neighbourhood node holds no data

    explicit GridSample(std::string path) : m_path(std::move(path)) {}

    // Bicubic value of a one-value grid at (x, y).
    int ReadValue(double x, double y);
    double Value() const { return m_value; }
    // Why the last sample was refused, for diagnostics.
    const std::string& LastError() const { return m_error; }
    // The last sample could not open the file.
    bool FileMissing() const { return m_fileMissing; }
    const std::string& Path() const { return m_path; }

protected:
    // Reads the neighbourhood of (x, y), components nodes of `components`
    // doubles each, into z[component]. The header is checked against the
    // file size before any node is read. Returns kSampled, kNotServed or kNoData.
    int Sample(double x, double y, int components, std::array<double, 16>* z);

    std::array<double, 16> m_monomials{};
    std::string m_path;
    std::string m_error;
    bool m_fileMissing = false;
    double m_value = 0.0;
};

class ShiftGridSample : public GridSample {
public:
    using GridSample::GridSample;

    // Bicubic easting and northing shifts at (x, y): kSampled, kNotServed
    // (file not opened or point not inside) or kNoData.
    int ReadShift(double x, double y);
    double EastingShift() const { return m_eastingShift; }
    double NorthingShift() const { return m_northingShift; }

private:
    double m_eastingShift = 0.0, m_northingShift = 0.0;
};

// The height step of the Stereo grids through the quasi-geoid file: normal
// height H = h − ζ and back. Degrees in; −1 (result untouched) when the
// file does not serve the point. A missing file is reported through the
// grid-file warning with the height step named as skipped.
class QuasiGeoidStep {
public:
    QuasiGeoidStep();
    explicit QuasiGeoidStep(std::string path) : m_path(std::move(path)) {}

    int ToNormalHeight(double latitudeDeg, double longitudeDeg, double h, double& result) const;
    int ToEllipsoidalHeight(double latitudeDeg, double longitudeDeg, double H,
                            double& result) const;

private:
    std::string m_path;
};
