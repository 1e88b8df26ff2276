#pragma once
// The one failure type of the Calc back end; its text is what the user reads.

#include <stdexcept>
#include <string>

namespace darvick::calc {

inline constexpr const char* kCannotStartText = "OpenOffice Calc が起動できません";
inline constexpr const char* kOfficeGoneText = "OpenOffice Calc との接続が切れました";
// The files handed to the office (the document, the import files): the window shows these texts too.
inline constexpr const char* kWorkFileText = "OpenOffice Calc に渡すファイルが書き込めません";
inline constexpr const char* kWorkFolderText = "OpenOffice Calc に渡すファイルのフォルダーが作れません";
inline constexpr const char* kWorkFileRefusedText = "OpenOffice Calc が渡したファイルを読み込めません";

struct CalcError : std::runtime_error {
    enum class Kind {
        CannotStart, // the office is missing, does not start or does not answer
        OfficeGone,  // the office ended or stopped answering during the work
        Other,
    };
    CalcError(Kind k, const std::string& text, std::string detail = {})
        : std::runtime_error(text), kind(k), detail(std::move(detail)) {}
    Kind kind;
    std::string detail; // what the office or the system said, for the command line and diagnosis
};

} // namespace darvick::calc
