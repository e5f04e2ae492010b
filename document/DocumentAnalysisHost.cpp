/*
 * Passes the vector analysis's requests on to the project document and shared helpers, so log
 * lines, errors, changed vectors and ephemeris loading all go through the project's own channels.
 */
#include "document/DocumentAnalysisHost.h"

#include "core/MessageBox.h"
#include "document/DocumentHints.h"
#include "document/ProjectLog.h"
#include "document/VestrelDoc.h"
#include "model/Vector.h"
#include "processing/LineEphemerides.h"

// The leading :: picks the free function; without it the method would call itself.
std::string CDocumentAnalysisHost::GetProjectFolder() const { return ::GetProjectFolder(); }

void CDocumentAnalysisHost::WriteLog(const std::string& text) { WriteProjectLog(text, m_doc.GetLogPath(), false); }

void CDocumentAnalysisHost::ReportError(const std::string& text) {
    m_doc.AddOutputMessage(text, 2);
    ShowMessageBox(text, 2, false, false);
}

void CDocumentAnalysisHost::OnVectorAnalysed(CVector* vector) {
    m_doc.SetModifiedFlag();
    m_doc.UpdateAllViews(kHintVectorChanged, vector);
}

void CDocumentAnalysisHost::PrepareVector(CVector& vector) { LoadLineEphemerides(vector); }
