// kelvane-cli-ftp.so: the upload of publish --ftp-server. It holds what needs libcurl, so that
// the program itself does not load it.
#include "cli/cli_modules.h"
#include "publish/ftp_client.h"

namespace kelvane::cli {

namespace {

void Upload(const FtpUploadRequest& request, FtpResult& result) noexcept {
    try {
        result = UploadFile(request);
    } catch (...) {
        // Out of memory: an upload that did not happen, in the words of an unknown error.
        result.ok = false;
        result.cancelled = false;
        result.errorText.clear();
    }
}

const FtpModule kTable = {
    {kModuleInterfaceVersion, sizeof(FtpModule), kModuleTypesKey, kModuleProgramVersion},
    Upload,
};

} // namespace

} // namespace kelvane::cli

extern "C" __attribute__((visibility("default"))) const kelvane::cli::FtpModule*
kelvane_cli_ftp_module() {
    return &kelvane::cli::kTable;
}
