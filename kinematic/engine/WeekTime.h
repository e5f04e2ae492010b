// Time differences within the GPS week: a difference that falls below half
// a week back is one across the week's end, so a week is added.
#pragma once

namespace kinra {

inline constexpr int kWeekMs = 604800000;
inline constexpr int kHalfWeekMs = 302400000;
inline constexpr double kWeekS = 604800.0;
inline constexpr double kHalfWeekS = 302400.0;

inline int FoldWeekMs(int differenceMs)
{
    return differenceMs < -kHalfWeekMs ? differenceMs + kWeekMs : differenceMs;
}

inline double FoldWeekS(double differenceS)
{
    return differenceS < -kHalfWeekS ? differenceS + kWeekS : differenceS;
}

}  // namespace kinra
