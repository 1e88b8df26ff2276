#pragma once
// The one place that knows which spreadsheet back ends this build holds and how each is made. Callers
// name a kind and hand over what any back end may need; they never see a concrete back end.

#include "transfer/backend.h"
#include "transfer/backend_kind.h"
#include "transfer/file_hooks.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace darvick::transfer {

// What the callers know about the run; each back end takes the fields it understands.
// A file-writing back end takes the file hooks; without chooseFile it stores at outputPath.
struct BackendOptions : FileHooks {
    // Set: the document is stored here and the application ended (the command line). Empty: the
    // document is handed to the user.
    std::string outputPath;
    // The application shows its window and documents; otherwise it runs headless.
    bool visible = false;
    // The application outlives the caller once it holds a document (the window's office).
    bool outlivesCaller = false;
    // The language of the application's own menus and dialogs ("ja-JP"); empty for its own choice.
    std::string uiLocale;
    // A workbook whose save dialog may choose a web page of the same table instead (the window).
    bool pageInDialog = false;
    // A page in dark colours, as the window's dark theme (otherwise it follows the browser's setting).
    bool darkPage = false;
};

// A new back end of that kind, or null when this build does not hold it or it can't be loaded here.
std::unique_ptr<SpreadsheetBackend> makeBackend(BackendKind kind, BackendOptions options);

// Why makeBackend gave no back end of that kind: for the command line and for the window.
struct BackendUnavailable {
    std::string text;
    std::string japaneseText;
};
BackendUnavailable backendUnavailable(BackendKind kind);

// What a caller may supply instead of makeBackend (tests give a back end of their own making).
using BackendFactory = std::function<std::unique_ptr<SpreadsheetBackend>(BackendKind, BackendOptions)>;

} // namespace darvick::transfer
