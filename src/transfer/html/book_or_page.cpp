/*
 * Runs one transfer into both an Excel workbook backend and an HTML page backend, so the output
 * kind is settled only when the save dialog answers at the end. Each writing step goes to book_
 * first, and when book_ fails page_ is aborted. Both inner backends get FileHooks from handOver,
 * whose chooser returns chosen_, the one answer finish gets from the caller's chooseFile. A page
 * file name hands the run to page_; any other answer goes to book_.
 */
#include "transfer/html/book_or_page.h"

#include "platform/path_rules.h"
#include "transfer/backend_kind.h"

namespace darvick::transfer::html {

bool isPageFileName(std::string_view path) {
    return backendKindForPath(path) == BackendKind::Html;
}

// hooks_ is declared before book_ and page_, so handOver reads the caller's dataFolder only after
// it is set.
BookOrPageBackend::BookOrPageBackend(HtmlHooks hooks)
    : hooks_(std::move(hooks)), book_(handOver()), page_(HtmlHooks{handOver(), hooks_.dark}) {}

FileHooks BookOrPageBackend::handOver() {
    // The chooser ignores the suggested name and start folder and returns chosen_, so neither
    // inner backend asks the user itself; the lambdas capture this.
    return {[this](const std::string&, const std::string&) { return chosen_; },
            [this](const std::string& path) {
                if (hooks_.openFile)
                    hooks_.openFile(path);
            },
            hooks_.dataFolder};
}

bool BookOrPageBackend::open(const TransferContext& context) {
    ctx_ = &context;
    chosen_.reset();
    if (!book_.open(context))
        return false;
    if (!page_.open(context)) {
        book_.abort();
        return false;
    }
    return true;
}

std::optional<std::string> BookOrPageBackend::writeExpandedSheet(const ExpandedSheetLayout& sheet) {
    auto name = book_.writeExpandedSheet(sheet);
    if (!name) {
        page_.abort();
        return name;
    }
    page_.writeExpandedSheet(sheet);
    return name;
}

void BookOrPageBackend::nameExpandedSheet(const std::string& name) {
    book_.nameExpandedSheet(name);
    page_.nameExpandedSheet(name);
}

bool BookOrPageBackend::nextSheet() {
    if (!book_.nextSheet()) {
        page_.abort();
        return false;
    }
    return page_.nextSheet();
}

bool BookOrPageBackend::writeSplitSheet(const SplitSheetLayout& sheet) {
    if (!book_.writeSplitSheet(sheet)) {
        page_.abort();
        return false;
    }
    return page_.writeSplitSheet(sheet);
}

SheetNaming BookOrPageBackend::nameSplitSheet(const std::string& name, const std::string& fallback) {
    // The page's section is called what the workbook's sheet ended up called.
    SheetNaming naming = book_.nameSplitSheet(name, fallback);
    page_.nameSplitSheet(naming == SheetNaming::Fallback ? fallback : name, fallback);
    return naming;
}

bool BookOrPageBackend::finish() {
    const TransferOptions& o = ctx_->options;
    const bool relativeLinks = o.hyperlinks && !ctx_->linkBase.empty();
    // The dialog opens in the link base, with its trailing separator dropped, when relative links
    // are made; otherwise it opens in the data folder.
    const std::string start =
        relativeLinks ? paths::withoutTrailingSeparator(ctx_->linkBase) : hooks_.dataFolder;
    if (hooks_.chooseFile)
        chosen_ = hooks_.chooseFile(excel::suggestedWorkbookName(ctx_->searchRoot), start);
    // A path that backendKindForPath files as Html goes to the page, and the workbook is dropped
    // unsaved.
    if (chosen_ && isPageFileName(*chosen_)) {
        book_.abort();
        return page_.finish();
    }
    page_.close();
    // A cancelled dialog reaches the workbook too, which says so and drops itself.
    return book_.finish();
}

void BookOrPageBackend::abort() {
    book_.abort();
    page_.abort();
}

void BookOrPageBackend::close() {
    book_.close();
    page_.close();
}

} // namespace darvick::transfer::html
