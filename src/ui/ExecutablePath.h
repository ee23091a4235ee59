#pragma once

// What the window derives from the path of the program's executable.

#include <optional>
#include <string>
#include <string_view>

// The application's name: the executable's file name without its
// extension, so renaming the program renames it. kFallbackApplicationName
// when the path is unknown or names no file.
std::string ApplicationNameFromPath(const std::optional<std::string>& executablePath);

// The folder holding the executable, where the file dialogs open. Empty
// when the path is unknown or has no folder part.
std::optional<std::string> FolderOfPath(const std::optional<std::string>& executablePath);
