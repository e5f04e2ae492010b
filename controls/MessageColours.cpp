/*
 * Maps a message kind to a fixed colour through one switch.
 */
#include "controls/MessageColours.h"

wxColour MessageKindColour(int kind) {
    switch (kind) {
        case 1: return wxColour(255, 128, 64);
        case 2: return wxColour(255, 0, 128);
        default: return wxColour(0, 128, 64);
    }
}
