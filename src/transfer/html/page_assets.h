#pragma once
// The page's own styles and script, built into the program from page.css and page.js beside this file.

namespace darvick::transfer::html {

extern const char* const kPageCss;
extern const char* const kPageJs;

} // namespace darvick::transfer::html
