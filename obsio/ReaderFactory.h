// The two ways a reader is chosen: by the file type an observation file
// keeps, and by a file's extension.
#pragma once

#include <memory>
#include <string>

#include "obsio/FileGNSS.h"

// 1 raw receiver file, 2 RINEX (by the file's version), 5 RTCM 3, 14
// single-difference file; null for any other type.
std::unique_ptr<CFileGNSS> CreateReaderByType(int type, const std::string& path);
// The type ReaderTypeForExtension gives, made by CreateReaderByType.
std::unique_ptr<CFileGNSS> CreateReaderByExtension(const std::string& path);
