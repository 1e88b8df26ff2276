#pragma once
// What a back end that writes a file asks of its caller: where to store it, and what to do with it
// once stored.

#include "platform/path_rules.h"

#include <functional>
#include <optional>
#include <string>

namespace darvick::transfer {

struct FileHooks {
    // Where to store the file, starting in startFolder with suggestedName; nullopt when the user
    // cancelled. The command line answers with its output file.
    std::function<std::optional<std::string>(const std::string& suggestedName,
                                             const std::string& startFolder)>
        chooseFile;
    // Opens the stored file with the program associated with it (a workbook's, the desktop's browser);
    // may be empty.
    std::function<void(const std::string& path)> openFile;
    // Where the save dialog starts when the document holds no relative links.
    std::string dataFolder;

    // Asks where to store the file. Relative links only hold when the file is stored in the folder they
    // start from (linkBase), so the dialog starts there when the document has them.
    std::optional<std::string> chooseFor(const std::string& suggestedName, bool hyperlinks,
                                         const std::string& linkBase) const {
        if (!chooseFile)
            return std::nullopt;
        const bool relativeLinks = hyperlinks && !linkBase.empty();
        return chooseFile(suggestedName,
                          relativeLinks ? paths::withoutTrailingSeparator(linkBase) : dataFolder);
    }
};

} // namespace darvick::transfer
