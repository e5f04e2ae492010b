// How a station shows itself: its list row, its properties, its map symbol
// with the hover highlight, and its block of the results texts.
#include <cmath>
#include <cstdlib>

#include "core/EnumTexts.h"
#include "model/ActiveProject.h"
#include "model/ProjectGeodesy.h"
#include "model/Station.h"
#include "model/StationFile.h"
#include "platform/Canvas.h"
#include "platform/Text.h"
#include "platform/ui/ListRows.h"
#include "platform/ui/PropertyGrid.h"

namespace {

constexpr int kStationImage = 16;
constexpr platform::COLORREF kErrorColour = platform::RGB(128, 0, 0);
// The ideographic space that pads the columns of the results text.
constexpr const char* kWideSpace = "\xE3\x80\x80";

int Trunc(double v) { return static_cast<int>(std::trunc(v)); }

std::string Fixed4(double v) { return platform::Format("%.4lf", v); }
std::string Lat5(double radians) { return BLH(radians, 0.0, 0.0).LatitudeText(5); }
std::string Lon5(double radians) { return BLH(0.0, radians, 0.0).LongitudeText(5); }

platform::GridProperty ReadOnly(const std::string& name, const std::string& value) {
    platform::GridProperty p;
    p.name = name;
    p.value = value;
    p.description = name;
    return p;
}

const char* ConstraintText(int kind, int fromXyz) {
    switch (kind) {
    case kKnownNE: return "固定xy";
    case kKnownNEH: return "固定xyH";
    case kKnownHeight: return "固定H";
    case kKnownBLH: return fromXyz ? "固定XYZ" : "固定BLH";
    case kKnownBL: return "固定BL";
    default: return nullptr;
    }
}

}  // namespace

void CStation::FillListRow(CVestrelDoc*, int row, platform::ListRows* list, bool rowExists) {
    const std::string number = platform::Format("%d", row + 1);
    if (!rowExists || row < 0 || row >= list->RowCount()) {
        row = list->InsertRow(row < 0 ? list->RowCount() : row, number);
        if (row < 0) return;
        list->SetRowData(row, this);
        list->SetImage(row, kStationImage);
    } else {
        list->SetText(row, 0, number);
    }
    list->SetText(row, 1, GetName());
    if (m_file) {
        list->SetText(row, 2, m_file->GetStartTimeText());
        list->SetText(row, 3, m_file->GetEndTimeText());
    }
    if (m_role == kStationRover) return;
    double B = 0, L = 0, h = 0, N = 0, E = 0, H = 0;
    const bool solved = ComputeGridCoordinates(GetActiveProjectGeodesy(), B, L, h, N, E, H);
    const char* constraint = m_knownActive ? ConstraintText(m_knownKind, m_knownFromXyz) : nullptr;
    list->SetText(row, 4, constraint ? constraint : solved ? "已解算" : "未知点");
    list->SetText(row, 5, Lat5(B));
    list->SetText(row, 6, Lon5(L));
    list->SetText(row, 7, Fixed4(h));
    list->SetText(row, 8, Fixed4(N));
    list->SetText(row, 9, Fixed4(E));
    list->SetText(row, 10, Fixed4(H));
}

