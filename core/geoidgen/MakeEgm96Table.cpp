// Build-time tool: samples the EGM96 15-minute grid of PROJ (.gtx: big-endian
// header of four doubles lat0, lon0, dlat, dlon and two int32 rows, cols,
// then float32 rows from south to north) at every whole degree and writes
// the built-in one-degree table as C++ source.
//
// Table layout: 361 columns of longitude 0..360 (360 repeats 0), each of 181
// values from latitude -90 to +90; value (lon, lat) at lat + 181 * lon.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

uint64_t BigEndian(const unsigned char* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

double ReadDouble(const unsigned char* p) {
    const uint64_t bits = BigEndian(p, 8);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

float ReadFloat(const unsigned char* p) {
    const uint32_t bits = static_cast<uint32_t>(BigEndian(p, 4));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

int Fail(const char* what) {
    std::fprintf(stderr, "MakeEgm96Table: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Fail("usage: MakeEgm96Table egm96_15.gtx output.cpp");
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return Fail("cannot open the .gtx grid");
    const std::vector<unsigned char> d{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (d.size() < 40) return Fail("grid header truncated");

    const double lat0 = ReadDouble(&d[0]), lon0 = ReadDouble(&d[8]);
    const double dlat = ReadDouble(&d[16]), dlon = ReadDouble(&d[24]);
    const int64_t rows = static_cast<int32_t>(BigEndian(&d[32], 4));
    const int64_t cols = static_cast<int32_t>(BigEndian(&d[36], 4));
    // Whole degrees must fall on grid nodes and the grid must cover the globe.
    if (lat0 != -90 || dlat <= 0 || dlon <= 0 || std::fmod(1.0, dlat) != 0 || std::fmod(1.0, dlon) != 0 ||
        std::fmod(lon0, 1.0) != 0 || (rows - 1) * dlat != 180 || cols * dlon != 360)
        return Fail("unexpected grid layout");
    if (d.size() != static_cast<size_t>(40 + rows * cols * 4)) return Fail("grid size does not match header");
    const int64_t rowStep = static_cast<int64_t>(1 / dlat), colStep = static_cast<int64_t>(1 / dlon);

    std::FILE* out = std::fopen(argv[2], "w");
    if (!out) return Fail("cannot write the table");
    std::fprintf(out, "// Generated at build time from %s; do not edit.\n", argv[1]);
    std::fprintf(out, "extern const float kEgm96OneDegree[361 * 181];\n");
    std::fprintf(out, "const float kEgm96OneDegree[361 * 181] = {\n");
    for (int lon = 0; lon <= 360; ++lon) {
        const int64_t east = (std::lround(lon - lon0) % 360 + 360) % 360;  // degrees east of lon0
        const int64_t col = east * colStep;
        for (int lat = 0; lat <= 180; ++lat) {
            const int64_t row = lat * rowStep;
            std::fprintf(out, "%.9ef,%c", ReadFloat(&d[40 + 4 * (row * cols + col)]), lat % 8 == 7 ? '\n' : ' ');
        }
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "};\n");
    return std::fclose(out) == 0 ? 0 : Fail("write failed");
}
