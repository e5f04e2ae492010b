#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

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

// A stat or open that failed: a missing file, or the system's reason.
FileReadStatus Failure(std::string& why) {
    if (errno == ENOENT) return FileReadStatus::Missing;
    why = std::strerror(errno);
    return FileReadStatus::Refused;
}

// Opens the file for reading when it is one to read: the descriptor and
// its size, or -1 with the status and the reason.
int OpenAcceptable(const std::filesystem::path& path, std::uint64_t maxBytes, std::uint64_t& size, FileReadStatus& status,
                   std::string& why) {
    status = FileReadStatus::Refused;
    // The name is looked at before it is opened: opening a device can
    // itself act (a tape rewinds), and a FIFO's open waits for a writer.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        status = Failure(why);
        return -1;
    }
    if (!Acceptable(st, maxBytes)) {
        why = Refusal(st, maxBytes);
        return -1;
    }
    // Non-blocking, and checked again once open: the name may have been
    // replaced by a FIFO in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        status = Failure(why);
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !Acceptable(st, maxBytes)) {
        why = Refusal(st, maxBytes);
        ::close(fd);
        return -1;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    status = FileReadStatus::Read;
    return fd;
}

// Reads from the descriptor into bytes (sized to what is expected) until
// the end or until more than limit bytes are in; closes it. False, with
// the reason, when a read fails.
bool ReadUpTo(int fd, std::uint64_t limit, std::vector<std::uint8_t>& bytes, std::string& why) {
    size_t done = 0;
    for (;;) {
        // A file that grows while it is read gets one byte of room past its
        // limit, which tells that it grew too far.
        if (done == bytes.size()) {
            if (bytes.size() > limit) break;
            bytes.resize(std::min<std::uint64_t>(limit + 1, bytes.size() + 65536));
        }
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            ::close(fd);
            bytes.clear();
            return false;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return true;
}

// Reads at most limit bytes of a file to read (one more when it has more,
// which tells so).
FileReadStatus ReadAtMost(const std::filesystem::path& path, std::uint64_t maxBytes, std::uint64_t limit,
                          std::vector<std::uint8_t>& bytes, std::string& why) {
    bytes.clear();
    why.clear();
    std::uint64_t size = 0;
    FileReadStatus status = FileReadStatus::Refused;
    const int fd = OpenAcceptable(path, maxBytes, size, status, why);
    if (fd < 0) return status;
    bytes.resize(static_cast<size_t>(std::min(size, limit)));
    return ReadUpTo(fd, limit, bytes, why) ? FileReadStatus::Read : FileReadStatus::Refused;
}

}  // namespace

FileReadStatus ReadRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes, std::vector<std::uint8_t>& bytes,
                               std::string& why) {
    const FileReadStatus status = ReadAtMost(path, maxBytes, maxBytes, bytes, why);
    if (status == FileReadStatus::Read && bytes.size() > maxBytes) {
        bytes.clear();
        why = "读取时超过此类文件可有的 " + std::to_string(maxBytes) + " 字节";
        return FileReadStatus::Refused;
    }
    return status;
}

FileReadStatus ReadRegularFileStart(const std::filesystem::path& path, std::uint64_t maxBytes, size_t count,
                                    std::vector<std::uint8_t>& bytes, std::string& why) {
    const FileReadStatus status = ReadAtMost(path, maxBytes, count, bytes, why);
    if (bytes.size() > count) bytes.resize(count);
    return status;
}

std::FILE* OpenRegularFile(const std::filesystem::path& path, std::string& why) {
    why.clear();
    std::uint64_t size = 0;
    FileReadStatus status = FileReadStatus::Refused;
    const int fd = OpenAcceptable(path, std::numeric_limits<std::uint64_t>::max(), size, status, why);
    if (fd < 0) {
        if (status == FileReadStatus::Missing) why = "文件不存在";
        return nullptr;
    }
    // The descriptor is a regular file's: its reads block as a plain open's.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        why = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

std::FILE* OpenRegularFile(const std::filesystem::path& path) {
    std::string why;
    return OpenRegularFile(path, why);
}

std::string RegularFileProblem(const std::filesystem::path& path) {
    std::string why;
    if (std::FILE* file = OpenRegularFile(path, why)) std::fclose(file);
    return why;
}

}  // namespace platform
