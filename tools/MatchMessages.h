// The texts the matching tools show, by their string-table numbers; the
// headless steps answer a number and the dialog shows its text.
#pragma once

inline constexpr int kMsgInvalidPhotoFolder = 84;   // no ".jpg" photo in the folder
inline constexpr int kMsgChoosePhotosFirst = 86;    // report before photos were chosen
inline constexpr int kMsgMrkUnreadable = 97;        // no usable event line
inline constexpr int kMsgChooseFolderFirst = 102;   // output before a folder was matched
inline constexpr int kMsgMrkTimeMismatch = 103;     // no event inside the trajectory
inline constexpr int kMsgPhotoCountMismatch = 107;  // events and photos differ in number
inline constexpr int kMsgNoMrkFile = 108;           // no ".mrk" file in the folder
inline constexpr int kMsgStillWriting = 109;        // closing while the output runs
inline constexpr int kMsgExportDone = 444;          // followed by the path

// The text of one of the numbers above; empty for any other.
inline const char* MatchMessageText(int id) {
    switch (id) {
    case kMsgInvalidPhotoFolder: return "无效的图片文件夹，请重新选择";
    case kMsgChoosePhotosFirst: return "请先选择要匹配的图片";
    case kMsgMrkUnreadable: return "MRK文件解析失败，请重新选择！";
    case kMsgChooseFolderFirst: return "请先选择需要匹配的影像文件夹 ！";
    case kMsgMrkTimeMismatch: return "MRK文件和基线的时间不匹配，请重新选择！";
    case kMsgPhotoCountMismatch: return "图片数目和MRK文件要求的不符，请检查！";
    case kMsgNoMrkFile: return "影像文件夹内没有MRK文件，请检查！";
    case kMsgStillWriting: return "正在输出报告，请稍后关闭！";
    case kMsgExportDone: return "导出完成.\r\n路径:";
    default: return "";
    }
}
