// What kinematic baselines and their epoch solutions read of the project
// document: the route display settings it keeps for trajectories, the
// kinematic RMS threshold of its processing settings and its geoid grid.
// The document sits above the model, so it implements this interface and
// installs a lookup from its own pointer; slots that receive only the
// document pointer reach the settings through that lookup.
#pragma once

#include <string>

#include "model/RouteDisplay.h"

class CVestrelDoc;

class KinematicContext {
public:
    virtual ~KinematicContext() = default;
    // The document's route display settings; never null.
    virtual const RouteDisplay* GetRouteDisplay() const = 0;
    // The RMS limit (m) of collected points, export rows and drawing; 3.0
    // in new processing settings.
    virtual double GetKinematicThreshold() const = 0;
    // The project's geoid grid; empty when there is none.
    virtual std::string GetGeoidFilePath() const = 0;
};

using KinematicContextLookup = const KinematicContext* (*)(CVestrelDoc* doc);
// Installed once by the document layer (and by tests); null removes it.
void InstallKinematicContextLookup(KinematicContextLookup lookup);
// The document's context; null without a document or an installed lookup.
const KinematicContext* KinematicContextOf(CVestrelDoc* doc);
