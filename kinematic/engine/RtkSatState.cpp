#include "RtkSatState.h"

namespace kinra {

void RtkSatState::Reset()
{
    timed.time = -1.0;
    timed.moveCorrection = 0.0;
    prevState = nullptr;
    satId = 0;
    l1CheckDue = wlCheckDue = ewCheckDue = 0;
    wlAmbValid = ewAmbValid = l1AmbValid = 0;
    checkByte[0] = checkByte[1] = 0;
    for (int f = 0; f < 3; ++f) {
        obsFlags[f] = 0;
        residualMilli[f] = 0;
        fastFixMarker[f] = 0;
        carrierOffset[f] = 0;
        obs.prevLock[f] = 0;
    }
    ambL1 = 0.0;
    ambWL = 0.0;
    ambEWL = 0;
    freqInt[0] = freqInt[1] = 0;
    smoothedFixResidual = 0.0;
    fixResidualEpochs = 0;
    fixCount = 0;
    lockValue = 0;
    ionoL1 = 0.0;
    codeResidualDeci = 0;
    inDD = signal = l1Removed = wlRemoved = newL1Fix = fastFixHold = ewFixed = wlRestartFlag = 0;
    ewAmb = wlAmbDD = ewResidualCm = 0;
    codeResDeci[0] = codeResDeci[1] = codeResDeci[2] = 0;
    kalmanIono = 0.0;
}

}  // namespace kinra
