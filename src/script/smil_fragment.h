#pragma once
#include <string>

#include "model/node_clipboard.h"
#include "script/smil_writer.h"

namespace kelvane {

// The SMIL text of copied nodes, as the writer writes them in a local script: the top node
// at indent 0 and the configured indent per level below, LF line ends, and no comments but
// the writer's error and warning lines. A region gives its region element. The clips'
// sources are composed against inputs' local base address.
std::string SmilFragment(const CopiedNodes& copied, const ScriptInputs& inputs);

} // namespace kelvane
