// The record of a removed antenna that older project files carry in a list;
// the document reads that list and discards it, so only the archive record
// matters.
#pragma once

#include <string>

#include "platform/Archive.h"
#include "platform/RuntimeClass.h"

class CDelAntenna : public platform::Serializable {
    VESTREL_DECLARE_SERIAL(CDelAntenna)
public:
    CDelAntenna() = default;

    // Schema 2 record: value 4, value 1, the name, value 2, value 3. A
    // schema 1 record holds the name, value 2 and value 3 only; any other
    // schema is read as nothing.
    void Serialize(platform::Archive& ar) override;

    std::string name;
    double value1 = 0, value2 = 0, value3 = 0, value4 = 0;  // no operation uses their meaning
};
