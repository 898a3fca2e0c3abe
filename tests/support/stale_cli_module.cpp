// The render module of kelvane-cli as another build of the program made it: the same
// interface, another program version. The program must refuse it without calling it.
#include "cli/cli_modules.h"

namespace {

const kelvane::cli::RenderModule kTable = {
    {kelvane::cli::kModuleInterfaceVersion, sizeof(kelvane::cli::RenderModule),
     kelvane::cli::kModuleTypesKey, "0.0.0.0"},
    nullptr,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const kelvane::cli::RenderModule*
kelvane_cli_render_module() {
    return &kTable;
}
