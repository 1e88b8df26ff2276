#include "transfer/transfer_options.h"

namespace darvick::transfer {

std::vector<std::pair<std::string, int>> optionSettings(const TransferOptions& o) {
    return {
        {"ColumnPos", o.columnPos},
        {"RowPos", o.rowPos},
        {"TableTitle", o.titleOn ? 1 : 0},
        {"TRowPos", o.titleRow},
        {"OutputDate", o.dateLine ? 1 : 0},
        {"TrnsState", o.showProgress ? 1 : 0},
        {"DivideSht", o.splitSheets ? 1 : 0},
        {"DividePos", o.splitPos},
        {"HyperLnk", o.hyperlinks ? 1 : 0},
        {"HyperSht", static_cast<int>(o.linkScope)},
        {"RelativePath", o.relativeLinks ? 1 : 0},
        {"RelativePathEnbl", o.relativeLinksEnabled ? 1 : 0},
        {"OriginPathLink", o.rootLink ? 1 : 0},
    };
}

TransferOptions optionsFromSettings(const std::function<std::optional<int>(std::string_view)>& lookup) {
    TransferOptions o;
    auto index = [&](std::string_view key, int& field, int lo, int hi) {
        if (auto v = lookup(key); v && *v >= lo && *v <= hi)
            field = *v;
    };
    auto flag = [&](std::string_view key, bool& field) {
        if (auto v = lookup(key))
            field = *v != 0;
    };
    index("ColumnPos", o.columnPos, 0, 6);
    index("RowPos", o.rowPos, 0, 9);
    flag("TableTitle", o.titleOn);
    index("TRowPos", o.titleRow, -1, 8);
    flag("OutputDate", o.dateLine);
    flag("TrnsState", o.showProgress);
    flag("DivideSht", o.splitSheets);
    if (auto v = lookup("DividePos"); v && *v >= 0)
        o.splitPos = *v;
    flag("HyperLnk", o.hyperlinks);
    int scope = static_cast<int>(o.linkScope);
    index("HyperSht", scope, 0, 2);
    o.linkScope = static_cast<LinkScope>(scope);
    flag("RelativePath", o.relativeLinks);
    flag("RelativePathEnbl", o.relativeLinksEnabled);
    flag("OriginPathLink", o.rootLink);
    return o;
}

} // namespace darvick::transfer
