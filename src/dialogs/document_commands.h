#pragma once

class QWidget;

namespace kelvane {

class CKelvaneDoc;
class SettingsStore;

// Runs the player dialog with the document's player attributes and the regions' extent as
// the minimum size; on OK applies the new attributes (clipping the regions where the player
// shrinks, marking the document modified). Returns true on OK.
bool EditPlayerAttributes(QWidget* parent, CKelvaneDoc& doc, SettingsStore& store);

// Runs the base-address dialog; on OK the document takes the normalised addresses (sending
// the rebase hint and marking itself modified, also when nothing changed). Returns true on OK.
bool EditBaseAddresses(QWidget* parent, CKelvaneDoc& doc);

// Runs the document properties sheet; on OK the edited texts are stored and the document is
// marked modified, whether or not a text changed. Returns true on OK.
bool EditDocumentProperties(QWidget* parent, CKelvaneDoc& doc);

} // namespace kelvane
