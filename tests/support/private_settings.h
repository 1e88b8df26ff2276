#pragma once
// Window tests keep every setting in a temporary folder. A window's data-folder rule ends at the config
// folder beside the executable, which for a test binary is the build folder: a window made outside a
// WindowWorld would leave its settings there, and the next real start of the build's program would
// open with them. PrivateSettingsHome gives the whole test process a home and settings folders of its
// own, the individual one made, so the rule stops there; buildConfigUntouched() tells whether the
// build's config folder was written anyway.

#include "support/temp_tree.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <utility>

namespace darvick::test {

class PrivateSettingsHome {
public:
    PrivateSettingsHome() : config_(buildConfigFolder()), before_(snapshot(config_)) {
        qputenv("HOME", QByteArray::fromStdString(tree_.folder("home")));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(tree_.folder("home/.config")));
        qputenv("XDG_CONFIG_DIRS", QByteArray::fromStdString(tree_.folder("etc")));
        tree_.folder("home/.config/Velmoran/Darvick");
    }

    // False, with a line on stderr, when a file of the build's config folder was made, changed or
    // removed while the tests ran.
    bool buildConfigUntouched() const {
        if (snapshot(config_) == before_)
            return true;
        std::fprintf(stderr, "A window test wrote into the build's own settings folder %s\n",
                     config_.c_str());
        return false;
    }

private:
    using Snapshot = std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>>;

    static std::string buildConfigFolder() {
        std::error_code ec;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::string() : (exe.parent_path() / "config").string();
    }
    static Snapshot snapshot(const std::string& folder) {
        Snapshot s;
        std::error_code ec;
        if (folder.empty() || !std::filesystem::is_directory(folder, ec))
            return s;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
            std::error_code ignored;
            s[e.path().filename().string()] = {e.is_regular_file(ignored) ? e.file_size(ignored) : 0,
                                               e.last_write_time(ignored)};
        }
        s[""] = {0, std::filesystem::last_write_time(folder, ec)};
        return s;
    }

    std::string config_;
    Snapshot before_;
    TempTree tree_;
};

} // namespace darvick::test
