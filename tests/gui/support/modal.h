#pragma once
#include <QDialogButtonBox>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QAbstractButton;
class QTimer;
class QWidget;

namespace kelvane::test {

// The state of one scheduled answer: whether a modal widget appeared and the answer ran.
struct ModalAnswer {
    bool ran = false;
    bool timedOut = false;
};

// Schedules `answer` for the next modal dialog or message box that opens after this call
// (a modal widget other than the one active now). Call it before the code that opens the
// modal. A timer polls qApp->activeModalWidget(), so the answer runs inside the modal's own
// event loop; it must close the modal (or schedule the next answer and then close it).
// When nothing modal shows within timeoutMs the test fails and the returned state says so.
std::shared_ptr<ModalAnswer> AnswerNextModal(std::function<void(QWidget* modal)> answer,
                                             int timeoutMs = 5000);

// Waits (spinning the event loop) until the answer ran or timed out.
bool WaitAnswered(const std::shared_ptr<ModalAnswer>& a, int timeoutMs = 5000);

// While it lives, any modal widget that opens (other than those open at its construction)
// is counted, its text noted and rejected, so a test that expects no question does not hang
// when one appears anyway.
class ModalGuard {
  public:
    ModalGuard();
    ~ModalGuard();
    ModalGuard(const ModalGuard&) = delete;
    ModalGuard& operator=(const ModalGuard&) = delete;
    int Count() const { return count_; }
    // The texts of the message boxes (window titles of other dialogs) that were rejected.
    const QStringList& Seen() const { return seen_; }

  private:
    QTimer* timer_ = nullptr;
    QWidget* before_ = nullptr;
    int count_ = 0;
    QStringList seen_;
};

// The button of `w` whose text, without "&" mnemonics, equals `text`; nullptr when none.
QAbstractButton* FindButton(QWidget* w, const QString& text);
// The button of a QDialogButtonBox or QMessageBox inside `w` with the standard role.
QAbstractButton* FindButton(QWidget* w, QDialogButtonBox::StandardButton which);
// Left-clicks the button; false when it is missing or disabled.
bool ClickButton(QWidget* w, const QString& text);
bool ClickButton(QWidget* w, QDialogButtonBox::StandardButton which);

// The field a label (text as shown in the .ui, with "&") is the buddy of; nullptr when none.
QWidget* FieldForLabel(QWidget* w, const QString& labelText);
// Gives `field` the focus, selects all its text when `replace` is set and types `text`.
void TypeInto(QWidget* field, const QString& text, bool replace = true);

// The text of a QMessageBox; empty for anything else.
QString MessageText(QWidget* w);

} // namespace kelvane::test
