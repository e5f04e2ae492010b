#include "InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

InputState CheckInputFile(const std::string& path, std::string& why) {
    why.clear();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return InputState::Missing;
        why = std::strerror(errno);
        return InputState::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode)                             ? "a folder, not a regular file"
              : S_ISFIFO(st.st_mode)                          ? "a named pipe, not a regular file"
              : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)    ? "a device, not a regular file"
              : S_ISSOCK(st.st_mode)                          ? "a socket, not a regular file"
                                                              : "not a regular file";
        return InputState::Unreadable;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = std::strerror(errno);
        return InputState::Unreadable;
    }
    ::close(fd);
    return InputState::Readable;
}
