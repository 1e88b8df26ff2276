#include "transfer/backend_factory.h"

#include "transfer/excel/excel_backend.h"
#include "transfer/html/book_or_page.h"
#include "transfer/html/html_backend.h"

#ifdef DARVICK_HAS_CALC
#include "transfer/calc/calc_backend.h"
#endif

#include <filesystem>
#include <utility>

namespace darvick::transfer {

namespace {

// The hooks of a back end that writes a file: the caller's save dialog, or the output path.
FileHooks fileHooks(BackendOptions& o) {
    FileHooks hooks;
    if (o.chooseFile)
        hooks.chooseFile = std::move(o.chooseFile);
    else if (!o.outputPath.empty())
        hooks.chooseFile = [path = o.outputPath](const std::string&, const std::string&) {
            return std::optional<std::string>(path);
        };
    hooks.openFile = std::move(o.openFile);
    hooks.dataFolder = std::move(o.dataFolder);
    return hooks;
}

std::unique_ptr<SpreadsheetBackend> makeExcel(BackendOptions o) {
    if (o.pageInDialog) {
        html::HtmlHooks hooks{fileHooks(o), o.darkPage};
        return std::make_unique<html::BookOrPageBackend>(std::move(hooks));
    }
    return std::make_unique<excel::ExcelBackend>(fileHooks(o));
}

#ifdef DARVICK_HAS_CALC
std::unique_ptr<SpreadsheetBackend> makeCalc(BackendOptions o) {
    calc::CalcBackendOptions co;
    co.launch.headless = !o.visible;
    co.launch.outlivesOwner = o.outlivesCaller;
    co.launch.uiLocale = std::move(o.uiLocale);
    // The office runs in a folder of its own: a relative name would land there.
    if (!o.outputPath.empty())
        co.storePath = std::filesystem::absolute(o.outputPath).string();
    return std::make_unique<calc::CalcBackend>(std::move(co));
}
#endif

} // namespace

std::unique_ptr<SpreadsheetBackend> makeBackend(BackendKind kind, BackendOptions options) {
    switch (kind) {
    case BackendKind::Excel:
        return makeExcel(std::move(options));
    case BackendKind::Html: {
        html::HtmlHooks hooks{fileHooks(options), options.darkPage};
        return std::make_unique<html::HtmlBackend>(std::move(hooks));
    }
    case BackendKind::Calc:
#ifdef DARVICK_HAS_CALC
        return makeCalc(std::move(options));
#else
        return nullptr;
#endif
    }
    return nullptr;
}

} // namespace darvick::transfer
