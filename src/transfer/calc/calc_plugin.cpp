// The entry point of the Calc plug-in.

#include "transfer/calc/calc_plugin.h"

#include "darvick_version.h"
#include "transfer/calc/calc_backend.h"

#include <cstring>
#include <filesystem>

extern "C" __attribute__((visibility("default"))) darvick::transfer::SpreadsheetBackend*
darvick_calc_backend_new(const char* version, darvick::transfer::BackendOptions* o) {
    // Checked against the signature the caller looks the function up by.
    [[maybe_unused]] darvick::calc::PluginEntry self = &darvick_calc_backend_new;
    if (version == nullptr || std::strcmp(version, DARVICK_VERSION) != 0 || o == nullptr)
        return nullptr;
    darvick::calc::CalcBackendOptions co;
    co.launch.headless = !o->visible;
    co.launch.outlivesOwner = o->outlivesCaller;
    co.launch.uiLocale = std::move(o->uiLocale);
    // The office runs in a folder of its own: a relative name would land there.
    if (!o->outputPath.empty())
        co.storePath = std::filesystem::absolute(o->outputPath).string();
    return new darvick::calc::CalcBackend(std::move(co));
}
