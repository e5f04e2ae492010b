/*
 * Builds the whole check in memory before it touches the disk. WriteNetworkCheck sends the heading
 * and the sections its options switch on through one CR LF writer over a string stream. The
 * finished bytes then go to an aside file, which is renamed onto the target path. A step that
 * fails on the way fills the error text and returns false, leaving the target as it was.
 */
#include "shell/views/NetworkCheck.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Coordinates.h"
#include "document/VestrelDoc.h"
#include "model/MyObjectSet.h"
#include "model/Station.h"
#include "platform/AsideFile.h"
#include "platform/Text.h"
#include "processing/Geodetic.h"
#include "processing/Graph.h"

namespace views {

namespace {

// The test is strictly less: a pair exactly 100 m apart is not listed.
constexpr double kSamePointMetres = 100.0;

std::string Stars() { return std::string(92, '*'); }

void WriteHeading(platform::CrLfWriter& out, const CVestrelDoc& doc, std::time_t now) {
    char when[64] = {};
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(when, sizeof when, "%Y-%m-%d  %H:%M:%S", &local);
    const std::string system = doc.GetGeodetic() ? doc.GetGeodetic()->GetDatum().name.Str() : std::string();
    out.WriteLine("");
    out.WriteLine(std::string(33, ' ') + "网图检测结果" + std::string(32, ' '));
    out.WriteLine(std::string(92, ' '));
    out.WriteLine(Stars());
    out.WriteLine("");
    out.Printf("1.%s:\n", "工程属性");
    out.Printf("        a.%s: %s\n", "任务名", doc.GetProjectName().c_str());
    out.Printf("        b.%s: %s\n", "创建时间", when);
    out.Printf("        c.%s: %s\n", "坐标系名", system.c_str());
    out.WriteLine("");
    out.WriteLine(Stars());
    out.WriteLine("");
    out.WriteLine("");
    out.WriteLine(Stars());
    out.WriteLine("");
}

// Each pair is measured once because j starts after i: four stations give six distances. The work
// grows with the square of the station count.
void WriteNeighbours(platform::CrLfWriter& out, const CVestrelDoc& doc) {
    out.Printf("%s\n", "检查网图临近点...");
    const int n = doc.GetStationCount();
    for (int i = 0; i < n; ++i) {
        const CStation* a = doc.GetStation(i);
        if (!a) continue;
        XYZ pa;
        // Cartesian coordinates make the distance a straight line in space, so a difference in
        // height counts as well as one in plan.
        pa.FromBLH(a->GetApproxPosition());
        for (int j = i + 1; j < n; ++j) {
            const CStation* b = doc.GetStation(j);
            if (!b) continue;
            XYZ pb;
            pb.FromBLH(b->GetApproxPosition());
            const double d = std::sqrt((pa.X - pb.X) * (pa.X - pb.X) + (pa.Y - pb.Y) * (pa.Y - pb.Y) +
                                       (pa.Z - pb.Z) * (pa.Z - pb.Z));
            if (d < kSamePointMetres)
                out.Printf("    %s %s: %s %s %s: %s : %.3lf，%s?\n", "距离", "站点", a->GetName().c_str(), "和",
                           "站点", b->GetName().c_str(), d, "同一个点");
        }
    }
    out.Write("\n\n");
}

}  // namespace

std::string NetworkCheckPath(const CVestrelDoc& doc) { return doc.GetProjectPathName() + ".chk"; }

bool WriteNetworkCheck(CVestrelDoc& doc, const std::string& path, const NetworkCheckOptions& options,
                       std::time_t now, std::string& error) {
    std::ostringstream text;
    platform::CrLfWriter out(text);
    WriteHeading(out, doc, now);
    out.Printf("2.%s:\n", "网图检测详细信息");
    if (options.neighbours) WriteNeighbours(out, doc);
    if (options.connectivity) {
        out.Printf("%s\n", "检查连通性...");
        // Both sets are dereferenced, so without either one the section keeps only its title.
        if (doc.GetStationSet() && doc.GetVectorSet())
            CheckNetworkConnectivity(*doc.GetStationSet(), *doc.GetVectorSet(), &out);
        out.Write("\n");
    }
    out.WriteLine(Stars());

    const std::string temp = platform::AsideName(path).string();
    {
        // Binary mode leaves the line ends as the writer made them.
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        if (!file) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        const std::string bytes = text.str();
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes what the stream still buffers, so a full disk may show only in the test
        // after it.
        file.close();
        if (!file) {
            error = path + ": " + std::strerror(errno);
            std::filesystem::remove(temp);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        // The message is taken first, since the remove below overwrites ec.
        error = path + ": " + ec.message();
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace views
