/*
 * Cuts an observation file by letting its reader go through it twice: the first pass counts the
 * epochs, the second runs between BeginCut and EndCut and leaves the pieces beside the input.
 * Success is judged by which piece files exist afterwards. CObsFileCut runs this on one thread at
 * a time, with m_running as the guard against a second start.
 */
#include "obsio/ObsFileCut.h"

#include <algorithm>
#include <cctype>

#include "core/Coordinates.h"
#include "core/EnumTexts.h"
#include "obsio/ReaderFactory.h"
#include "platform/Text.h"

namespace {

constexpr const char* kDoneText = "输出解算完成,路径:";
constexpr const char* kNoReaderText = "无法切割: 不支持的文件类型";
constexpr const char* kUnreadableText = "无法切割: 观测文件错误";
constexpr int kMaxPieces = 100;

// Returns the epoch count, or -1 on failure. A missing navigation file is the one negative status
// that still counts as readable. The other outputs are there only because the reader asks for
// them.
int ReadHeader(CFileGNSS& reader) {
    int code = 0, day = 0, first = -1, last = -1, count = 0, brand = 0;
    double height = 0, geoid = 0;
    BLH position;
    std::string receiver, antenna, marker;
    const int status = reader.ReadHeaderInfo(&code, &day, &first, &last, &count, &height, &geoid, &position, &brand,
                                             &receiver, &antenna, &marker, nullptr);
    return status < 0 && status != kHeaderNoNavigation ? -1 : count;
}

// The progress of the caller, and the file whose name the pieces take.
class PieceNaming final : public FileCutProgress {
public:
    PieceNaming(std::filesystem::path input, FileCutProgress* outer) : m_input(std::move(input)), m_outer(outer) {}
    std::filesystem::path InputFile() const override { return m_input; }
    void SetPosition(int epochIndex) override {
        if (m_outer) m_outer->SetPosition(epochIndex);
    }

private:
    std::filesystem::path m_input;
    FileCutProgress* m_outer;
};

// Piece 2 of "a/b.21O" is "a/b_2.21O".
std::filesystem::path PiecePath(const std::filesystem::path& input, int piece) {
    return input.parent_path() /
           platform::Format("%s_%d%s", input.stem().c_str(), piece, input.extension().c_str());
}

}  // namespace

int CutFileTypeForPath(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    if (ext.find("VRX") != std::string::npos) return kReaderRaw;
    if (ext.find('O') != std::string::npos) return kReaderRinex;
    return kReaderRaw;
}

CutResult CutObservationFile(const std::filesystem::path& input, int fileType, int pieces,
                             FileCutProgress* progress) {
    CutResult result;
    std::unique_ptr<CFileGNSS> reader = CreateReaderByType(NormalizeObsFileType(fileType), input.string());
    if (!reader) {
        result.message = kNoReaderText;
        return result;
    }
    const int epochs = ReadHeader(*reader);
    if (epochs <= 0 || pieces < 1) {
        result.message = kUnreadableText;
        return result;
    }
    // Rounds up so that no epoch is left over: 10 epochs in 3 pieces gives 4 each, the last
    // holding 2. Few epochs may fill fewer pieces than asked for; 9 in 6 gives 2 each, which is
    // used up after five.
    int perPiece = epochs / pieces + (epochs % pieces != 0 ? 1 : 0);
    if (perPiece == 0) perPiece = 1;
    // Pieces of an earlier cut would be taken for this one's.
    for (int p = 1; p <= kMaxPieces; ++p) {
        // The error code keeps a missing file from throwing.
        std::error_code ec;
        std::filesystem::remove(PiecePath(input, p), ec);
    }
    reader = CreateReaderByType(NormalizeObsFileType(fileType), input.string());
    if (progress) progress->SetRange(epochs);
    PieceNaming naming(input, progress);
    // The cut must be armed before the header is read again, because that read is the cutting
    // pass. The naming object is a local and has to live until EndCut.
    reader->BeginCut(&naming, perPiece);
    ReadHeader(*reader);
    reader->EndCut();
    result.epochs = epochs;
    // Counting stops at the first missing number.
    for (int p = 1; p <= kMaxPieces && std::filesystem::exists(PiecePath(input, p)); ++p) ++result.pieces;
    if (result.pieces == 0) {
        result.message = kUnreadableText;
        return result;
    }
    result.ok = true;
    result.message = kDoneText + input.parent_path().string() + "/";
    return result;
}

CObsFileCut::~CObsFileCut() { Join(); }

bool CObsFileCut::Start(const std::filesystem::path& input, int fileType, int pieces, FileCutProgress* progress,
                        Done done) {
    if (m_running || pieces < 2 || pieces > kMaxPieces || input.empty()) return false;
    // A finished worker is still joinable, and assigning over a joinable std::thread would
    // terminate the program.
    Join();
    m_running = true;
    m_worker = std::thread([this, input, fileType, pieces, progress, done = std::move(done)] {
        const CutResult result = CutObservationFile(input, fileType, pieces, progress);
        // The flag is still set while done runs, so a Start from inside it returns false. The
        // progress object must live until the worker ends.
        if (done) done(result);
        m_running = false;
    });
    return true;
}

void CObsFileCut::Join() {
    // A thread cannot join itself, so a call from done returns at once.
    if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id()) m_worker.join();
}
