/*
 * Derives the application's name and the executable's folder from its optional path, each falling
 * back when the path is absent or yields nothing.
 */
#include "ui/ExecutablePath.h"

#include "ui/WindowTexts.h"

#include <filesystem>

std::string ApplicationNameFromPath(const std::optional<std::string>& executablePath) {
    if (!executablePath)
        return std::string(kFallbackApplicationName);
    // For "/opt/app/tool.bin" the stem is "tool"; a path ending in a separator gives an empty
    // stem.
    std::string name = std::filesystem::path(*executablePath).stem().string();
    if (name.empty())
        return std::string(kFallbackApplicationName);
    return name;
}

std::optional<std::string> FolderOfPath(const std::optional<std::string>& executablePath) {
    if (!executablePath)
        return std::nullopt;
    std::string folder = std::filesystem::path(*executablePath).parent_path().string();
    if (folder.empty())
        return std::nullopt;
    return folder;
}
