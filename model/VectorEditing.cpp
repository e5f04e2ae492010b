// The vector's EditProperties: its sheet through the installed handler.
#include "model/Vector.h"
#include "model/VectorSheetHandler.h"

namespace {
// Installed once by the GUI at start-up, on the UI thread.
VectorSheetHandler g_vectorSheet;
}  // namespace

VectorSheetHandler SetVectorSheetHandler(VectorSheetHandler handler) {
    VectorSheetHandler previous = std::move(g_vectorSheet);
    g_vectorSheet = std::move(handler);
    return previous;
}

int CVector::EditProperties(CVestrelDoc*) {
    if (!g_vectorSheet) return 0;
    VectorGeneralPage general;
    std::vector<VectorResultPage> results;
    FillPropertyPages(general, results);
    if (!g_vectorSheet(general, results, *this)) return 0;
    // 2: the use or the solution type changed (the adjustment must be run
    // again); 1: confirmed, nothing of that changed.
    return ApplyGeneralPage(general) ? 2 : 1;
}
