// The project document's coordinate settings and adjustment stages as the
// model's stations read them.
#pragma once

#include "model/ProjectGeodesy.h"

class CVestrelDoc;

namespace views {

class DocumentGeodesy final : public ProjectGeodesy {
public:
    explicit DocumentGeodesy(const CVestrelDoc& doc) : m_doc(doc) {}
    COORDSYS_PARAM GetWgs84CoordSys() const override;
    COORDSYS_PARAM GetLocalCoordSys() const override;
    TORVIN_DATUM GetDatum() const override;
    std::string GetGeoidFilePath() const override;
    bool IsFreeAdjusted() const override;
    bool Is2DAdjusted() const override;
    bool Is3DAdjusted() const override;
    bool IsHeightFitted() const override;
    int GetConfidenceIndex() const override;

private:
    const CVestrelDoc& m_doc;
};

// Makes a document the active project while alive; the one before returns.
class ActiveProjectScope {
public:
    explicit ActiveProjectScope(const CVestrelDoc& doc);
    ~ActiveProjectScope();
    ActiveProjectScope(const ActiveProjectScope&) = delete;
    ActiveProjectScope& operator=(const ActiveProjectScope&) = delete;
    const DocumentGeodesy& Geodesy() const { return m_geodesy; }

private:
    DocumentGeodesy m_geodesy;
    const ProjectGeodesy* m_previous;
};

}  // namespace views
