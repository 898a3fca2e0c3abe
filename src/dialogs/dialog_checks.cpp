/*
 * Gives dialogs a fixed size, a colour preview in a field, a line that explains a disabled OK, and
 * a refusal of control characters. What the setup functions create belongs to the dialog, its
 * layout or the field, so callers need not delete it. The size and the swatch then follow changes
 * through an event filter and a signal, while the reason line changes only when ShowOkReason is
 * called.
 */
#include "dialogs/dialog_checks.h"

#include <QAction>
#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>

#include "base/utf8.h"

namespace kelvane {

namespace {

// Keeps a spacer in the dialog's layout as wide as the title bar needs: the title in the
// title font (a little wider than the dialog's own) and room for the window's buttons.
class TitleWidthKeeper : public QObject {
  public:
    // The dialog owns this object as its parent and the layout owns the spacer, so neither is
    // deleted here.
    TitleWidthKeeper(QDialog* dialog, QBoxLayout* layout)
        : QObject(dialog), dialog_(dialog), layout_(layout),
          spacer_(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum)) {
        layout_->addItem(spacer_);
        Update();
        dialog->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == dialog_ &&
            (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::FontChange))
            Update();
        return QObject::eventFilter(watched, event);
    }

  private:
    void Update() {
        QFont font = dialog_->font();
        font.setBold(true);
        constexpr int kButtonsAndMargins = 110;
        const int width =
            QFontMetrics(font).horizontalAdvance(dialog_->windowTitle()) + kButtonsAndMargins;
        // A layout does not notice that a spacer changed size, so it has to be invalidated. A
        // title 140 pixels wide makes the spacer 250 wide.
        spacer_->changeSize(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        layout_->invalidate();
    }

    QDialog* dialog_;
    QBoxLayout* layout_;
    QSpacerItem* spacer_;
};

QIcon SwatchIcon(const QColor& color) {
    QPixmap picture(14, 14);
    picture.fill(color);
    QPainter p(&picture);
    p.setPen(QColor(0x60, 0x60, 0x60));
    // A one pixel pen draws a rectangle one pixel wider and higher than its size, so 13 x 13 is
    // what puts the outline on the edge of the 14 x 14 picture.
    p.drawRect(picture.rect().adjusted(0, 0, -1, -1));
    return QIcon(picture);
}

} // namespace

// Call it before the dialog is shown, since changing window flags hides a visible window. The
// title width is kept only when the layout is a box layout.
void FixDialogSize(QDialog* dialog) {
    if (QLayout* layout = dialog->layout()) {
        layout->setSizeConstraint(QLayout::SetFixedSize);
        if (auto* box = qobject_cast<QBoxLayout*>(layout))
            new TitleWidthKeeper(dialog, box);
    }
    dialog->setSizeGripEnabled(false);
    dialog->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    dialog->setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    dialog->setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
}

void ShowColorSwatch(QLineEdit* field) {
    auto* swatch = new QAction(field);
    swatch->setObjectName(QStringLiteral("colorSwatch"));
    field->addAction(swatch, QLineEdit::TrailingPosition);
    auto update = [swatch](const QString& text) {
        const QColor color = QColor::fromString(text.trimmed());
        swatch->setVisible(color.isValid() && !text.trimmed().isEmpty());
        if (color.isValid())
            swatch->setIcon(SwatchIcon(color));
    };
    // With swatch as the context object the connection ends when the action is deleted, so the
    // captured pointer is not used after that.
    QObject::connect(field, &QLineEdit::textChanged, swatch, update);
    update(field->text());
}

QLabel* AddOkReasonLine(QDialog* dialog, QDialogButtonBox* buttons) {
    auto* line = new QLabel(dialog);
    line->setObjectName(QStringLiteral("okReasonLine"));
    line->setWordWrap(true);
    line->setMinimumHeight(line->fontMetrics().height());
    line->setTextFormat(Qt::PlainText);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, QColor(0xA0, 0x20, 0x20));
    line->setPalette(palette);
    // When the buttons are not directly in a box layout, indexOf gives -1 or there is no box to
    // ask, and the line goes to the end of whatever layout the dialog has.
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
    // The range is tested before the cast, which keeps only the low byte: U+0101 would otherwise
    // turn into 0x01 and be refused.
    for (const QChar c : text)
        if (c.unicode() < 0x80 && IsForbiddenControl(static_cast<unsigned char>(c.unicode())))
            return true;
    return false;
}

QString ControlCharacterMessage(const QString& fieldName) {
    return QObject::tr("The %1 cannot contain control characters.").arg(fieldName);
}

// True means the text is acceptable and the caller may go on. The warning blocks until it is
// closed, and only then does the field get the focus; field may be null.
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
