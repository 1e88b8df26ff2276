#pragma once
// The spreadsheet back ends by kind, and which kind writes a file of a given name. A kind is named
// here even when the build leaves its back end out (makeBackend then gives none).

#include <optional>
#include <string>
#include <string_view>

namespace darvick::transfer {

enum class BackendKind {
    Excel, // an .xlsx workbook written by our own writer
    Calc,  // a document in a private office process
    Html,  // one self-contained web page of the table
};

// The kind that writes a file with this name's extension (case ignored), or nullopt.
std::optional<BackendKind> backendKindForPath(std::string_view path);

// The extensions backendKindForPath knows, for messages: ".xlsx or .ods".
std::string knownOutputExtensions();

} // namespace darvick::transfer
