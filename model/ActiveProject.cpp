#include "model/ActiveProject.h"

namespace {
// Set and read on the UI thread only, like the current coordinate system.
const ProjectGeodesy* g_activeProject = nullptr;
}  // namespace

const ProjectGeodesy* GetActiveProjectGeodesy() { return g_activeProject; }

const ProjectGeodesy* SetActiveProjectGeodesy(const ProjectGeodesy* project) {
    const ProjectGeodesy* previous = g_activeProject;
    g_activeProject = project;
    return previous;
}
