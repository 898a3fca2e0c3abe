#pragma once
#include <string_view>

#include "model/labels.h"

namespace kelvane {

// A clip's label is the region name, " - " and the location, so a location that itself holds
// " - " would read back as another region and another location. Chosen files whose path holds
// the separator are refused with this message before they reach a label.
inline constexpr const char* kPathHasRegionSeparatorMessage =
    "The path of the chosen file contains \" - \" (a blank, a hyphen and a blank), which "
    "separates a clip's region name from its location.\n\n"
    "Please rename the file or its folder, or choose another file.";

inline bool PathHasRegionSeparator(std::string_view path) {
    return path.find(kClipSeparator) != std::string_view::npos;
}

}  // namespace kelvane
