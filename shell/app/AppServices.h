// The application's services that need no window: the program's settings
// values, the project folder tree, the work folder of the precise point
// positioning program, and starting outside programs (a folder window, the
// KML viewer) through argument vectors.
#pragma once

#include <string>

// ".vtj" in any case of letters.
bool IsProjectPath(const std::string& path);

// "PathOfProject" under the program's key; empty when not set.
std::string GetPathOfProjectValue();
void SetPathOfProjectValue(const std::string& folder);
// "GoogleEarthPath" under the program's key: the KML viewer the user chose.
std::string GoogleEarthPathValue();

// Creates the folder and its report folders ("Report/", "Report/Adjustment/",
// ... "Report/Ephemeris/"); an empty folder creates nothing. False when a
// folder could not be made.
bool CreateReportFolders(const std::string& folder);
// The project folder tree of a project folder (the report folders).
inline bool CreateProjectFolders(const std::string& folder) { return CreateReportFolders(folder); }

// Records "<project folder>Report/Ephemeris/" as "workdir" of section
// "work" in "KeldPPP/KeldPPP.ini" below the program folder. A folder with a
// line end would write a second line into the settings file: it is refused
// (false) and nothing is written.
bool WritePppWorkDir(const std::string& appFolder, const std::string& projectFolder);

// Opens the folder in the desktop's file manager; only an existing
// directory is opened. False with the reason when it was not.
bool OpenFolderInDesktop(const std::string& folder, std::string& error);

// Starts the viewer the user chose with the KML file as its one argument.
// The viewer must be an existing executable file; without it, or when it
// cannot start, false with the reason.
bool StartKmlViewer(const std::string& viewer, const std::string& kmlPath, std::string& error);

