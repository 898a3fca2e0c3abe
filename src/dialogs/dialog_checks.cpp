#include "dialogs/dialog_checks.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "base/utf8.h"

namespace kelvane {

QLabel* AddOkReasonLine(QDialog* dialog, QDialogButtonBox* buttons) {
    auto* line = new QLabel(dialog);
    line->setObjectName(QStringLiteral("okReasonLine"));
    line->setWordWrap(true);
    line->setMinimumHeight(line->fontMetrics().height());
    line->setTextFormat(Qt::PlainText);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, QColor(0xA0, 0x20, 0x20));
    line->setPalette(palette);
    auto* layout = qobject_cast<QBoxLayout*>(dialog->layout());
    const int at = layout ? layout->indexOf(buttons) : -1;
    if (layout && at >= 0)
        layout->insertWidget(at, line);
    else if (dialog->layout())
        dialog->layout()->addWidget(line);
    return line;
}

void ShowOkReason(QDialogButtonBox* buttons, QLabel* line, const QString& reason) {
    if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
        ok->setEnabled(reason.isEmpty());
    if (line)
        line->setText(reason);
}

bool HasControlCharacter(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x80 && IsForbiddenControl(static_cast<unsigned char>(c.unicode())))
            return true;
    return false;
}

QString ControlCharacterMessage(const QString& fieldName) {
    return QObject::tr("The %1 cannot contain control characters.").arg(fieldName);
}

bool RefuseControlCharacters(QWidget* dialog, QWidget* field, const QString& text,
                             const QString& fieldName) {
    if (!HasControlCharacter(text))
        return true;
    QMessageBox::warning(dialog, dialog->windowTitle(), ControlCharacterMessage(fieldName));
    if (field) {
        field->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            edit->selectAll();
    }
    return false;
}

} // namespace kelvane
