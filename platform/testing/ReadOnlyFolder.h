// A folder in which no file can be created, renamed or removed while the
// guard lives, for tests of what the program does where it cannot write.
// File permissions do not stop root (tests run as root in CI): there the
// folder gets the file system's immutable attribute, which binds root too
// (it needs a file system that keeps the attribute, ext4 among them, and
// the right to set it). Whether the folder really refuses a new file is
// tried before the test relies on it; when nothing makes it refuse, WhyNot
// says why and the test skips.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace vtest {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path folder) : m_folder(std::move(folder)) {
        namespace fs = std::filesystem;
        if (::geteuid() != 0) {
            std::error_code ignored;
            m_oldPerms = fs::status(m_folder, ignored).permissions();
            fs::permissions(m_folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove, ignored);
            m_chmodded = true;
        } else if (!SetImmutable(true)) {
            m_whyNot = std::string("the immutable attribute cannot be set on ") + m_folder.string() + ": " +
                       std::strerror(errno);
            return;
        }
        if (CanCreate()) m_whyNot = "a file can still be created in " + m_folder.string();
    }
    ~ReadOnlyFolder() {
        if (m_immutable) SetImmutable(false);
        if (m_chmodded) {
            std::error_code ignored;
            std::filesystem::permissions(m_folder, m_oldPerms, ignored);
        }
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool Holds() const { return m_whyNot.empty(); }
    const std::string& WhyNot() const { return m_whyNot; }

private:
    bool SetImmutable(bool on) {
        const int fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        const int error = errno;
        ::close(fd);
        errno = error;
        if (done) m_immutable = on;
        return done;
    }
    bool CanCreate() const {
        const std::filesystem::path probe = m_folder / ".write-probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        ::close(fd);
        ::unlink(probe.c_str());
        return true;
    }

    std::filesystem::path m_folder;
    std::string m_whyNot;
    std::filesystem::perms m_oldPerms = std::filesystem::perms::none;
    bool m_chmodded = false;
    bool m_immutable = false;
};

}  // namespace vtest
