#pragma once
#include <cstdint>

#include "model/media_clip_table.h"
#include "model/presentation_tree.h"

class QWidget;

namespace kelvane {

class DocumentEditor;
class FileChooser;
class SettingsStore;

// Opens the editor that fits the node's kind and, on OK, writes the result back:
//   Root Layout               -> the player dialog (EditPlayerAttributes)
//   Region                    -> EditRegion
//   Anchor                    -> EditHyperlink
//   RealText .. Flash         -> EditClip
//   Image, Text               -> EditElement
// Every other kind, and kNoNode, opens nothing. Returns true when something changed. The
// dialogs only ask; the answer is pushed on the editor as one undo step. Editing never moves,
// adds or removes nodes.
bool EditSelectedNode(QWidget* parent, DocumentEditor& editor, NodeId node, SettingsStore& store,
                      FileChooser& chooser);

// A stream clip: region, location, clip begin and end. The location is stored relative to
// the document's local base address when it starts with it; begin and end are stored in
// whole 100 ms units. Only RealAudio clips may stay without a region.
bool EditClip(QWidget* parent, DocumentEditor& editor, NodeId node, const MediaClipRow& row,
              SettingsStore& store, FileChooser& chooser);

// An Image or Text clip: region, location (stored as the dialog returns it) and duration.
bool EditElement(QWidget* parent, DocumentEditor& editor, NodeId node, const MediaClipRow& row,
                 SettingsStore& store, FileChooser& chooser);

// An anchor's hyperlink: the label is the URL, "Anchor" meaning none.
bool EditHyperlink(QWidget* parent, DocumentEditor& editor, NodeId node);

// A region node: edits the document's region of that name with the region dialog, relabels
// the node and, when the name changed, every clip of the Body that used the old name.
// A node whose name matches no region opens nothing.
bool EditRegion(QWidget* parent, DocumentEditor& editor, NodeId node);

} // namespace kelvane
