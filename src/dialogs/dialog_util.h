#pragma once
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "dialogs/dialog_checks.h"
#include "dialogs/uint32_spinbox.h"

namespace kelvane {

// The data-exchange message for a number field that holds no unsigned number.
inline constexpr const char* kNotUnsignedMessage = "Please enter a positive integer.";
// The same for a signed integer field.
inline constexpr const char* kNotIntegerMessage = "Please enter an integer.";

// OK (default) and Cancel with their plain texts, whatever the platform theme offers,
// closing the dialog through its accept() and reject() (overrides included). The dialog
// keeps the size its layout gives it (FixDialogSize).
inline void SetUpOkCancel(QDialog* dialog, QDialogButtonBox* box) {
    FixDialogSize(dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) {
        ok->setText(QStringLiteral("OK"));
        ok->setDefault(true);
    }
    if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel))
        cancel->setText(QStringLiteral("Cancel"));
}

// A colour or text field with the inner margins of the number fields.
inline void SetFieldMargins(QLineEdit* edit) {
    edit->setTextMargins(2, 0, 2, 0);
}

// True when the field holds a number; otherwise tells the user, puts the focus on the field
// and returns false, so the dialog stays open.
inline bool RequireNumber(QWidget* dialog, UInt32SpinBox* field,
                          const char* message = kNotUnsignedMessage) {
    if (field->hasValue())
        return true;
    QMessageBox::warning(dialog, dialog->windowTitle(), QString::fromUtf8(message));
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    return false;
}

} // namespace kelvane
