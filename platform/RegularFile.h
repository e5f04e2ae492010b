// Reading a file whose name comes from the user's folders: only a regular
// file is opened, and read whole only up to the size a real file of its
// kind can have.
// A FIFO would block the open for ever, a link to a device (/dev/zero) or a
// file gigabytes large would fill the memory; each is refused at once with
// the reason.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

enum class FileReadStatus {
    Read,     // the whole file is in the bytes
    Missing,  // no file of that name
    Refused,  // not a regular file, too large, or unreadable: see why
};

// Reads the whole file into bytes when it is a regular file of at most
// maxBytes. The reason of a refusal is told in the user's language.
FileReadStatus ReadRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes, std::vector<std::uint8_t>& bytes,
                               std::string& why);

// Opens a regular file for reading in binary mode, as fopen(path, "rb")
// does, and only such a file: a folder, a pipe or a device is refused at
// once, and so is a name swapped for one of them while it is opened. Null
// when refused, with the reason (gone, a folder, a pipe or a device, or the
// system's reason it does not open) in why.
std::FILE* OpenRegularFile(const std::filesystem::path& path, std::string& why);
std::FILE* OpenRegularFile(const std::filesystem::path& path);

// Why OpenRegularFile refuses the path; empty when it opens.
std::string RegularFileProblem(const std::filesystem::path& path);

// Reads only the first count bytes (all of a shorter file) of a file that
// ReadRegularFile would read, so that a file can be judged by its start
// before it is read whole; refuses what ReadRegularFile refuses.
FileReadStatus ReadRegularFileStart(const std::filesystem::path& path, std::uint64_t maxBytes, size_t count,
                                    std::vector<std::uint8_t>& bytes, std::string& why);

}  // namespace platform
