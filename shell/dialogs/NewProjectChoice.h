// What the new-project dialog decides, without its window: the default
// name, the checks of name and folder, and the confirmation text.
#pragma once

#include <ctime>
#include <string>

struct NewProjectChoice {
    std::string name;
    std::string folder;        // ends with '/' once accepted
    std::string templateName;  // empty when the library holds none

    std::string ProjectPath() const { return folder + name + ".vtj"; }
};

// "%Y-%m-%d-%H-%M" of the local time.
std::string DefaultProjectName(std::time_t now);

enum class NewProjectCheck { Accepted, MissingNameOrFolder, InvalidFolder };

// Checks the choice; an accepted folder gets its trailing '/'. A name that
// would leave the folder (a separator, "." or "..") is refused as missing.
NewProjectCheck CheckNewProject(NewProjectChoice& choice);

// The question shown before the project is created: overwrite or new
// folder, then the template.
std::string NewProjectConfirmation(const NewProjectChoice& choice);

inline constexpr const char* kNameOrFolderMissingText = "输入项目名称/路径名称";
inline constexpr const char* kInvalidFolderText = "无效路径.";
