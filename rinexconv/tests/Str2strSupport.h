// RTKLIB's str2str, where Debian's rtklib is installed, re-encodes a
// receiver's RTCM 3 stream as MSM4 (the observation messages the converter
// reads) with the ephemerides: the shared real streams in the form the
// converter takes. Tests without it skip.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "obsio/tests/support/RtcmStreamSupport.h"

namespace str2str_test {

inline int RunCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool HaveStr2str() { return std::filesystem::exists("/usr/bin/str2str"); }

// Whether process `pid` holds `path` open and has read it to `size` bytes.
inline bool HasReadWhole(pid_t pid, const std::filesystem::path& path, std::uintmax_t size) {
    std::error_code ec;
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    const std::filesystem::path wanted = std::filesystem::canonical(path, ec);
    for (const auto& fd : std::filesystem::directory_iterator(proc / "fd", ec)) {
        std::error_code link;
        if (std::filesystem::read_symlink(fd.path(), link) != wanted || link) continue;
        std::ifstream info(proc / "fdinfo" / fd.path().filename());
        for (std::string key; info >> key;) {
            std::uintmax_t value = 0;
            info >> value;
            if (key == "pos:") return value >= size;
        }
    }
    return false;
}

// Whether str2str's stream server, every thread of `pid` but its main one,
// sleeps between two of its cycles now. A cycle reads the input until it
// has no more, converting and writing each piece it read, and only then
// sleeps; the main thread only ever sleeps. `why` says what could not be
// read.
inline bool ServerSleeps(pid_t pid, std::string& why) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    const std::string main = std::to_string(pid);
    const std::string sleeps[] = {std::to_string(SYS_clock_nanosleep),
#ifdef SYS_nanosleep
                                  std::to_string(SYS_nanosleep)
#endif
    };
    std::error_code ec;
    bool server = false;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        if (task.path().filename() == main) continue;
        std::ifstream in(task.path() / "syscall");
        std::string call;
        if (!(in >> call)) {
            why = "cannot read " + (task.path() / "syscall").string();
            return false;
        }
        if (std::find(std::begin(sleeps), std::end(sleeps), call) == std::end(sleeps)) return false;
        server = true;
    }
    return server;
}

// The MSM4 form of `source`, written as `name` into `folder`. str2str moves
// the ephemerides' weeks by its own clock (a week late for the shared
// streams); what dates a stream must take that into account.
inline std::string Msm4StreamOf(const std::filesystem::path& folder, const std::filesystem::path& source,
                                const std::string& name) {
    const std::string stream = (folder / name).string();
    const std::string in = "file://" + source.string() + "#rtcm3", out = "file://" + stream + "#rtcm3";
    const pid_t pid = fork();
    if (pid < 0) return stream;
    if (pid == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execl("/usr/bin/str2str", "str2str", "-in", in.c_str(), "-out", out.c_str(), "-msg",
              "1074,1084,1094,1124,1019,1020,1042,1045,1046", static_cast<char*>(nullptr));
        _exit(127);
    }
    // str2str keeps waiting for more input at the end of a file: it is
    // stopped (and closes its output whole) once it has read the whole file
    // and its server has slept after that, which it does only when it has
    // converted and written everything it read. The limit only catches a
    // str2str that never gets there; a loaded machine just takes longer.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(source, ec);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    std::string why;
    int status = 0;
    bool converted = false;
    while (!converted && why.empty() && std::chrono::steady_clock::now() < limit) {
        if (waitpid(pid, &status, WNOHANG) == pid) return stream;   // it ended by itself
        // In this order: a sleep seen after the whole file was read follows
        // the conversion of its last piece.
        converted = HasReadWhole(pid, source, size) && ServerSleeps(pid, why);
        if (!converted) usleep(10000);
    }
    if (!converted)
        ADD_FAILURE() << "str2str did not convert " << source << (why.empty() ? " within five minutes" : ": " + why);
    kill(pid, SIGINT);
    waitpid(pid, &status, 0);
    return stream;
}

// The MSM4 form of `source` with the source's own frames that are no
// observation (ephemerides, station messages) in place of those str2str
// wrote, each before the same epoch as in the source: str2str's own
// ephemerides carry weeks moved by its clock, and only the source's date
// the stream as the receiver did. `crc` seals nothing; it tells frames.
inline std::string Msm4StreamWithOwnEphemeridesOf(const std::filesystem::path& folder,
                                                  const std::filesystem::path& source, const std::string& name,
                                                  rtcmtest::Crc24Function crc) {
    const std::string reencoded = Msm4StreamOf(folder, source, name + ".str2str");
    const auto isMsm = [](const std::vector<uint8_t>& f) {
        const auto number = rtcmtest::GetBits(f, 24, 12);
        return number >= 1071 && number <= 1137 && number % 10 >= 1 && number % 10 <= 7;
    };
    // The source's other frames by the number of epochs before them.
    std::vector<std::pair<int, std::vector<uint8_t>>> others;
    int epochs = 0;
    for (const auto& f : rtcmtest::SplitFrames(rtcmtest::ReadFrameFile(source), crc)) {
        if (!isMsm(f)) others.emplace_back(epochs, f);
        else if (rtcmtest::GetBits(f, 78, 1) == 0) ++epochs;
    }
    std::vector<uint8_t> stream;
    auto append = [&stream](const std::vector<uint8_t>& f) { stream.insert(stream.end(), f.begin(), f.end()); };
    size_t next = 0;
    epochs = 0;
    bool epochStart = true;
    for (const auto& f : rtcmtest::SplitFrames(rtcmtest::ReadFrameFile(reencoded), crc)) {
        if (!isMsm(f)) continue;
        for (; epochStart && next < others.size() && others[next].first <= epochs; ++next) append(others[next].second);
        append(f);
        epochStart = rtcmtest::GetBits(f, 78, 1) == 0;
        if (epochStart) ++epochs;
    }
    for (; next < others.size(); ++next) append(others[next].second);
    const std::string path = (folder / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()),
                                                static_cast<std::streamsize>(stream.size()));
    std::filesystem::remove(reencoded);
    return path;
}

}  // namespace str2str_test
