// Names of the ambiguity and observation kinds in the search report.
#pragma once

namespace kinra {

// Copies the name of kind 0..6 ("ObsAuto" .. "ObsL2") into out, at most
// size bytes with the terminating zero; any other kind gives "".
void ObsKindName(int kind, char* out, int size);

}  // namespace kinra
