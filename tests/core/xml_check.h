#pragma once
// Checks that a generated script is well-formed XML by running xmllint on it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "script/smil_writer.h"

namespace kelvane::testing {

// Writes the LF text as the script file holds it (CR LF) to a temporary file and runs
// "xmllint --noout" on it; huge lifts the parser's nesting limit for very deep documents.
inline ::testing::AssertionResult IsWellFormedXml(std::string_view lfText, bool huge = false) {
    std::string path = (std::filesystem::temp_directory_path() / "kelvane-xml-XXXXXX.smi").string();
    int fd = ::mkstemps(path.data(), 4);
    if (fd < 0)
        return ::testing::AssertionFailure() << "cannot create a temporary file";
    const std::string text = ToTextMode(lfText);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (done != text.size()) {
        ::unlink(path.c_str());
        return ::testing::AssertionFailure() << "cannot write " << path;
    }
    std::string cmd =
        std::string("/usr/bin/xmllint --noout ") + (huge ? "--huge " : "") + "'" + path + "' 2>&1";
    std::string output;
    int status = -1;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            if (output.size() < 4000)
                output.append(buf, n);
        status = ::pclose(p);
    }
    ::unlink(path.c_str());
    if (status != 0)
        return ::testing::AssertionFailure()
               << "xmllint rejects the script (status " << status << "):\n"
               << output;
    return ::testing::AssertionSuccess();
}

} // namespace kelvane::testing
