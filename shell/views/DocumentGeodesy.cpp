/*
 * Answers the model's questions about coordinate systems and adjustment stages straight from the
 * document, with nothing cached, so a later change in the document shows at once. While the
 * document has no geodetic data, the systems and datum are default values and every stage reads as
 * not done.
 */
#include "shell/views/DocumentGeodesy.h"

#include "document/VestrelDoc.h"
#include "model/ActiveProject.h"
#include "processing/Geodetic.h"

namespace views {

COORDSYS_PARAM DocumentGeodesy::GetWgs84CoordSys() const {
    return m_doc.GetGeodetic() ? m_doc.GetGeodetic()->GetWgs84CoordSys() : COORDSYS_PARAM{};
}
COORDSYS_PARAM DocumentGeodesy::GetLocalCoordSys() const {
    return m_doc.GetGeodetic() ? m_doc.GetGeodetic()->GetLocalCoordSys() : COORDSYS_PARAM{};
}
TORVIN_DATUM DocumentGeodesy::GetDatum() const {
    return m_doc.GetGeodetic() ? m_doc.GetGeodetic()->GetDatum() : TORVIN_DATUM{};
}
std::string DocumentGeodesy::GetGeoidFilePath() const { return m_doc.GetGeoidFilePath(); }
bool DocumentGeodesy::IsFreeAdjusted() const { return m_doc.GetGeodetic() && m_doc.GetGeodetic()->freeDone; }
bool DocumentGeodesy::Is2DAdjusted() const { return m_doc.GetGeodetic() && m_doc.GetGeodetic()->done2D; }
bool DocumentGeodesy::Is3DAdjusted() const { return m_doc.GetGeodetic() && m_doc.GetGeodetic()->done3D; }
bool DocumentGeodesy::IsHeightFitted() const {
    return m_doc.GetGeodetic() && m_doc.GetGeodetic()->heightCoefficientCount > 0;
}
int DocumentGeodesy::GetConfidenceIndex() const { return m_doc.GetConfidenceLevel(); }

// The member is built before its address is registered, as the class declares it first. Scopes
// must end in reverse order of creation, because each restores the pointer it found.
ActiveProjectScope::ActiveProjectScope(const CVestrelDoc& doc)
    : m_geodesy(doc), m_previous(SetActiveProjectGeodesy(&m_geodesy)) {}

ActiveProjectScope::~ActiveProjectScope() { SetActiveProjectGeodesy(m_previous); }

}  // namespace views
