#pragma once
#include <string>

#include "model/node_clipboard.h"
#include "script/smil_writer.h"

class QMimeData;

namespace kelvane {

// Puts the records of copied under application/x-kelvane-nodes in data.
void PutNodesRecords(QMimeData& data, const CopiedNodes& copied);
// The clipboard's form of copied nodes: the records under application/x-kelvane-nodes and
// their SMIL text under text/plain. The caller owns the result.
QMimeData* MakeNodesMimeData(const CopiedNodes& copied, const ScriptInputs& inputs);
// Whether data holds copied nodes (of any version).
bool HasNodesMimeData(const QMimeData* data);
// The copied nodes of data; false with a reason when there are none or they cannot be read.
bool ReadNodesMimeData(const QMimeData* data, CopiedNodes& copied, std::string& error);

} // namespace kelvane
