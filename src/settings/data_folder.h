#pragma once
// Where the settings live. Individual: $XDG_CONFIG_HOME (default ~/.config) + Velmoran/Darvick;
// common: the first $XDG_CONFIG_DIRS entry (default /etc/xdg) + Velmoran/Darvick; program config: the
// executable's folder + config. Every folder text ends with the separator.

#include <functional>
#include <string>

namespace darvick {

struct DataFolders {
    std::string individual;
    std::string common;
    std::string programConfig;
};

using EnvLookup = std::function<const char*(const char*)>;

// The three folders from the environment (getenv by default) and the program folder.
DataFolders dataFolders(const std::string& programFolder, const EnvLookup& env = {});

// The first of individual, common that exists, else the program config folder. Nothing is created.
std::string chooseDataFolder(const DataFolders& f);

// The folder that holds the program's own files (splash picture, config folder): the executable's folder
// when the splash picture lies beside it (a build tree or an unpacked copy), else <prefix>/share/darvick/
// for a program installed in <prefix>/bin; the executable's folder when neither holds the files.
std::string locateProgramFolder(const std::string& executableFolder);

// Where the settings are written at the end: the data folder chosen at start, except that a program config
// folder that can't be written (an installed program's) gives way to the individual settings folder,
// created then, so that the next start finds the settings by the first rule. Without a usable individual
// folder the data folder is kept (and the write fails as before).
std::string settingsWriteFolder(const DataFolders& f, const std::string& dataFolder);

// An existing folder this process may create files in.
bool writableFolder(const std::string& folder);

// dataFolder + the executable's file name with its extension replaced by ".ini" ("darvick" -> "darvick.ini").
std::string settingsFilePath(const std::string& dataFolder, const std::string& executableName);

inline constexpr const char* kSplashPictureName = "startup.jpg";
inline constexpr const char* kHistoryFileName = "$SearchFilePath.Txt";
inline constexpr const char* kTargetMaskFileName = "$Target_Name.Txt";
inline constexpr const char* kExcludeMaskFileName = "$Exclude_Name.Txt";

} // namespace darvick