int CStation::FillPropertyGrid(platform::PropertyGrid* grid) {
    const ProjectGeodesy* project = GetActiveProjectGeodesy();
    if (!grid || !project || !m_file) return 0;
    double B = 0, L = 0, h = 0, N = 0, E = 0, H = 0;
    ComputeGridCoordinates(project, B, L, h, N, E, H);
    const auto group = grid->AddGroup("站点信息细节");
    grid->AddProperty(group, ReadOnly("开始时间", m_file->GetStartTimeText()));
    grid->AddProperty(group, ReadOnly("结束时间", m_file->GetEndTimeText()));
    grid->AddProperty(group, ReadOnly("接收机", m_file->GetReceiverId()));
    grid->AddProperty(group, ReadOnly("接收机类型", GetReceiverMakerName(m_file->GetReceiverBrand())));
    grid->AddProperty(group, ReadOnly("天线类型", m_file->GetAntennaType()));
    grid->AddProperty(group, ReadOnly("采样率(ms)", platform::Format("%d", m_file->GetInterval())));
    grid->AddProperty(group, ReadOnly("观测值", platform::Format("%d", m_file->GetEpochCount())));
    const auto single = grid->AddGroup("单点定位");
    grid->AddProperty(single, ReadOnly("WGS84纬度", Lat5(B)));
    grid->AddProperty(single, ReadOnly("WGS84经度", Lon5(L)));
    grid->AddProperty(single, ReadOnly("大地高", Fixed4(h)));
    const auto local = grid->AddGroup("当地坐标");
    grid->AddProperty(local, ReadOnly("北", Fixed4(N)));
    grid->AddProperty(local, ReadOnly("东", Fixed4(E)));
    grid->AddProperty(local, ReadOnly("高", Fixed4(H)));
    return 1;
}

namespace {

// The error ellipse as a closed cubic Bézier path of 13 points, turned by
// phi and moved to (x, y).
void DrawEllipsePath(platform::Canvas* dc, int x, int y, int a, int b, double phi) {
    const int u = Trunc(a * 0.2761423749154), v = Trunc(b * 0.2761423749154);
    const int p = Trunc(a / 2.0), q = Trunc(b / 2.0);
    const platform::Point local[13] = {{-p, 0}, {-p, -v}, {-u, -q}, {0, -q}, {u, -q}, {p, -v}, {p, 0},
                                       {p, v},  {u, q},   {0, q},   {-u, q}, {-p, v}, {-p, 0}};
    platform::Point pts[13];
    const double c = std::cos(phi), s = std::sin(phi);
    for (int i = 0; i < 13; ++i)
        pts[i] = {x + Trunc(local[i].x * c + local[i].y * s), y + Trunc(local[i].y * c - local[i].x * s)};
    dc->SelectPen({platform::PenStyle::Dot, 1, kErrorColour});
    dc->MoveTo(pts[0].x, pts[0].y);
    dc->LineTo(pts[6].x, pts[6].y);
    dc->MoveTo(pts[3].x, pts[3].y);
    dc->LineTo(pts[9].x, pts[9].y);
    dc->SelectPen(platform::Pen::Solid(kErrorColour, 2));
    dc->PolyBezier(pts);
}

int Clamp500(int v) { return std::abs(v) > 500 ? 500 : v; }

}  // namespace

