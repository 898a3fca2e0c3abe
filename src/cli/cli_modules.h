#pragma once
// The parts of kelvane-cli that only one command needs, each built as a module of its own
// (src/cli/modules) and loaded only when that command runs, so that every other command
// starts without their libraries: drawing the layout to PNG (QtGui, and through it the
// display, font and text-shaping libraries) and uploading over FTP (libcurl, and through it
// the TLS, Kerberos and LDAP libraries).
//
// A module exports one C function that returns its table. The table begins with a header
// that says which interface and which build of the program it was made for; a module whose
// header does not match this program's is refused before anything in it is called, since the
// types handed over (the document's regions, the FTP request) are laid out by this build.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "model/region.h"
#include "publish/ftp_client.h"

namespace kelvane::cli {

// Raised whenever a table or what it hands over changes.
inline constexpr uint32_t kModuleInterfaceVersion = 1;

struct ModuleHeader {
    uint32_t interfaceVersion; // kModuleInterfaceVersion of the module's build
    uint32_t tableSize;        // sizeof the whole table in the module's build
    uint64_t typesKey;         // kModuleTypesKey of the module's build
    const char* version;       // kModuleProgramVersion of the module's build
};

// A mark of the sizes of the types that cross into the modules, so that a module built with
// other definitions of them does not match even when the version is the same.
inline constexpr uint64_t kModuleTypesKey = [] {
    uint64_t key = 0;
    for (uint64_t size : {sizeof(PlayerAttributes), sizeof(CSmilRegion), sizeof(RegionList),
                          sizeof(std::string), sizeof(FtpUploadRequest), sizeof(FtpResult)})
        key = key * 1000003u + size;
    return key;
}();

// The program version, "MAJOR.MINOR.PATCH.TWEAK", given by the build to the program and to
// each module.
inline constexpr const char* kModuleProgramVersion = KELVANE_VERSION_STRING;

// --- the layout picture (kelvane-cli-render.so) ------------------------------------------

enum class RenderStatus : int32_t {
    Done,         // png holds the picture
    NoGui,        // the Gui part could not be started
    NoMemory,     // not enough memory for the picture
    EncodeFailed, // the picture could not be encoded as PNG
};

struct RenderModule {
    ModuleHeader header;
    // Draws the layout at scale (the size already accepted by LayoutPictureSizeError) as
    // the editor's canvas draws it, without a display, and encodes it as PNG into png.
    RenderStatus (*renderLayoutPng)(const PlayerAttributes& player, const RegionList& regions,
                                    int scale, bool plain, std::string& png) noexcept;
};

inline constexpr const char* kRenderModuleFile = "kelvane-cli-render.so";
inline constexpr const char* kRenderModuleEntry = "kelvane_cli_render_module";

// --- the FTP upload (kelvane-cli-ftp.so) -------------------------------------------------

struct FtpModule {
    ModuleHeader header;
    // UploadFile (publish/ftp_client.h).
    void (*uploadFile)(const FtpUploadRequest& request, FtpResult& result) noexcept;
};

inline constexpr const char* kFtpModuleFile = "kelvane-cli-ftp.so";
inline constexpr const char* kFtpModuleEntry = "kelvane_cli_ftp_module";

// The modules as this program loads them: from the folder of the running executable (as the
// system names it, /proc/self/exe), or from the folder the modules are installed in beside
// it; never from the current folder or a folder named by the environment. A module that is
// missing, cannot be loaded or does not match is a Failure with one line naming the command,
// the module and what is wrong; needer names what needs it ("render-layout"). A module is
// loaded once and stays loaded.
const RenderModule& LoadRenderModule(const std::string& needer);
const FtpModule& LoadFtpModule(const std::string& needer);

} // namespace kelvane::cli

// The modules' entry points, one in each module.
extern "C" {
const kelvane::cli::RenderModule* kelvane_cli_render_module();
const kelvane::cli::FtpModule* kelvane_cli_ftp_module();
}
