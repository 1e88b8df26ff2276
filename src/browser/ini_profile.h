#pragma once
// The browser's settings store over the program's settings file: what the browser writes at a hide
// stays in the file object until the main window writes the file at the end.

#include "browser/browser_settings.h"
#include "settings/ini_file.h"

namespace darvick::browser {

class IniProfile : public ProfileStore {
public:
    // `ini` must outlive this store.
    explicit IniProfile(IniFile& ini) : ini_(ini) {}

    int readInt(std::string_view section, std::string_view key, int fallback) const override;
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view fallback) const override;
    void writeInt(std::string_view section, std::string_view key, int value) override;
    void writeString(std::string_view section, std::string_view key, std::string_view value) override;

private:
    IniFile& ini_;
};

} // namespace darvick::browser
