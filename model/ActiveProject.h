// The project whose coordinate settings the properties pane and the list
// rows of stations show: the program's active project document, installed
// by the GUI when a project becomes active (tests install their own).
#pragma once

class ProjectGeodesy;

// Null when no project is active.
const ProjectGeodesy* GetActiveProjectGeodesy();
// Returns the one installed before.
const ProjectGeodesy* SetActiveProjectGeodesy(const ProjectGeodesy* project);
