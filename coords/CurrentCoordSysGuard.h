// Keeps the whole current coordinate system, the local grid rotation
// included, and puts it back when the scope ends (also by an exception).
// Work that switches systems to compute something (the transformation
// solvers, the conversion list) must not leave the rest of the program on
// a system the user never chose.
#pragma once

#include "core/CoordSys.h"

class CurrentCoordSysGuard {
public:
    CurrentCoordSysGuard() : m_saved(CurrentCoordSys()) {}
    ~CurrentCoordSysGuard() { CurrentCoordSys() = m_saved; }
    CurrentCoordSysGuard(const CurrentCoordSysGuard&) = delete;
    CurrentCoordSysGuard& operator=(const CurrentCoordSysGuard&) = delete;

private:
    CoordSysState m_saved;
};
