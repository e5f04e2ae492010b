#include "model/DelAntenna.h"

VESTREL_IMPLEMENT_SERIAL(CDelAntenna, platform::Serializable, 2, platform::SchemaPolicy::Versionable)

void CDelAntenna::Serialize(platform::Archive& ar) {
    if (ar.IsStoring()) {
        ar << value4 << value1 << name << value2 << value3;
        return;
    }
    switch (ar.GetObjectSchema()) {
        case 2: ar >> value4 >> value1 >> name >> value2 >> value3; break;
        case 1: ar >> name >> value2 >> value3; break;
        default: break;
    }
}
