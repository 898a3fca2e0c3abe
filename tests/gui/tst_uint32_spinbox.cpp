/*
 * Drives a UInt32SpinBox with key events sent to a shown window and compares that with what its
 * setters do. Three rules are kept apart: typed digits are held to what fits 32 unsigned bits,
 * steps are held to the range, and a step can be refused by a callback. Each test builds its own
 * box, so no state passes between them. Where keys are sent, the window is shown and waited for
 * first.
 */
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "dialogs/uint32_spinbox.h"
#include "support/modal.h"

using kelvane::UInt32SpinBox;
using kelvane::test::TypeInto;

class TstUInt32SpinBox : public QObject {
    Q_OBJECT
  private slots:
    void acceptsTheWholeUnsignedRange_data();
    void acceptsTheWholeUnsignedRange();
    void looksLikeANumberField();
    void arrowsStepWithinTheRange();
    void typedValuesAreNotHeldToTheRange();
    void vetoRefusesAStep();
    void blankMode();
    void signalsTellTypingFromSetting();
};

// Qt Test pairs this with the test of the same name by the _data suffix and runs that test once
// per row.
void TstUInt32SpinBox::acceptsTheWholeUnsignedRange_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("hasValue");
    QTest::addColumn<quint32>("value");
    QTest::newRow("largest") << "4294967295"
                             << "4294967295" << true << quint32(4294967295u);
    // Nine digits give 429496729; the tenth would make 4294967296, one above the maximum, so that
    // key alone is dropped.
    QTest::newRow("one beyond: last digit refused") << "4294967296"
                                                    << "429496729" << true << quint32(429496729u);
    QTest::newRow("digits beyond the range refused") << "99999999999"
                                                     << "999999999" << true << quint32(999999999u);
    QTest::newRow("letters and signs refused") << "1a-2 +3,4"
                                               << "1234" << true << quint32(1234);
    QTest::newRow("zero") << "0"
                          << "0" << true << quint32(0);
}

void TstUInt32SpinBox::acceptsTheWholeUnsignedRange() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, hasValue);
    QFETCH(quint32, value);
    UInt32SpinBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    TypeInto(&box, typed);
    QCOMPARE(box.text(), shown);
    QCOMPARE(box.hasValue(), hasValue);
    QCOMPARE(box.value(), value);
}

void TstUInt32SpinBox::looksLikeANumberField() {
    UInt32SpinBox box;
    QVERIFY(box.alignment() & Qt::AlignRight);
    const QMargins m = box.findChild<QLineEdit*>()->textMargins();
    QCOMPARE(m.left(), 2);
    QCOMPARE(m.right(), 2);
    box.setValue(6400000);
    QCOMPARE(box.text(), QString("6400000")); // no group separators
    box.setValue(4294967295u);
    QCOMPARE(box.value(), 4294967295u);
}

void TstUInt32SpinBox::arrowsStepWithinTheRange() {
    UInt32SpinBox box;
    box.setRange(100, 60000);
    box.setSingleStep(100);
    box.setValue(250);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setFocus();
    // A step adds to the current value without rounding to a multiple of the step size: 250 + 100
    // = 350.
    QTest::keyClick(&box, Qt::Key_Up);
    QCOMPARE(box.value(), 350u);
    box.setValue(100);
    QTest::keyClick(&box, Qt::Key_Down);
    QCOMPARE(box.value(), 100u);
    // 59950 + 100 would be 60050, so the step lands on the maximum 60000 instead of being refused.
    box.setValue(59950);
    QTest::keyClick(&box, Qt::Key_Up);
    QCOMPARE(box.value(), 60000u);
    QTest::keyClick(&box, Qt::Key_Up);
    QCOMPARE(box.value(), 60000u);

    // The full range: stepping at the top neither wraps nor overflows.
    box.setRange(0, 4294967295u);
    box.setSingleStep(1);
    box.setValue(4294967294u);
    QTest::keyClick(&box, Qt::Key_Up);
    QCOMPARE(box.value(), 4294967295u);
    QTest::keyClick(&box, Qt::Key_Up);
    QCOMPARE(box.value(), 4294967295u);
    // In unsigned arithmetic 0 - 1 would be 4294967295; the box has to stay at 0.
    box.setValue(0);
    QTest::keyClick(&box, Qt::Key_Down);
    QCOMPARE(box.value(), 0u);
}

void TstUInt32SpinBox::typedValuesAreNotHeldToTheRange() {
    UInt32SpinBox box;
    box.setRange(0, 10);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    TypeInto(&box, "25");
    QCOMPARE(box.value(), 25u);
    // The next step starts from the range's end.
    QTest::keyClick(&box, Qt::Key_Down);
    // 25 is pulled to 10 first and then lowered by one; lowering first would give 24, held to 10.
    QCOMPARE(box.value(), 9u);
}

void TstUInt32SpinBox::vetoRefusesAStep() {
    UInt32SpinBox box;
    box.setRange(0, 100);
    box.setValue(5);
    QList<quint32> asked;
    bool allow = false;
    // The callback gets the value the step would lead to, and returning true lets the step happen.
    // It reads allow by reference, so flipping the flag later changes its answer.
    box.setStepVeto([&](uint32_t proposed) {
        asked << proposed;
        return allow;
    });
    QSignalSpy stepped(&box, &UInt32SpinBox::valueStepped);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setFocus();
    QTest::keyClick(&box, Qt::Key_Up);
    QCOMPARE(asked, QList<quint32>{6});
    QCOMPARE(box.value(), 5u);
    QCOMPARE(stepped.count(), 0);
    allow = true;
    QTest::keyClick(&box, Qt::Key_Down);
    QCOMPARE(box.value(), 4u);
    QCOMPARE(stepped.count(), 1);
    QCOMPARE(stepped.at(0).at(0).value<uint32_t>(), 4u);
}

void TstUInt32SpinBox::blankMode() {
    UInt32SpinBox box;
    box.setRange(0, 10);
    box.setBlankAllowed(true);
    box.clear();
    QVERIFY(!box.hasValue());
    // Zero is also a valid entry, so hasValue() is what tells a blank field from a typed 0.
    QCOMPARE(box.value(), 0u);
    QString empty;
    int pos = 0;
    QCOMPARE(box.validate(empty, pos), QValidator::Acceptable);
    box.setBlankAllowed(false);
    QCOMPARE(box.validate(empty, pos), QValidator::Intermediate);
    // A blank field steps from the bottom of the range.
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setFocus();
    QTest::keyClick(&box, Qt::Key_Up);
    QCOMPARE(box.text(), QString("1"));
}

void TstUInt32SpinBox::signalsTellTypingFromSetting() {
    UInt32SpinBox box;
    box.setRange(0, 1000);
    QSignalSpy edited(&box, &UInt32SpinBox::valueEdited);
    QSignalSpy changed(&box, &UInt32SpinBox::valueChanged);
    // setValue() reports through valueChanged but not valueEdited. It also leaves a 7 in the field
    // for the typing below to delete.
    box.setValue(7);
    QCOMPARE(edited.count(), 0);
    QCOMPARE(changed.count(), 1);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    TypeInto(&box, "42");
    // Delete of the selection, then two digits.
    QCOMPARE(edited.count(), 3);
    // The last signal carries the whole number 42, not the digit 2 just typed.
    QCOMPARE(edited.last().at(0).value<uint32_t>(), 42u);
}

QTEST_MAIN(TstUInt32SpinBox)
#include "tst_uint32_spinbox.moc"
