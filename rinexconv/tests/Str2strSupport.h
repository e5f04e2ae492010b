// RTKLIB's str2str, where Debian's rtklib is installed, re-encodes a
// receiver's RTCM 3 stream as MSM4 (the observation messages the converter
// reads) with the ephemerides: the shared real streams in the form the
// converter takes. Tests without it skip.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace str2str_test {

inline int RunCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool HaveStr2str() { return std::filesystem::exists("/usr/bin/str2str"); }

// The MSM4 form of `source`, written as `name` into `folder`. str2str moves
// the ephemerides' weeks by its own clock (a week late for the shared
// streams); what dates a stream must take that into account.
inline std::string Msm4StreamOf(const std::filesystem::path& folder, const std::filesystem::path& source,
                                const std::string& name) {
    const std::string stream = (folder / name).string();
    // str2str keeps waiting for more input at the end of a file: it is stopped.
    RunCommand("timeout 2 /usr/bin/str2str -in 'file://" + source.string() + "#rtcm3' -out 'file://" + stream +
               "#rtcm3' -msg 1074,1084,1094,1124,1019,1020,1042,1045,1046 >/dev/null 2>&1");
    return stream;
}

}  // namespace str2str_test
