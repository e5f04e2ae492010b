// The vector's property sheet as the user interface installs it: it shows
// the general page and the result pages and, on OK, gives back the general
// page as the user left it. Without one the sheet answers "cancelled".
#pragma once

#include <functional>
#include <vector>

#include "model/VectorSheet.h"

class CVector;

using VectorSheetHandler =
    std::function<bool(VectorGeneralPage& general, const std::vector<VectorResultPage>& results, const CVector& vector)>;

// Returns the handler installed before.
VectorSheetHandler SetVectorSheetHandler(VectorSheetHandler handler);
