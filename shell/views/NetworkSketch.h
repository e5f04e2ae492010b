// The network sketch of the output pane: the loops the current vector
// belongs to (or the current loop) with their misclosures at the right, and
// the whole network at the left. Drawn through a Canvas so that tests see
// exactly what the window paints.
#pragma once

#include "platform/Canvas.h"

class CCycle;
class CMyObject;
class CVestrelDoc;

namespace views {

// Shown when the current object is neither a vector nor a loop.
inline constexpr const char* kChooseVectorOrLoopText = "请先选择基线或闭合环.";

enum class SketchOutcome {
    NoProject,  // nothing drawn
    Hint,       // white area with the hint text
    Drawn,      // the sketch; the views must be told (hint 82)
};

// Paints the whole client rectangle. After Drawn the objects' screen
// positions are those of the sketch: the caller broadcasts the sketch hint
// so the map view takes its own back.
SketchOutcome PaintNetworkSketch(platform::Canvas& dc, const platform::Rect& client, CVestrelDoc* doc,
                                 CMyObject* current);

// One loop: its verdict mark at the centre of its vectors and its two text
// lines at (x, y + 50 index) in the text area. `select` marks its vectors.
void DrawLoopSketch(platform::Canvas& dc, CCycle& loop, int index, CVestrelDoc& doc, int x, int y, bool select);

}  // namespace views
