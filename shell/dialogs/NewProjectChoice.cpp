/*
 * Holds the new-project rules apart from the window: a default name made from the time, the check
 * that also completes the folder, and the confirmation text. The check must come first, since the
 * project path is plain concatenation and relies on the folder's trailing '/'.
 */
#include "shell/dialogs/NewProjectChoice.h"

#include <filesystem>
#include <fstream>

std::string DefaultProjectName(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d-%H-%M", &local);
    return text;
}

NewProjectCheck CheckNewProject(NewProjectChoice& choice) {
    if (choice.name.empty() || choice.folder.empty() || choice.name == "." || choice.name == ".." ||
        choice.name.find('/') != std::string::npos)
        return NewProjectCheck::MissingNameOrFolder;
    // With an error code, a failed lookup gives false instead of throwing, so it counts as an
    // invalid folder.
    std::error_code error;
    if (!std::filesystem::is_directory(choice.folder, error)) return NewProjectCheck::InvalidFolder;
    // back() is valid because an empty folder was refused above.
    if (choice.folder.back() != '/') choice.folder += '/';
    return NewProjectCheck::Accepted;
}

std::string NewProjectConfirmation(const NewProjectChoice& choice) {
    const std::string path = choice.ProjectPath();
    const bool exists = std::ifstream(path).is_open();
    std::string text = exists ? "覆盖提示:\n" + path + "\n" : "新项目目录:\n" + path;
    text += "\n\n项目模板:" + choice.templateName;
    return text;
}