void CStation::DrawSymbol(platform::Canvas* dc, bool highlight, const StationDrawContext& ctx, bool full) {
    if (!dc || m_role == kStationRover) return;
    const int x = m_screenX, y = m_screenY;
    const ProjectGeodesy* project = ctx.project;
    const bool constrained = m_knownActive && GetKnownType() != -1;
    const platform::Pen oldPen = dc->SelectPen(platform::Pen::Solid(kErrorColour, 1));
    const platform::Brush oldBrush = dc->SelectBrush(platform::Brush::Null());
    if (full && m_inAdjustment && !constrained && project) {
        const double M = ctx.magnification;
        if (ctx.flags & kDrawStationEllipse) {
            double A = 0, Bx = 0, phi = 0, factor = 0;
            const auto axes = [&](double varA, double varB, double cov, bool guard) {
                ErrorEllipse(varA, varB, cov, A, Bx, phi);
                if (guard && std::fabs(varA - varB) <= 1e-30) phi = 0.0;
            };
            if (project->Is2DAdjusted() && m_2dCov[0] > 1e-30) {
                axes(m_2dCov[0], m_2dCov[1], m_2dCov[2], true);
                factor = 10.0 * M;
            } else if (project->Is3DAdjusted() && std::fabs(m_3dCov[0] - m_3dCov[1]) > 1e-30) {
                axes(m_3dCov[0], m_3dCov[1], m_3dCov[3], false);
                factor = 6.2e7 * M;
            } else if (project->IsFreeAdjusted()) {
                axes(m_freeCov[0], m_freeCov[1], m_freeCov[3], true);
                factor = 6.2e7 * M;
            }
            DrawEllipsePath(dc, x, y, Clamp500(Trunc(A * factor)), Clamp500(Trunc(Bx * factor)), phi);
        }
        if (ctx.flags & kDrawStationHeightBar) {
            const auto root = [](double var) { return var < 0 ? 0.0 : std::sqrt(var); };
            double v = 0.0;
            if (project->IsHeightFitted() && m_fittedHeightError > 1e-30)
                v = m_fittedHeightError;
            else if (project->Is2DAdjusted() && m_2dCov[0] > 1e-30)
                v = root(m_freeCov[2]);
            else if (project->Is3DAdjusted() && std::fabs(m_3dCov[0] - m_3dCov[1]) > 1e-30)
                v = root(m_3dCov[2]);
            else if (project->IsFreeAdjusted())
                v = root(m_freeCov[2]);
            const int t = Clamp500(5 * Trunc(M * v));
            dc->SelectPen(platform::Pen::Solid(kErrorColour, 1));
            dc->Rectangle(x - 2, y - t, x + 2, y + t);
        }
    }
    platform::COLORREF colour = platform::RGB(128, 128, 0);
    if (highlight) {
        m_highlighted = 1;
        colour = platform::RGB(255, 255, 0);
    } else if (IsSelected()) {
        colour = platform::RGB(255, 0, 0);
    }
    dc->SelectPen(platform::Pen::Solid(colour, 1));
    dc->SelectBrush(platform::Brush::Solid(colour));
    const platform::COLORREF oldText = dc->SetTextColor(colour);
    if (full && constrained) {
        const platform::Point triangle[3] = {{x, y + 9}, {x - 8, y - 3}, {x + 8, y - 3}};
        dc->Polygon(triangle);
    } else {
        dc->Ellipse(x - 5, y - 5, x + 5, y + 5);
    }
    if (!ctx.fixedPointName.empty() && ctx.fixedPointName == GetName()) dc->Ellipse(x - 4, y - 4, x + 4, y + 4);
    const unsigned oldAlign = dc->SetTextAlign(platform::kTaCenter | platform::kTaTop);
    dc->TextOut(x, y + 9, GetName());
    dc->SetTextAlign(oldAlign);
    dc->SetTextColor(oldText);
    dc->SelectBrush(oldBrush);
    dc->SelectPen(oldPen);
}

int CStation::HitTest(int x, int y, platform::Canvas* dc, int mode, const StationDrawContext& context) {
    if (mode != -1) {
        if (std::abs(x - m_screenX) + std::abs(y - m_screenY) < 11) return 1;
        if (mode == 0) return 0;
    }
    if (m_highlighted) {
        DrawSymbol(dc, false, context, true);
        m_highlighted = 0;
    }
    return 0;
}

