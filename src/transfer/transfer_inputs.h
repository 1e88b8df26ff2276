#pragma once
// One transfer's inputs, made the same way by the window and the command line: the table over the
// expansion grid, the values of the extra columns, and the context that points at both.

#include "grid/grid.h"
#include "transfer/backend.h"
#include "transfer/grid_table.h"

#include <cstddef>
#include <string>
#include <utility>

namespace darvick::transfer {

// The caller's fields as they stand when the run starts.
struct TransferFields {
    std::string searchRoot; // the location field in use: the expanded sheet's title and name
    std::string pathField;
    std::string parentField;
    std::size_t rowCountField = 0;
};

// Owns what its context points at, so it is neither copied nor moved. The grid and the list it was
// built from must outlive it unchanged; the observer too.
class TransferInputs {
public:
    TransferInputs(const Grid& grid, const SearchResult& list, const TransferOptions& options,
                   TransferFields fields, TransferObserver& observer);
    TransferInputs(const TransferInputs&) = delete;
    TransferInputs& operator=(const TransferInputs&) = delete;

    const TransferContext& context() const { return context_; }
    // The extra columns' values read after the walk, which had no attribute records for them.
    void useFacts(EntryFacts facts) {
        facts_ = std::move(facts);
        context_.facts = &facts_;
    }

private:
    GridTable table_;
    EntryFacts facts_;
    TransferContext context_;
};

// The extra columns besides the type read the walk's attribute records: without them zeros and empty
// times would pass for real values.
bool extraColumnsNeedAttributes(const TransferOptions& options);

} // namespace darvick::transfer
