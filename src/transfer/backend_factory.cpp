/*
 * Turns a back-end kind and the caller's options into a new spreadsheet back end, so callers never
 * name a concrete class. File-writing back ends get their hooks from fileHooks, which moves the
 * callbacks out of the options. With Calc in the build, its plug-in is looked up at most once per
 * run, and that one cached result serves both makeBackend and backendUnavailable, so a null Calc
 * back end is always explained by what that lookup found.
 */
#include "transfer/backend_factory.h"

#include "transfer/excel/excel_backend.h"
#include "transfer/html/book_or_page.h"
#include "transfer/html/html_backend.h"

#ifdef DARVICK_HAS_CALC
#include "darvick_version.h"
#include "transfer/calc/calc_plugin.h"

#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>
#endif

#include <utility>

namespace darvick::transfer {

namespace {

// The hooks of a back end that writes a file: the caller's save dialog, or the output path.
FileHooks fileHooks(BackendOptions& o) {
    // The caller's chooseFile wins; otherwise a non-empty outputPath becomes a chooser that
    // ignores both arguments and answers that path; with neither, chooseFile stays empty.
    FileHooks hooks;
    if (o.chooseFile)
        hooks.chooseFile = std::move(o.chooseFile);
    else if (!o.outputPath.empty())
        hooks.chooseFile = [path = o.outputPath](const std::string&, const std::string&) {
            return std::optional<std::string>(path);
        };
    // Moved, not copied: o's callbacks are left moved-from, so each options object may feed
    // fileHooks only once.
    hooks.openFile = std::move(o.openFile);
    hooks.dataFolder = std::move(o.dataFolder);
    return hooks;
}

std::unique_ptr<SpreadsheetBackend> makeExcel(BackendOptions o) {
    // darkPage only matters to back ends that can write a page.
    if (o.pageInDialog) {
        html::HtmlHooks hooks{fileHooks(o), o.darkPage};
        return std::make_unique<html::BookOrPageBackend>(std::move(hooks));
    }
    return std::make_unique<excel::ExcelBackend>(fileHooks(o));
}

#ifdef DARVICK_HAS_CALC
// The Calc plug-in, opened once and kept for the rest of the run (its back ends may outlive any caller).
struct CalcPlugin {
    // Null when the file was not found, not loaded, or lacks the entry symbol; english and
    // japanese then hold the reason.
    calc::PluginEntry entry = nullptr;
    std::string english, japanese; // why there is none
};

// The folder of the running program: the plug-in sits beside it in a build tree and in a library
// folder of its own (the same way up from the program's folder) once installed.
std::string programFolder() {
    // readlink does not end the text with a null, so it is cut to n; a result filling the whole
    // buffer may be truncated and gives an empty folder.
    std::string exe(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= exe.size())
        return {};
    exe.resize(static_cast<std::size_t>(n));
    // Keeps the trailing slash so file names can be appended: "/a/bin/prog" gives "/a/bin/".
    return exe.substr(0, exe.rfind('/') + 1);
}

CalcPlugin openCalcPlugin() {
    CalcPlugin p;
    const std::string folder = programFolder();
    std::string path;
    // The build-tree place is tried before the installed one; only readability is checked here.
    for (const std::string& candidate :
         {folder + calc::kPluginFileName, folder + DARVICK_CALC_PLUGIN_DIR "/" + calc::kPluginFileName})
        if (access(candidate.c_str(), R_OK) == 0) {
            path = candidate;
            break;
        }
    if (path.empty()) {
        const std::string installed =
            std::filesystem::path(folder + DARVICK_CALC_PLUGIN_DIR).lexically_normal().string();
        p.english = std::string("the Calc back end is not installed (") + calc::kPluginFileName +
                    " beside the program or in " + installed + ")";
        p.japanese = std::string("Calc への転送部品 (") + calc::kPluginFileName +
                     ") が見つかりません。インストールを確認してください";
        return p;
    }
    // RTLD_NOW binds every symbol now, so a missing library fails here rather than on a later
    // call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Read at once, before another dl call replaces the text.
        const char* why = dlerror();
        // The office is blamed only when its program folder is absent; otherwise dlerror's text,
        // or the path, is shown.
        if (access(DARVICK_OFFICE_PROGRAM_DIR, F_OK) != 0) {
            p.english = "LibreOffice is not installed (" DARVICK_OFFICE_PROGRAM_DIR
                        " is missing): install LibreOffice Calc to write .ods documents";
            p.japanese = "LibreOffice が見つかりません。Calc への転送には LibreOffice Calc が必要です";
        } else {
            p.english = "cannot load the Calc back end: " + std::string(why ? why : path.c_str());
            p.japanese = "Calc への転送部品を読み込めません: " + std::string(why ? why : path.c_str());
        }
        return p;
    }
    p.entry = reinterpret_cast<calc::PluginEntry>(dlsym(handle, calc::kPluginEntryName));
    if (!p.entry) {
        p.english = "cannot load the Calc back end: " + path + " is not a Darvick plug-in";
        p.japanese = "Calc への転送部品を読み込めません: " + path;
    }
    return p;
}

const CalcPlugin& calcPlugin() {
    static std::once_flag once;
    static CalcPlugin plugin;
    // call_once makes a concurrent first caller wait for the one load, and a failed load is kept,
    // never retried.
    std::call_once(once, [] { plugin = openCalcPlugin(); });
    return plugin;
}

std::unique_ptr<SpreadsheetBackend> makeCalc(BackendOptions o) {
    const CalcPlugin& plugin = calcPlugin();
    if (!plugin.entry)
        return nullptr;
    // The options live only for this call; a null answer is what backendUnavailable reports as
    // another version.
    return std::unique_ptr<SpreadsheetBackend>(plugin.entry(DARVICK_VERSION, &o));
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
    // Reached only for a value outside the enumerators.
    return nullptr;
}

BackendUnavailable backendUnavailable(BackendKind kind) {
    if (kind != BackendKind::Calc)
        return {};
#ifdef DARVICK_HAS_CALC
    const CalcPlugin& plugin = calcPlugin();
    // With the entry found, makeBackend's null can only be the plug-in's own answer.
    if (plugin.entry)
        return {"the Calc back end was built from another version than this program",
                "Calc への転送部品がこのプログラムと異なる版です。インストールを確認してください"};
    return {plugin.english, plugin.japanese};
#else
    return {"Calc back end not available in this build",
            "このプログラムは Calc への転送を含まずに作られています"};
#endif
}

} // namespace darvick::transfer
