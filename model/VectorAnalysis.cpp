#include "model/VectorAnalysis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "model/StaticSolveRoad.h"
#include "model/Vector.h"
#include "platform/MessageTarget.h"
#include "platform/Text.h"

namespace {

constexpr uint32_t kWmSolverNotify = platform::kWmUser + 100;
constexpr int kVectorDone = 50101;
constexpr int kPairRecord = 50102;
constexpr int kHintVectorChanged = 127;
constexpr double kMsMetres = 299792.458;  // light travel in one millisecond
constexpr int kRecordValues = 6;          // the solver's record has room for six values
constexpr const char* kReportSuffix = "数据分析报告";

const char* const kHeadings[CVectorAnalysis::kBlocks] = {
    "GPS Obs. Num:%d\r\n",           "BDS(B1I B2I B3I) Obs. Num:%d\r\n", "Glonass Obs. Num:%d\r\n",
    "Galileo Obs. Num:%d\r\n",       "BD3 (B1C B2A B2B)Obs. Num:%d\r\n", "BD3 (B1A B3A B3Q)Obs. Num:%d\r\n",
    "XW (F1 B2b B3A)Obs. Num:%d\r\n",
};

double RoundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// A file title as one file-name component: the report stays in its folder.
std::string OneComponent(const std::string& text) {
    std::string out;
    for (char c : text) out += (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    return out;
}

}  // namespace

CVectorAnalysis::CVectorAnalysis(VectorAnalysisHost& host) : m_host(host), m_info(std::make_unique<tagSOLVEINFO>()) {
    std::memset(m_info.get(), 0, sizeof *m_info);
    m_info->cancelWord = 1;
}

CVectorAnalysis::~CVectorAnalysis() {
    if (m_worker.joinable()) std::atomic_ref<int32_t>(m_info->cancelWord).store(1);
    JoinWorker();
}

int CVectorAnalysis::BlockOfSatellite(int s) {
    if (s <= 37) return 0;
    if (s >= 141 && s <= 203) return 1;
    if (s >= 38 && s <= 61) return 2;
    if (s >= 71 && s <= 106) return 3;
    if (s >= 211 && s <= 273) return 4;
    if (s >= 281 && s <= 343) return 5;
    if (s >= 401 && s <= 801) return 6;
    return -1;
}

bool CVectorAnalysis::Start(StaticSolveRoad& road, platform::MessageTarget* target, uint32_t notifyHandle) {
    // A run that is still stopping counts as running: its worker uses the record.
    if (!m_idle || m_worker.joinable() || m_vectors.empty()) return false;
    m_road = &road;
    m_target = target;
    m_handle = notifyHandle;
    m_index = 0;
    m_reportText.clear();
    m_finished = m_cancelled = false;
    if (!BeginVector()) return false;
    m_idle = false;
    std::atomic_ref<int32_t>(m_info->cancelWord).store(0);
    StartWorker();
    return !m_idle;
}

bool CVectorAnalysis::BeginVector() {
    m_current = m_vectors[static_cast<size_t>(m_index)];
    m_title = m_current->GetFileTitlePair();
    const std::filesystem::path folder = std::filesystem::path(m_host.GetProjectFolder()) / "Report" / "Static Baseline";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    m_folderText = folder.string() + "/";
    m_reportPath = (folder / (OneComponent(m_title + kReportSuffix) + ".csv")).string();
    // An old report that stays would be appended to: refuse instead.
    std::filesystem::remove(m_reportPath, ec);
    if (std::filesystem::exists(m_reportPath)) {
        m_host.ReportError(m_reportPath + ": " + (ec ? ec.message() : std::string("cannot be replaced")));
        return false;
    }
    m_pairs.clear();
    for (AnalysisSystemStats& s : m_stats) s = AnalysisSystemStats{};
    const int32_t cancel = std::atomic_ref<int32_t>(m_info->cancelWord).load();
    std::memset(m_info.get(), 0, sizeof *m_info);
    m_info->cancelWord = cancel;
    m_info->hNotifyWindow = m_handle;
    m_progress = 0;
    return true;
}

void CVectorAnalysis::StartWorker() {
    m_host.PrepareVector(*m_current);
    m_work = m_current->MakeWorkCopy();
    auto* vector = static_cast<CVector*>(m_work.get());
    try {
        m_worker = std::thread([this, vector] {
            try {
                vector->RunStaticSolve(*m_road, *m_info, StaticSolveRoad::kModeAnalyse);
            } catch (...) {
                // The run object reports its own failures; the end message always follows.
            }
            if (m_target) m_target->Post(kWmSolverNotify, kVectorDone, 0);
        });
    } catch (const std::system_error& e) {
        m_idle = true;
        m_host.ReportError(std::string("analysis worker: ") + e.what());
    }
}

void CVectorAnalysis::JoinWorker() {
    if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id()) m_worker.join();
}

