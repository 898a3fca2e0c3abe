#include "dialogs/uint32_spinbox.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <limits>

namespace kelvane {

namespace {
constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();

// Digits only; nullopt-like false when the text is empty, holds anything else or overflows.
bool ParseDigits(const QString& text, uint64_t& out) {
    if (text.isEmpty())
        return false;
    uint64_t v = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + static_cast<uint64_t>(c.unicode() - '0');
        if (v > kMax)
            return false;
    }
    out = v;
    return true;
}
} // namespace

UInt32SpinBox::UInt32SpinBox(QWidget* parent) : QAbstractSpinBox(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setAccelerated(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    lineEdit()->setTextMargins(2, 0, 2, 0);
    lineEdit()->setText(QStringLiteral("0"));
    connect(lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString&) { emit valueEdited(value()); });
    connect(lineEdit(), &QLineEdit::textChanged, this,
            [this](const QString&) { emit valueChanged(value()); });
}

uint32_t UInt32SpinBox::value() const {
    uint64_t v = 0;
    return ParseDigits(lineEdit()->text(), v) ? static_cast<uint32_t>(v) : 0;
}

bool UInt32SpinBox::hasValue() const {
    uint64_t v = 0;
    return ParseDigits(lineEdit()->text(), v);
}

void UInt32SpinBox::setValue(uint32_t v) {
    const QString text = QString::number(v);
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
}

void UInt32SpinBox::clear() {
    lineEdit()->clear();
}

void UInt32SpinBox::setRange(uint32_t minimum, uint32_t maximum) {
    minimum_ = minimum;
    maximum_ = maximum < minimum ? minimum : maximum;
    update();
}

void UInt32SpinBox::setSingleStep(uint32_t step) {
    step_ = step;
}

void UInt32SpinBox::setBlankAllowed(bool allowed) {
    blankAllowed_ = allowed;
}

uint32_t UInt32SpinBox::proposedStep(int steps) const {
    // The spinner starts from the field's number brought into its range, like an up-down
    // control reading its buddy, and stops at the ends of the range.
    int64_t current = value();
    if (current < minimum_)
        current = minimum_;
    if (current > maximum_)
        current = maximum_;
    int64_t next = current + static_cast<int64_t>(steps) * static_cast<int64_t>(step_);
    if (next < static_cast<int64_t>(minimum_))
        next = minimum_;
    if (next > static_cast<int64_t>(maximum_))
        next = maximum_;
    return static_cast<uint32_t>(next);
}

void UInt32SpinBox::stepBy(int steps) {
    if (steps == 0)
        return;
    const uint32_t next = proposedStep(steps);
    if (hasValue() && next == value())
        return;
    if (veto_ && !veto_(next))
        return;
    setValue(next);
    lineEdit()->selectAll();
    emit valueStepped(next);
}

QAbstractSpinBox::StepEnabled UInt32SpinBox::stepEnabled() const {
    if (isReadOnly())
        return StepNone;
    StepEnabled e = StepNone;
    const uint32_t v = value();
    const bool blank = !hasValue();
    if (blank || v < maximum_)
        e |= StepUpEnabled;
    if (blank || v > minimum_)
        e |= StepDownEnabled;
    return e;
}

QValidator::State UInt32SpinBox::validate(QString& input, int&) const {
    if (input.isEmpty())
        return blankAllowed_ ? QValidator::Acceptable : QValidator::Intermediate;
    uint64_t v = 0;
    return ParseDigits(input, v) ? QValidator::Acceptable : QValidator::Invalid;
}

void UInt32SpinBox::fixup(QString&) const {
    // Nothing to repair: an empty field stays empty and is reported at OK.
}

QSize UInt32SpinBox::sizeHint() const {
    // Room for ten digits, the margins and the spinner buttons.
    ensurePolished();
    const QFontMetrics fm(font());
    const int w = fm.horizontalAdvance(QStringLiteral("4294967295")) + 4 + 2;
    const int h = lineEdit()->sizeHint().height();
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    return style()->sizeFromContents(QStyle::CT_SpinBox, &opt, QSize(w, h), this);
}

QSize UInt32SpinBox::minimumSizeHint() const {
    return sizeHint();
}

} // namespace kelvane
