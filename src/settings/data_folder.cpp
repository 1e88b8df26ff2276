/*
 * Builds the three candidate settings folders from the environment and the program folder, then
 * picks one to read from, decides where to write, and names the file. dataFolders feeds both
 * chooseDataFolder, which prefers individual, then common, then program config, and
 * settingsWriteFolder, which redirects writes only when the chosen folder is the program config
 * folder. locateProgramFolder supplies the programFolder argument.
 */
#include "settings/data_folder.h"

#include "platform/dir_listing.h"
#include "platform/path_rules.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace darvick {
namespace {

constexpr const char* kAppFolder = "Velmoran/Darvick/";

// A null env means the process environment; an unset variable gives an empty string, the same as
// one set to empty.
std::string envText(const EnvLookup& env, const char* name) {
    const char* v = env ? env(name) : std::getenv(name);
    return v ? std::string(v) : std::string();
}

} // namespace

DataFolders dataFolders(const std::string& programFolder, const EnvLookup& env) {
    DataFolders f;
    std::string configHome = envText(env, "XDG_CONFIG_HOME");
    // Relative entries are to be ignored by the base-directory rules.
    if (configHome.empty() || configHome.front() != '/') {
        std::string home = envText(env, "HOME");
        configHome = home.empty() ? std::string() : paths::withTrailingSeparator(home) + ".config";
    }
    if (!configHome.empty())
        f.individual = paths::withTrailingSeparator(configHome) + kAppFolder;
    std::string dirs = envText(env, "XDG_CONFIG_DIRS");
    // With no colon, find gives npos and substr takes the whole text, so "/a:/b" and "/a" both
    // give "/a"; an empty or relative first entry falls back to /etc/xdg.
    std::string first = dirs.substr(0, dirs.find(':'));
    if (first.empty() || first.front() != '/')
        first = "/etc/xdg";
    f.common = paths::withTrailingSeparator(first) + kAppFolder;
    f.programConfig = paths::withTrailingSeparator(programFolder) + "config/";
    return f;
}

std::string chooseDataFolder(const DataFolders& f) {
    if (!f.individual.empty() && isFolder(f.individual))
        return f.individual;
    if (!f.common.empty() && isFolder(f.common))
        return f.common;
    return f.programConfig;
}

std::string locateProgramFolder(const std::string& executableFolder) {
    const std::string beside = paths::withTrailingSeparator(executableFolder);
    if (exists(beside + kSplashPictureName))
        return beside;
    const std::string shared =
        (std::filesystem::path(beside) / ".." / "share" / "darvick").lexically_normal().string();
    if (isFolder(shared))
        return paths::withTrailingSeparator(shared);
    return beside;
}

bool writableFolder(const std::string& folder) {
    return !folder.empty() && isFolder(folder) && access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string settingsWriteFolder(const DataFolders& f, const std::string& dataFolder) {
    // Separators are added to both sides so that "x/config" and "x/config/" compare equal.
    if (paths::withTrailingSeparator(dataFolder) != paths::withTrailingSeparator(f.programConfig))
        return dataFolder;
    if (writableFolder(dataFolder))
        return dataFolder;
    if (f.individual.empty())
        return dataFolder;
    std::error_code ec;
    std::filesystem::create_directories(f.individual, ec);
    return isFolder(f.individual) ? f.individual : dataFolder;
}

std::string settingsFilePath(const std::string& dataFolder, const std::string& executableName) {
    std::string name(paths::lastComponent(executableName));
    // dot > 0 keeps a leading-dot name whole, so ".darvick" gives ".darvick.ini", while
    // "darvick.bin" gives "darvick.ini".
    if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    return paths::withTrailingSeparator(dataFolder) + name + ".ini";
}

} // namespace darvick
