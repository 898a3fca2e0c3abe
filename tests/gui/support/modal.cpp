/*
 * Lets a test operate modal dialogs, whose loops block the code that opens them. The answer is
 * therefore arranged beforehand: AnswerNextModal polls with a timer and passes the modal to a
 * callback, which can use the button and field helpers, and WaitAnswered reports whether that
 * happened. ModalGuard instead dismisses modals that show up while it lives and records their
 * texts.
 */
#include "support/modal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

namespace kelvane::test {

namespace {
QString WithoutMnemonics(QString s) {
    // "&&" is a literal ampersand; a single "&" marks the mnemonic.
    s.replace(QLatin1String("&&"), QString(QChar(0x1)));
    // The doubled ampersands are parked as U+0001 by now, so only mnemonic marks go: "Save &&
    // &Quit" ends as "Save & Quit".
    s.remove(QLatin1Char('&'));
    s.replace(QChar(0x1), QLatin1Char('&'));
    return s;
}
} // namespace

std::shared_ptr<ModalAnswer> AnswerNextModal(std::function<void(QWidget*)> answer, int timeoutMs) {
    auto state = std::make_shared<ModalAnswer>();
    // A modal already open does not count as the next one. The QPointer turns null if it is
    // destroyed, so a new dialog at the same address is not mistaken for it.
    QPointer<QWidget> before = QApplication::activeModalWidget();
    // A polling timer rather than a nested wait: timer events reach us inside whatever
    // modal loop is running, so the answer runs on the modal's own loop.
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, timer, [=]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != before.data() && modal->isVisible()) {
            // Stopped before the answer runs: an answer that enters an event loop of its own would
            // otherwise be called again by the next tick. The timer is deleted later because this
            // is its own slot.
            timer->stop();
            timer->deleteLater();
            state->ran = true;
            answer(modal);
            return;
        }
        if (deadline->hasExpired()) {
            timer->stop();
            timer->deleteLater();
            state->timedOut = true;
            QTest::qFail("no modal dialog appeared", __FILE__, __LINE__);
        }
    });
    timer->start();
    return state;
}

bool WaitAnswered(const std::shared_ptr<ModalAnswer>& a, int timeoutMs) {
    // A timeout also ends the wait, so the final check of ran tells the two outcomes apart.
    return QTest::qWaitFor([&]() { return a->ran || a->timedOut; }, timeoutMs) && a->ran;
}

ModalGuard::ModalGuard() : timer_(new QTimer), before_(QApplication::activeModalWidget()) {
    timer_->setInterval(5);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == before_ || !modal->isVisible())
            return;
        ++count_;
        auto* box = qobject_cast<QMessageBox*>(modal);
        // Recorded before the dialog is dismissed, as it may not outlive that.
        seen_ << (box ? box->text() : modal->windowTitle());
        if (auto* dlg = qobject_cast<QDialog*>(modal)) {
            dlg->reject();
        } else {
            modal->close();
        }
    });
    timer_->start();
}

ModalGuard::~ModalGuard() {
    // The timer's callback uses this object, so it must not fire once the guard is gone.
    delete timer_;
}

QAbstractButton* FindButton(QWidget* w, const QString& text) {
    if (!w)
        return nullptr;
    // Both sides are stripped, so "Save" finds a button labelled "&Save".
    const QString wanted = WithoutMnemonics(text);
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
        if (WithoutMnemonics(b->text()) == wanted)
            return b;
    }
    return nullptr;
}

QAbstractButton* FindButton(QWidget* w, QDialogButtonBox::StandardButton which) {
    if (!w)
        return nullptr;
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
        // The cast works because both Qt enums give the same buttons the same values.
        if (QAbstractButton* b = box->button(static_cast<QMessageBox::StandardButton>(which)))
            return b;
    }
    for (QDialogButtonBox* box : w->findChildren<QDialogButtonBox*>()) {
        if (QAbstractButton* b = box->button(which))
            return b;
    }
    return nullptr;
}

namespace {
bool Click(QAbstractButton* b) {
    // A user could not press such a button either, so the caller gets false instead of a click
    // without effect.
    if (!b || !b->isEnabled() || !b->isVisible())
        return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
}
} // namespace

bool ClickButton(QWidget* w, const QString& text) {
    return Click(FindButton(w, text));
}

bool ClickButton(QWidget* w, QDialogButtonBox::StandardButton which) {
    return Click(FindButton(w, which));
}

QWidget* FieldForLabel(QWidget* w, const QString& labelText) {
    if (!w)
        return nullptr;
    for (QLabel* l : w->findChildren<QLabel*>()) {
        // The label must match exactly, mnemonic mark included; a label without a buddy gives
        // null.
        if (l->text() == labelText)
            return l->buddy();
    }
    return nullptr;
}

void TypeInto(QWidget* field, const QString& text, bool replace) {
    if (!field)
        return;
    field->activateWindow();
    field->setFocus(Qt::OtherFocusReason);
    if (replace) {
        // Select everything the way a user would, so the typed text replaces it.
        if (auto* te = qobject_cast<QPlainTextEdit*>(field)) {
            te->selectAll();
        } else if (auto* te2 = qobject_cast<QTextEdit*>(field)) {
            te2->selectAll();
        } else if (auto* le = field->findChild<QLineEdit*>();
                   le && !qobject_cast<QLineEdit*>(field)) {
            // Composite fields such as spin boxes and editable combo boxes keep their line edit as
            // a child.
            le->selectAll();
        } else if (auto* le2 = qobject_cast<QLineEdit*>(field)) {
            le2->selectAll();
        }
        // Replace an existing selection explicitly: a lone Delete edits the field too.
        QTest::keyClick(field, Qt::Key_Delete);
    }
    QTest::keyClicks(field, text);
}

QString MessageText(QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w))
        return box->text();
    return {};
}

} // namespace kelvane::test
