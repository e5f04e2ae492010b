// The view update hints the document sends through its listener; the views
// decide by them what to refill.
#pragma once

inline constexpr int kHintEverything = 0;
inline constexpr int kHintVectorUseChanged = 9;
inline constexpr int kHintObsFilesRebuilt = 11;
inline constexpr int kHintAdjustmentDone = 60;
inline constexpr int kHintAdjustmentCleared = 61;
inline constexpr int kHintNamesChanged = 81;
inline constexpr int kHintCoordSysChanged = 84;
inline constexpr int kHintVectorChanged = 127;
inline constexpr int kHintLoopsChanged = 131;
inline constexpr int kHintNewProject = 50010;
inline constexpr int kHintRouteSettingsChanged = 50060;
inline constexpr int kHintShowBaselineEpochs = 50064;
inline constexpr int kHintDocumentClosing = 51000;
inline constexpr int kHintRepaint = 52000;
inline constexpr int kHintBaselineEpochChanged = 53004;
