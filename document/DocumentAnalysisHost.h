// The vector analysis's view of a project document: the project folder, the
// project log, errors in the output pane and a message box, and the views
// told of each analysed vector. The document's analysis command and the
// analysis dialog both use it.
#pragma once

#include "model/VectorAnalysis.h"

#include <string>

class CVestrelDoc;

class CDocumentAnalysisHost final : public VectorAnalysisHost {
public:
    explicit CDocumentAnalysisHost(CVestrelDoc& doc) : m_doc(doc) {}
    std::string GetProjectFolder() const override;
    void WriteLog(const std::string& text) override;
    void ReportError(const std::string& text) override;
    void OnVectorAnalysed(CVector* vector) override;
    // The vector's observation files load their ephemerides.
    void PrepareVector(CVector& vector) override;

private:
    CVestrelDoc& m_doc;
};
