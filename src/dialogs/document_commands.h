#pragma once

class QWidget;

namespace kelvane {

class DocumentEditor;
class SettingsStore;

// Each runs its dialog (which only asks) and on OK pushes the command that applies the
// answer, as one undo step.

// The player dialog with the document's player attributes and the regions' extent as the
// minimum size; OK sets the new attributes (clipping the regions where the player shrinks).
// Returns true on OK.
bool EditPlayerAttributes(QWidget* parent, DocumentEditor& editor, SettingsStore& store);

// The base-address dialog; OK sets the normalised addresses and rebases the clips (a step
// also when nothing changed). Returns true on OK.
bool EditBaseAddresses(QWidget* parent, DocumentEditor& editor);

// The document properties sheet; OK stores the edited texts, a step whether or not a text
// changed (so the document reads modified). Returns true on OK.
bool EditDocumentProperties(QWidget* parent, DocumentEditor& editor);

} // namespace kelvane
