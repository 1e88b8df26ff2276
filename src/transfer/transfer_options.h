#pragma once
// The transfer options of the expansion options area, and how they come from the stored settings.
// Indices are the controls' item indices.

#include "transfer/sheet_extras.h"

#include <vector>

namespace darvick {
struct ConditionSettings;
}

namespace darvick::transfer {

enum class LinkScope : int { Expanded = 0, Split = 1, All = 2 };

struct TransferOptions {
    int columnPos = 1;        // b, 0..6: the table starts in sheet column b+1 ("ColumnPos")
    int rowPos = 1;           // a, 0..9: the table starts in sheet row a+1 ("RowPos")
    bool titleOn = false;     // "TableTitle"
    int titleRow = 1;         // t, 0..8 or -1 for none: the title goes to sheet row t+1 ("TRowPos")
    bool dateLine = true;     // "OutputDate"
    bool showProgress = true; // show the application while it is filled ("TrnsState")
    bool splitSheets = false; // "DivideSht"
    int splitPos = 0;         // p: split level p+1, grid column p+2 ("DividePos")
    bool hyperlinks = false;  // "HyperLnk"
    LinkScope linkScope = LinkScope::Expanded; // "HyperSht"
    bool relativeLinks = false;                // "RelativePath"
    bool relativeLinksEnabled = true;          // "RelativePathEnbl"
    bool rootLink = false;                     // "OriginPathLink"
    // Beyond the table itself, all off by default.
    bool outline = false;                  // row groups by depth ("Outline")
    bool freezeHeader = false;             // panes frozen below the header, right of D/F ("FreezeHeader")
    bool autoFilter = false;               // a filter over the header row ("AutoFilter")
    std::vector<ExtraColumn> extraColumns; // right of the last level column ("ExtraColumns")

    bool linksOnExpandedSheet() const { return hyperlinks && linkScope != LinkScope::Split; }
    bool linksOnSplitSheets() const { return hyperlinks && linkScope != LinkScope::Expanded; }
    bool titleWanted() const { return titleOn && titleRow >= 0; }

    // The state the window starts in: a table in row 1 leaves no room for a title above it.
    void normalizeAtStart() {
        if (rowPos == 0) {
            titleOn = false;
            titleRow = -1;
        }
    }
};

// The options the values say, field for field (the window's controls, once read into settings). A link
// scope out of range counts as the nearest; an extra-column list that does not parse as none.
TransferOptions transferOptionsFrom(const ConditionSettings& settings);

// The options a transfer started from stored settings uses: transferOptionsFrom, with the state the
// window starts in, and relative links off when the application refused them.
TransferOptions startingTransferOptions(const ConditionSettings& settings);

} // namespace darvick::transfer
