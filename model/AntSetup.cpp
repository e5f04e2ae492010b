#include "model/AntSetup.h"

#include "platform/Archive.h"

VESTREL_IMPLEMENT_SERIAL(AntSetup, CMyObject, 1, platform::SchemaPolicy::Versionable)

void AntSetup::Serialize(platform::Archive& ar) {
    if (ar.IsStoring())
        ar << m_week << m_second << m_height;
    else
        ar >> m_week >> m_second >> m_height;
}
