#pragma once
// Moving the settings between the individual and the common data folder. The questions and messages go
// through the caller (the window shows them as message boxes; the tests answer them directly).

#include "settings/data_folder.h"

#include <functional>
#include <string>

namespace darvick {

enum class Answer { Yes, No, Closed };

struct PlaceSwitchPrompts {
    // A Yes/No question; defaultYes says which button is preselected. Closed: dismissed without answer.
    std::function<Answer(const std::string& text, bool defaultYes)> ask;
    // An error message with an OK button.
    std::function<void(const std::string& text)> error;
    // A plain message with an OK button.
    std::function<void(const std::string& text)> inform;
};

struct PlaceSwitchResult {
    bool changed = false;       // false: the user closed a question, or the switch failed before a change
    std::string dataFolder;     // the data folder from now on
    bool writeAtEnd = true;     // common_ConfigFlg
    bool restart = false;       // the program must restart (settings are then not written)
    bool refreshCaption = true; // the caption is refreshed unless a question was closed
};

// "共通設定にする" while the individual folder exists, else "個別設定にする".
std::string placeSwitchCaption(const DataFolders& f);

// Runs the switch from the current state; dataFolder and writeAtEnd are the current values.
PlaceSwitchResult switchSettingsPlace(const DataFolders& f, const std::string& dataFolder, bool writeAtEnd,
                                      const PlaceSwitchPrompts& prompts);

inline constexpr const char* kAskCopyFromCommon =
    "共通設定からコピーしますか？「No」のときは初期設定になります";
inline constexpr const char* kAskCopyToCommon =
    "現在の設定を共通設定にコピーしますか？「No」のときは、すでにある共通設定になります";
inline constexpr const char* kFolderLeftBehind = "フォルダーが残されています";
inline constexpr const char* kRestarting = "プログラムを再起動します";
// Followed by the folder's path.
inline constexpr const char* kCommonFolderUnusable =
    "共通設定フォルダーを作成できません\n個別設定のまま続けます\n";
inline constexpr const char* kCopyToCommonFailed =
    "共通設定フォルダーにコピーできませんでした\n個別設定のまま続けます";

} // namespace darvick
