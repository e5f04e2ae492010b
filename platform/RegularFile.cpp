#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

std::string Refusal(const struct stat& st, std::uint64_t maxBytes) {
    if (S_ISDIR(st.st_mode)) return "是文件夹，不是普通文件";
    if (!S_ISREG(st.st_mode)) return "不是普通文件（管道、设备或套接字）";
    return "大小 " + std::to_string(static_cast<std::uint64_t>(st.st_size)) + " 字节，超过此类文件可有的 " +
           std::to_string(maxBytes) + " 字节";
}

bool Acceptable(const struct stat& st, std::uint64_t maxBytes) {
    return S_ISREG(st.st_mode) && st.st_size >= 0 && static_cast<std::uint64_t>(st.st_size) <= maxBytes;
}

}  // namespace

FileReadStatus ReadRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes, std::vector<std::uint8_t>& bytes,
                               std::string& why) {
    bytes.clear();
    why.clear();
    // The name is looked at before it is opened: opening a device can
    // itself act (a tape rewinds), and a FIFO's open waits for a writer.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return FileReadStatus::Missing;
        why = std::strerror(errno);
        return FileReadStatus::Refused;
    }
    if (!Acceptable(st, maxBytes)) {
        why = Refusal(st, maxBytes);
        return FileReadStatus::Refused;
    }
    // Non-blocking, and checked again once open: the name may have been
    // replaced by a FIFO in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return FileReadStatus::Missing;
        why = std::strerror(errno);
        return FileReadStatus::Refused;
    }
    if (::fstat(fd, &st) != 0 || !Acceptable(st, maxBytes)) {
        why = Refusal(st, maxBytes);
        ::close(fd);
        return FileReadStatus::Refused;
    }
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    for (;;) {
        // A file that grows while it is read gets one byte of room past its
        // limit, which tells that it grew too far.
        if (done == bytes.size()) {
            if (bytes.size() > maxBytes) break;
            bytes.resize(std::min<std::uint64_t>(maxBytes + 1, bytes.size() + 65536));
        }
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            ::close(fd);
            bytes.clear();
            return FileReadStatus::Refused;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (done > maxBytes) {
        bytes.clear();
        why = "读取时超过此类文件可有的 " + std::to_string(maxBytes) + " 字节";
        return FileReadStatus::Refused;
    }
    bytes.resize(done);
    return FileReadStatus::Read;
}

std::string RegularFileProblem(const std::filesystem::path& path) {
    // Looked at before anything is opened, as in ReadRegularFile: a FIFO's
    // open would wait for a writer.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? "文件不存在" : std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return Refusal(st, 0);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? "文件不存在" : std::strerror(errno);
    ::close(fd);
    return {};
}

}  // namespace platform
