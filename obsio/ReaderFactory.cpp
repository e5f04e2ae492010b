#include "obsio/ReaderFactory.h"

#include "obsio/FileNorvix.h"
#include "obsio/FileNorvixSD.h"
#include "obsio/FileRinex.h"
#include "obsio/FileRtcm3.h"

std::unique_ptr<CFileGNSS> CreateReaderByType(int type, const std::string& path) {
    switch (type) {
    case kReaderRaw: return std::make_unique<CFileNorvix>(path);
    case kReaderRinex: return CreateRinexReader(path);
    case kReaderRtcm: return std::make_unique<CFileRTCM>(path);
    case kReaderSingleDifference: return std::make_unique<CFileNorvixSD>(path);
    default: return nullptr;
    }
}

std::unique_ptr<CFileGNSS> CreateReaderByExtension(const std::string& path) {
    return CreateReaderByType(ReaderTypeForExtension(path), path);
}
