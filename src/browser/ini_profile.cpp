/*
 * Adapts the underlying ini store to the profile interface: strings and writes pass straight
 * through, while readInt narrows the stored number to an int and gives the fallback for any value
 * outside int range.
 */
#include "browser/ini_profile.h"

#include <limits>

namespace darvick::browser {

int IniProfile::readInt(std::string_view section, std::string_view key, int fallback) const {
    // Held as long long so that a stored 3000000000 can be caught here rather than wrapped.
    const long long v = ini_.readInt(section, key, fallback);
    // A number beyond an int is as unusable as one that is not a number.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return fallback;
    // The range check above makes this narrowing exact.
    return static_cast<int>(v);
}

std::string IniProfile::readString(std::string_view section, std::string_view key,
                                   std::string_view fallback) const {
    return ini_.readString(section, key, fallback);
}

void IniProfile::writeInt(std::string_view section, std::string_view key, int value) {
    ini_.writeInt(section, key, value);
}

void IniProfile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    ini_.writeString(section, key, value);
}

} // namespace darvick::browser
