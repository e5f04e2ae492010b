/*
 * Carries one antenna's name and four numbers between its fields and record lines, both directions
 * using the same order.
 */
#include "document/Antenna.h"

#include "document/LibraryFiles.h"
#include "platform/Text.h"

bool CAntenna::ReadText(const std::vector<std::string>& lines, size_t& next) {
    if (next >= lines.size()) return false;
    name = lines[next++];
    for (double* value : {&R0, &fourthValue, &h0, &h1}) {
        // When the lines end early, fields already read stay set, so the caller must drop the
        // record.
        if (next >= lines.size()) return false;
        *value = LeadingDouble(lines[next++]).value_or(0.0);
    }
    return true;
}

void CAntenna::WriteText(std::string& out) const {
    out += "[ANTENNA]\r\n";
    out += OneLine(name);
    out += "\r\n";
    for (double value : {R0, fourthValue, h0, h1}) out += platform::Format("%lf\r\n", value);
}
