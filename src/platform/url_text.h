#pragma once
// Paths as they appear in URLs.

#include <string>
#include <string_view>

namespace darvick::paths {

// path as a URL's path: every byte outside the unreserved set and the separator percent-encoded.
std::string percentEncoded(std::string_view path);

} // namespace darvick::paths
