// The list-row columns that static vectors and kinematic baselines share.
#include "core/GnssTime.h"
#include "model/LineEndFile.h"
#include "model/MyLine.h"
#include "platform/Text.h"
#include "platform/ui/ListRows.h"

int CMyLine::FillLineListColumns(int row, platform::ListRows* list, bool rowExists, int image) {
    const std::string number = platform::Format("%d", row + 1);
    if (rowExists) {
        list->SetText(row, 0, number);
    } else {
        row = list->InsertRow(row, number);
        list->SetRowData(row, this);
        list->SetImage(row, image);
    }
    list->SetText(row, 1, GetStartFile() ? GetStartFile()->GetFileName() : std::string());
    list->SetText(row, 2, GetEndFile() ? GetEndFile()->GetFileName() : std::string());
    list->SetText(row, 3, FormatDuration(GetDuration()));
    return row;
}
