#pragma once
#include <QAbstractSpinBox>
#include <cstdint>
#include <functional>

namespace kelvane {

// A number field with spinner for the full unsigned 32-bit range.
//
// The field accepts digits only (any value up to 4294967295; typed values are not held to
// the spinner range), is right-aligned and has inner margins of 2 pixels. The arrow keys and
// the spinner buttons move the value by the single step within minimum..maximum; a typed
// value outside that range stays as typed until the next step brings it back in. The text is
// a plain decimal number without separators. In "blank allowed" mode an empty field is a
// complete value (no number); otherwise an empty field is accepted while typing and reported
// by hasValue() as holding no number.
class UInt32SpinBox : public QAbstractSpinBox {
    Q_OBJECT
  public:
    explicit UInt32SpinBox(QWidget* parent = nullptr);

    // The field's number; 0 when it holds none.
    uint32_t value() const;
    // True when the field holds a number (false when blank).
    bool hasValue() const;
    // Shows v; emits valueChanged when the text changes, never valueEdited.
    void setValue(uint32_t v);
    // Empties the field.
    void clear() override;

    void setRange(uint32_t minimum, uint32_t maximum);
    uint32_t minimum() const { return minimum_; }
    uint32_t maximum() const { return maximum_; }
    void setSingleStep(uint32_t step);
    uint32_t singleStep() const { return step_; }

    void setBlankAllowed(bool allowed);
    bool blankAllowed() const { return blankAllowed_; }

    // Called with the proposed value before a step moves the field; returning false refuses
    // the step (the field keeps its value). The veto decides itself whether to beep.
    using StepVeto = std::function<bool(uint32_t proposed)>;
    void setStepVeto(StepVeto veto) { veto_ = std::move(veto); }

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The value a step would propose from the current text (no veto asked, no change made).
    uint32_t proposedStep(int steps) const;

  signals:
    // The user typed into the field (or deleted from it); the field's number, 0 when blank.
    void valueEdited(uint32_t value);
    // A step moved the value (after the veto allowed it).
    void valueStepped(uint32_t value);
    // Any change of the field's text: typed, stepped or set.
    void valueChanged(uint32_t value);

  protected:
    StepEnabled stepEnabled() const override;

  private:
    uint32_t minimum_ = 0;
    uint32_t maximum_ = 99;
    uint32_t step_ = 1;
    bool blankAllowed_ = false;
    StepVeto veto_;
};

} // namespace kelvane
