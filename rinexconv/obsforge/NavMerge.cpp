#include "NavMerge.h"

#include "api/TemporaryName.h"
#include "asidetag/AsideTag.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct NavPart {
    std::vector<std::string> header, records;
};

bool ReadPart(const fs::path& path, NavPart& part, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    bool inHeader = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (inHeader) {
            part.header.push_back(line);
            inHeader = line.find("END OF HEADER") == std::string::npos;
        } else {
            part.records.push_back(line);
        }
    }
    if (in.bad()) {
        error = "cannot read " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    const std::string& first = part.header.empty() ? line : part.header.front();
    if (inHeader || first.size() < 21 || first[5] != '3' || first[20] != 'N') {
        error = path.string() + " is not a RINEX 3 navigation file";
        return false;
    }
    return true;
}

// Writes text to a file of its own beside path and renames it into place, so
// that path is either its old self or the whole new text, whoever else
// writes it at the same time. Not flushed to the disk first: the merged file
// can always be made again from the receiver's file, and the flush cost more
// than the merge (see api/OutputFiles.cpp).
bool WriteWhole(const fs::path& path, const std::string& text, std::string& error) {
    // Named as the library names its temporary files, with the machine and
    // the process id, so that the next conversion on this machine into the
    // folder removes it when this run is killed before the rename.
    const std::string suffix = ".~" + asidetag::ThisProcess() + "-XXXXXX";
    std::string temp = (path.parent_path() / ("." + obsmill::NameForTemporary(path.parent_path().string(), path.filename().string(), 1 + suffix.size()) + suffix)).string();
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    const mode_t mask = umask(0);
    umask(mask);
    int failure = fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
    for (size_t done = 0; failure == 0 && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) failure = n < 0 ? errno : EIO;
        else done += size_t(n);
    }
    if (close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && rename(temp.c_str(), path.c_str()) != 0) failure = errno;
    if (failure != 0) {
        unlink(temp.c_str());
        error = "cannot write " + path.string() + ": " + std::strerror(failure);
        return false;
    }
    return true;
}

bool HasLabel(const std::string& line, const char* label) {
    return line.size() > 60 && line.compare(60, std::string(label).size(), label) == 0;
}

}  // namespace

bool MergeNavigationFiles(const std::vector<fs::path>& parts, const fs::path& mixed, std::string& error) {
    std::vector<NavPart> read(parts.size());
    for (size_t i = 0; i < parts.size(); ++i)
        if (!ReadPart(parts[i], read[i], error)) return false;
    if (read.empty()) {
        error = "no navigation files to merge";
        return false;
    }
    std::vector<std::string> out;
    out.push_back(read[0].header[0].substr(0, 20) + "N: GNSS NAV DATA    M: Mixed            RINEX VERSION / TYPE");
    for (const std::string& l : read[0].header)
        if (HasLabel(l, "PGM / RUN BY / DATE")) out.push_back(l);
    for (const NavPart& p : read) {
        bool leap = false;
        for (const std::string& l : p.header) leap = leap || HasLabel(l, "LEAP SECONDS");
        if (!leap) continue;
        for (const std::string& l : p.header)
            if (HasLabel(l, "LEAP SECONDS")) out.push_back(l);
        break;
    }
    for (const NavPart& p : read)
        for (const std::string& l : p.header)
            if (HasLabel(l, "IONOSPHERIC CORR") || HasLabel(l, "TIME SYSTEM CORR")) out.push_back(l);
    out.push_back(std::string(60, ' ') + "END OF HEADER       ");
    for (const NavPart& p : read) out.insert(out.end(), p.records.begin(), p.records.end());

    std::string text;
    for (const std::string& l : out) text += l + "\r\n";
    return WriteWhole(mixed, text, error);
}
