#include "obsio/RinexSignals.h"

#include "gnsssignals/SignalPlan.h"

namespace sig = gnsssignals;

int RinexSignalSlot(int version, char system, char band) {
    sig::System plan;
    switch (system) {
    case ' ':
    case 'G': plan = sig::System::Gps; break;
    case 'R': plan = sig::System::Glonass; break;
    case 'E': plan = sig::System::Galileo; break;
    case 'C': plan = sig::System::Bds; break;
    default: return -1;
    }
    return sig::SlotOf(plan, sig::RinexBandCarrier(plan, band, version));
}
