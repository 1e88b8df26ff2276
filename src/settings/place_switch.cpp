#include "settings/place_switch.h"

#include "platform/dir_listing.h"

#include <filesystem>

namespace darvick {
namespace fs = std::filesystem;

namespace {

// Copies the plain files directly inside from into to; sub-folders are left out. False on any failure.
bool copyFiles(const std::string& from, const std::string& to, bool overwrite) {
    std::error_code ec;
    bool ok = true;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc))
            continue;
        fs::path target = fs::path(to) / it->path().filename();
        if (!overwrite && fs::exists(target, fileEc))
            continue;
        fs::copy_file(it->path(), target,
                      overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::skip_existing,
                      fileEc);
        if (fileEc)
            ok = false;
    }
    return ok && !ec;
}

} // namespace

std::string placeSwitchCaption(const DataFolders& f) {
    return isFolder(f.individual) ? "共通設定にする" : "個別設定にする";
}

PlaceSwitchResult switchSettingsPlace(const DataFolders& f, const std::string& dataFolder, bool writeAtEnd,
                                      const PlaceSwitchPrompts& prompts) {
    PlaceSwitchResult r;
    r.dataFolder = dataFolder;
    r.writeAtEnd = writeAtEnd;
    if (!isFolder(f.individual)) {
        std::string source = f.programConfig;
        if (isFolder(f.common)) {
            Answer a = prompts.ask(kAskCopyFromCommon, false);
            if (a == Answer::Closed) {
                r.refreshCaption = false;
                return r;
            }
            if (a == Answer::Yes)
                source = f.common;
        }
        std::error_code ec;
        fs::create_directories(f.individual, ec);
        if (ec || !isFolder(f.individual))
            return r;
        // A source that is missing leaves the new folder empty; the data folder changes next start.
        if (isFolder(source) && copyFiles(source, f.individual, false)) {
            r.dataFolder = f.individual;
            r.changed = true;
        }
        return r;
    }

    const bool commonExisted = isFolder(f.common);
    bool commonExists = commonExisted;
    // Without a common folder the settings fall back to the program config folder. An installed
    // program's can't be written: the close would bring the individual folder back and the switch would
    // never stick. The common folder it names is made instead, or the switch is refused while nothing
    // has been removed yet.
    if (!commonExists && !writableFolder(f.programConfig)) {
        std::error_code ec;
        fs::create_directories(f.common, ec);
        if (ec || !writableFolder(f.common)) {
            prompts.error(kCommonFolderUnusable + f.common);
            return r;
        }
        commonExists = true;
    }
    if (commonExisted) {
        Answer a = prompts.ask(kAskCopyToCommon, true);
        if (a == Answer::Closed) {
            r.refreshCaption = false;
            return r;
        }
        if (a == Answer::Yes) {
            // Deleting the individual folder after a failed copy would lose the user's settings.
            if (!copyFiles(f.individual, f.common, true)) {
                prompts.error(kCopyToCommonFailed);
                return r;
            }
            r.writeAtEnd = true;
        } else {
            r.writeAtEnd = false;
        }
    }
    std::error_code ec;
    fs::remove_all(f.individual, ec);
    if (ec || fs::exists(f.individual)) {
        prompts.error(kFolderLeftBehind);
        r.writeAtEnd = writeAtEnd;
        return r;
    }
    r.changed = true;
    r.dataFolder = commonExists ? f.common : f.programConfig;
    if (!r.writeAtEnd) {
        prompts.inform(kRestarting);
        r.restart = true;
    }
    return r;
}

} // namespace darvick