void CStation::WriteCoordinateText(int mode, std::FILE* f, const ProjectGeodesy* project) const {
    if (!f || (mode != 0 && mode != 1)) return;
    const bool freeDone = project && project->IsFreeAdjusted();
    const bool done3D = project && project->Is3DAdjusted();
    const bool done2D = project && project->Is2DAdjusted();
    const bool heightDone = project && project->IsHeightFitted();
    const std::string pad2 = std::string(kWideSpace) + kWideSpace;
    if (mode == 1) {
        if (m_role == kStationRover) return;
        std::fprintf(f, "%s\n", GetName().c_str());
        std::fprintf(f, "%s: %s   %s   %10.4lf\n", "单点", Lat5(m_approx.B).c_str(), Lon5(m_approx.L).c_str(),
                     m_approx.H);
        const auto wide = [](double v) { return platform::Format("%15.4lf", v); };
        if (m_knownActive > 0 && m_knownKind == kKnownNEH) {
            std::fprintf(f, "%s: %15.4lf,%15.4lf,%15.4lf,", "固定", m_known[0], m_known[1], m_known[2]);
        } else if (done2D && heightDone) {
            std::fprintf(f, "%s: %s,%s,%s,", "三维约束", wide(m_2d.N).c_str(), wide(m_2d.E).c_str(),
                         wide(m_fittedHeight).c_str());
        } else if (done2D) {
            std::fprintf(f, "%s: %s,%s,", "二维约束", wide(m_2d.N).c_str(), wide(m_2d.E).c_str());
        }
        std::fprintf(f, "\n");
        return;
    }
    std::fprintf(f, "%s: %16s\n", "站点", GetName().c_str());
    if (m_role == kStationRover) {
        std::fprintf(f, "%s\n%s", "移动站", "初始坐标");
        std::fprintf(f, "%s%s%s%s%10.4lf\n", Lat5(m_approx.B).c_str(), pad2.c_str(), Lon5(m_approx.L).c_str(),
                     pad2.c_str(), m_approx.H);
        return;
    }
    // 1. the kind of constraint
    static const char* const kKinds[] = {"N, E", "N, E, h", "h", "B, L, h", "B, L"};
    if (!m_knownActive)
        std::fprintf(f, "%s: None", "固定类型");
    else if (m_knownKind >= 0 && m_knownKind <= 4)
        std::fprintf(f, "%s: %s", "固定类型", kKinds[m_knownKind]);
    std::fprintf(f, "\n");
    // 2. the single-point position
    std::fprintf(f, "%s: %s   %s   %10.4lf\n", "单点", Lat5(m_approx.B).c_str(), Lon5(m_approx.L).c_str(),
                 m_approx.H);
    // 3. the free network
    std::fprintf(f, "%s: ", "自由网");
    if (freeDone && m_inAdjustment) {
        BLH p;
        double errors[3] = {};
        double positionError = 0.0;
        GetFinalGeodetic(0, p, errors, positionError);
        std::fprintf(f, "%7.4lf  %s  %s  %10.4lf", positionError, Lat5(m_current.B).c_str(), Lon5(m_current.L).c_str(),
                     m_current.H);
    }
    std::fprintf(f, "\n");
    // 4. the constrained 3D adjustment
    std::fprintf(f, "%s: ", "三维约束");
    if (m_knownActive && (m_knownKind == kKnownHeight || m_knownKind == kKnownBLH)) {
        std::fprintf(f, "%s %s%s%s%s%10.4lf", "固定", Lat5(m_known[0]).c_str(), pad2.c_str(),
                     Lon5(m_known[1]).c_str(), pad2.c_str(), m_known[2]);
    } else if (done3D) {
        BLH p;
        double errors[3] = {};
        double positionError = 0.0;
        GetGeodetic(0, p, errors, positionError);
        std::fprintf(f, "%7.4lf%s%s%s%s%s%10.4lf", positionError, pad2.c_str(), Lat5(m_3d.B).c_str(), pad2.c_str(),
                     Lon5(m_3d.L).c_str(), pad2.c_str(), m_3d.H);
    } else {
        std::fprintf(f, "None");
    }
    std::fprintf(f, "\n");
    // 5. the constrained 2D adjustment
    std::fprintf(f, "%s: ", "二维约束");
    if (m_knownActive > 0 && (m_knownKind == kKnownNE || m_knownKind == kKnownNEH)) {
        std::fprintf(f, "%s  %15.4lf  %15.4lf", "固定", m_known[0], m_known[1]);
    } else if (done2D) {
        std::fprintf(f, "%.4lf%s%.4lf%s%.4lf%s", std::sqrt(m_2dCov[0] + m_2dCov[1]), pad2.c_str(), m_2d.N,
                     pad2.c_str(), m_2d.E, pad2.c_str());
    } else {
        std::fprintf(f, "None");
    }
    std::fprintf(f, "\n");
    // 6. the height
    std::fprintf(f, "%s: ", "高");
    if (m_knownActive > 0 && (m_knownKind == kKnownNEH || m_knownKind == kKnownHeight || m_knownKind == kKnownBLH))
        std::fprintf(f, "%s %13.4lf  ", "固定", m_known[2]);
    else if (heightDone)
        std::fprintf(f, "%.4lf  %.4lf  ", m_fittedHeightError, m_fittedHeight);
    else
        std::fprintf(f, "None");
    std::fprintf(f, "\n\n");
}
