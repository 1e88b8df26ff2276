/*
 * Turns stored condition settings into transfer options. transferOptionsFrom copies each setting
 * into its field, and startingTransferOptions builds on it with the adjustments made at start.
 */
#include "transfer/transfer_options.h"

#include "settings/app_settings.h"

#include <algorithm>

namespace darvick::transfer {

TransferOptions transferOptionsFrom(const ConditionSettings& c) {
    TransferOptions o;
    o.columnPos = c.columnPos;
    o.rowPos = c.rowPos;
    o.titleOn = c.tableTitle;
    o.titleRow = c.tRowPos;
    o.dateLine = c.outputDate;
    o.showProgress = c.trnsState;
    o.splitSheets = c.divideSht;
    o.splitPos = c.dividePos;
    o.hyperlinks = c.hyperLnk;
    // hyperSht is clamped to the three scopes, so 5 gives All and -1 gives Expanded.
    o.linkScope = static_cast<LinkScope>(std::clamp(c.hyperSht, 0, 2));
    o.relativeLinks = c.relativePath;
    o.relativeLinksEnabled = c.relativePathEnbl;
    o.rootLink = c.originPathLink;
    o.outline = c.outline;
    o.freezeHeader = c.freezeHeader;
    o.autoFilter = c.autoFilter;
    // A list the window never writes is taken as no extra columns rather than failing a run.
    o.extraColumns = parseExtraColumns(c.extraColumns).value_or(std::vector<ExtraColumn>{});
    return o;
}

TransferOptions startingTransferOptions(const ConditionSettings& c) {
    TransferOptions o = transferOptionsFrom(c);
    // Relative links stay on only when both the setting and its enabled flag are set.
    o.relativeLinks = o.relativeLinks && o.relativeLinksEnabled;
    o.normalizeAtStart();
    return o;
}

} // namespace darvick::transfer
