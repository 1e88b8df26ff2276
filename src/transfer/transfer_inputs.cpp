/*
 * Builds one transfer's inputs from the grid, the search list and the caller's fields. The
 * constructor wraps the grid in the owned table and points the context at it and at the observer.
 * It also copies the options and fields into the context and, only when extra columns are asked
 * for, reads the entry facts for the context to point at.
 */
#include "transfer/transfer_inputs.h"

#include "transfer/sheet_layout.h"

#include <algorithm>
#include <utility>

namespace darvick::transfer {

TransferInputs::TransferInputs(const Grid& grid, const SearchResult& list, const TransferOptions& options,
                               TransferFields fields, TransferObserver& observer)
    : table_(grid) {
    context_.table = &table_;
    context_.options = options;
    context_.searchRoot = std::move(fields.searchRoot);
    context_.pathField = std::move(fields.pathField);
    context_.parentField = std::move(fields.parentField);
    context_.rowCountField = fields.rowCountField;
    context_.linkBase = grid.links().base();
    context_.dateLine = dateLineText();
    context_.observer = &observer;
    // With an empty path list, rootFolderColumn gets an empty path instead of reading past the
    // end.
    context_.outlineRootColumn =
        rootFolderColumn(context_.searchRoot, list.paths.size() > 0 ? list.paths[0] : "");
    if (!options.extraColumns.empty()) {
        facts_ = entryFacts(grid, list);
        context_.facts = &facts_;
    }
}

bool extraColumnsNeedAttributes(const TransferOptions& options) {
    // True when any listed column is not Type; an empty list gives false.
    return std::any_of(options.extraColumns.begin(), options.extraColumns.end(),
                       [](ExtraColumn c) { return c != ExtraColumn::Type; });
}

} // namespace darvick::transfer