void CVectorAnalysis::RequestStop() {
    if (m_idle) return;
    std::atomic_ref<int32_t>(m_info->cancelWord).store(1);
    m_cancelled = true;
}

intptr_t CVectorAnalysis::OnNotify(int code, intptr_t lParam) {
    if (code == kPairRecord) {
        if (lParam) {
            AddPairRecord(*reinterpret_cast<const PairAnalysisRecord*>(lParam));
        } else {
            m_reportText += MakeSummary(m_title);
        }
        return 0;
    }
    if (code != kVectorDone || m_idle) return 0;
    JoinWorker();
    // A refused run leaves the vector's solution as it was, and so does one
    // the user stopped before it finished.
    if (m_work && m_current->TakesRunOf(*m_work)) m_current->TakeSolution(*m_work);
    m_work.reset();
    m_host.OnVectorAnalysed(m_current);
    m_current->SetSelected(0);
    if (m_cancelled) {
        m_idle = true;
        return 0;
    }
    if (++m_index < GetVectorCount() && BeginVector()) {
        StartWorker();
        return 0;
    }
    m_idle = true;
    m_finished = true;
    return 0;
}

void CVectorAnalysis::AddPairRecord(const PairAnalysisRecord& r) {
    std::FILE* file = m_reportPath.empty() ? nullptr : std::fopen(m_reportPath.c_str(), "a");
    std::string line = platform::Format("%8.2f, %3d, %3d, ", r.time, r.refSat, r.sat);
    const int block = BlockOfSatellite(r.sat);
    // The record says how many values it carries (the heading shows it);
    // a value past the room of the record or of the statistics is absent.
    const int n = std::min<int>(static_cast<uint16_t>(r.kind), AnalysisSystemStats::kSlots);
    for (AnalysisSystemStats& s : m_stats) s.valueCount = n;
    for (int i = 0; i < std::min(n, kRecordValues); ++i) {
        if (r.codes[i] == 0) continue;
        double v = r.values[i];
        if (std::fabs(v) < 1e-20) {
            line += "             ,";
            continue;
        }
        if (i < 3) {
            const double k = RoundHalfAway(v / kMsMetres);
            if (k != 0) {
                v -= k * 0.001 * 299792458.0;
                m_host.WriteLog(platform::Format("!!!!!! %10s, (%3d - %3d), 1MS Error\n",
                                                 AnalysisTimeText(r.time).c_str(), r.refSat, r.sat));
            }
            if (std::fabs(v) > 300) continue;
        } else {
            const double f = v - RoundHalfAway(v);
            if (std::fabs(f - 0.5) < 0.15 || std::fabs(f + 0.5) < 0.15)
                m_host.WriteLog(platform::Format("------ %10s, (%3d - %3d),L%d amb %13.3f HalfWave.\n",
                                                 AnalysisTimeText(r.time).c_str(), r.refSat, r.sat, i - 2, v));
            v = f;
        }
        if (block >= 0) {
            AnalysisSystemStats& s = m_stats[block];
            ++s.count[i];
            s.sumSquares[i] += v * v;
            if (std::fabs(v) > std::fabs(s.largest[i])) s.largest[i] = v;
        }
        line += platform::Format("%13.3f,", v);
    }
    if (file) {
        std::fputs((line + "\n").c_str(), file);
        std::fclose(file);
    }
    bool found = false;
    for (AnalysisPairCount& p : m_pairs)
        if (p.refSat == r.refSat && p.sat == r.sat) {
            ++p.epochs;
            found = true;
            break;
        }
    if (!found) m_pairs.push_back({r.refSat, r.sat, 1});
    m_progress = r.seconds;
}

std::string CVectorAnalysis::MakeSummary(const std::string& title) const {
    const auto block = [this](int b) {
        const AnalysisSystemStats& s = m_stats[b];
        std::string out = platform::Format(kHeadings[b], s.valueCount);
        for (int j = 0; j < s.valueCount && j < AnalysisSystemStats::kSlots; ++j)
            out += platform::Format("%6d, %6.3f, %6.3f\r\n", s.count[j], s.largest[j],
                                    s.count[j] ? 0.5 * std::sqrt(s.sumSquares[j] / s.count[j]) : 0.0);
        return out;
    };
    std::string out = title + ":\r\n\r\n" + block(0) + "\r\n" + block(1) + block(4) + block(5) + "\r\n" + block(2) +
                      "\r\n" + block(3) + "\r\n" + block(6) + "\r\n--------------------------\r\n\r\n";
    return out;
}
