// The epoch slot of a RINEX observation by its satellite system letter and
// band digit, as the shared signal plan gives it: the slot whose carrier the
// band names, so that the solvers difference it on the carrier observed.
#pragma once

// Slot 0-8 of the epoch record, -1 when the band names no carrier the
// system's slots hold or the letter is not one of the systems the readers
// take (G, and blank in RINEX 2, R, E, C). version: times 100.
int RinexSignalSlot(int version, char system, char band);
