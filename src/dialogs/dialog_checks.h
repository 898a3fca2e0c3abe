#pragma once
#include <QString>

class QDialog;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace kelvane {

// Gives the dialog the size its layout asks for and no other: it cannot be resized or
// maximised, and it is never narrower than its title needs (the title follows later
// changes of the window title).
void FixDialogSize(QDialog* dialog);

// Shows a swatch of the colour that a "#RRGGBB" field names inside the field, beside its
// text, and keeps it in step with the text; none while the text names no colour.
void ShowColorSwatch(QLineEdit* field);

// The line under a dialog's fields that says why OK is disabled, placed in the dialog's box
// layout just above the button box. It keeps its height while empty, so the dialog does not
// change size as the reason comes and goes.
QLabel* AddOkReasonLine(QDialog* dialog, QDialogButtonBox* buttons);
// OK enabled when reason is empty; otherwise disabled, with the reason in the line.
void ShowOkReason(QDialogButtonBox* buttons, QLabel* line, const QString& reason);

// The script cannot hold NUL and the other C0 control characters besides TAB, LF and CR.
bool HasControlCharacter(const QString& text);
// "The <field> cannot contain control characters."
QString ControlCharacterMessage(const QString& fieldName);
// When text holds a control character: tells the user which field, puts the focus on it and
// returns false, so the dialog stays open.
bool RefuseControlCharacters(QWidget* dialog, QWidget* field, const QString& text,
                             const QString& fieldName);

} // namespace kelvane
