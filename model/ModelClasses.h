// Makes sure every archived class of the project model is linked into the
// program and registered, so a project file can name any of them: classes
// that only a file creates by name would otherwise be dropped by the static
// linker. The document calls it before it reads a project.
#pragma once

void RegisterModelClasses();
