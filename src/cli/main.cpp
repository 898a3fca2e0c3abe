#include <iostream>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "cli/commands.h"
#include "model/library_log.h"

int main(int argc, char** argv) {
    // A write beyond the file-size limit fails with one line instead of killing the tool.
    kelvane::IgnoreFileSizeSignal();
    // Every failure is one line of our own on standard error; the libraries' notes on a
    // damaged file are not among them.
    kelvane::SilenceLibraryDiagnostics();
    std::vector<std::string> args(argv + 1, argv + argc);
    return kelvane::cli::RunCommand(args, std::cout, std::cerr);
}
