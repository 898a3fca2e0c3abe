#pragma once
#include <cstdint>

#include "model/media_clip_table.h"
#include "model/presentation_tree.h"

class QWidget;

namespace kelvane {

class CKelvaneDoc;
class FileChooser;
class SettingsStore;

// Opens the editor that fits the node's kind and, on OK, writes the result back:
//   Root Layout               -> the player dialog (EditPlayerAttributes)
//   Region                    -> EditRegion
//   Anchor                    -> EditHyperlink
//   RealText .. Flash         -> EditClip
//   Image, Text               -> EditElement
// Every other kind, and kNoNode, opens nothing. Returns true when something changed; the
// editors mark the document modified themselves. Editing never moves, adds or removes nodes.
bool EditSelectedNode(QWidget* parent, PresentationTree& tree, NodeId node, CKelvaneDoc& doc,
                      SettingsStore& store, FileChooser& chooser);

// A stream clip: region, location, clip begin and end. The location is stored relative to
// the document's local base address when it starts with it; begin and end are stored in
// whole 100 ms units. Only RealAudio clips may stay without a region.
bool EditClip(QWidget* parent, PresentationTree& tree, NodeId node, const MediaClipRow& row,
              CKelvaneDoc& doc, SettingsStore& store, FileChooser& chooser);

// An Image or Text clip: region, location (stored as the dialog returns it) and duration.
bool EditElement(QWidget* parent, PresentationTree& tree, NodeId node, const MediaClipRow& row,
                 CKelvaneDoc& doc, SettingsStore& store, FileChooser& chooser);

// An anchor's hyperlink: the label is the URL, "Anchor" meaning none.
bool EditHyperlink(QWidget* parent, PresentationTree& tree, NodeId node, CKelvaneDoc& doc);

// A region node: edits the document's region of that name with the region dialog, relabels
// the node and, when the name changed, every clip of the Body that used the old name.
// A node whose name matches no region opens nothing.
bool EditRegion(QWidget* parent, PresentationTree& tree, NodeId node, CKelvaneDoc& doc);

} // namespace kelvane
