#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "dialogs/document_commands.h"
#include "dialogs/properties_sheet.h"
#include "model/document.h"
#include "props/summary_info.h"
#include "support/modal.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {
QLineEdit* Line(QWidget* w, const char* label) {
    return qobject_cast<QLineEdit*>(FieldForLabel(w, label));
}
QPlainTextEdit* Description(QWidget* w) {
    return qobject_cast<QPlainTextEdit*>(FieldForLabel(w, "&Description:"));
}
// The value shown next to a statistics label.
QString StatValue(QWidget* sheet, const QString& label) {
    for (QLabel* l : sheet->findChildren<QLabel*>()) {
        if (l->text() != label)
            continue;
        auto* grid = qobject_cast<QGridLayout*>(l->parentWidget()->layout());
        if (!grid)
            continue;
        int row = 0, col = 0, rs = 0, cs = 0;
        grid->getItemPosition(grid->indexOf(l), &row, &col, &rs, &cs);
        QLayoutItem* item = grid->itemAtPosition(row, col + 1);
        if (auto* next = item ? qobject_cast<QLabel*>(item->widget()) : nullptr)
            return next->text();
    }
    return "<missing>";
}

void Fill(SummaryInfo& s) {
    s.SetTitle("T");
    s.SetSubject("S");
    s.SetAuthor("A");
    s.SetKeywords("K");
    s.SetComments("line one\r\nline two");
    s.SetTemplate("P");
}
} // namespace

class TstPropertiesSheet : public QObject {
    Q_OBJECT
  private slots:
    void pagesAndCaptions();
    void fieldsShowTheSummary();
    void statisticsOfANewDocument();
    void okWithoutChangeMarksModified();
    void cancelAfterEditingChangesNothing();
    void editedTextsAreStored();
    void multiLineDescriptionKeepsCrLf();
    void lineBreakConversion_data();
    void lineBreakConversion();
};

void TstPropertiesSheet::pagesAndCaptions() {
    SummaryInfo info;
    CPropertiesSheet sheet(info, nullptr);
    QCOMPARE(sheet.windowTitle(), QString("Document Properties"));
    QTabWidget* tabs = sheet.Tabs();
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QString("Summary"));
    QCOMPARE(tabs->tabText(1), QString("Statistics"));
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(qobject_cast<QPushButton*>(FindButton(&sheet, "OK"))->isDefault());
    QVERIFY(FindButton(&sheet, "Cancel"));
    for (const char* l : {"&Title:", "&Subject:", "&Author:", "&Keywords:", "Tem&plate:"})
        QVERIFY2(Line(&sheet, l), l);
    QVERIFY(Description(&sheet));
    // Enter in the description starts a new line rather than closing the sheet.
    sheet.show();
    QPlainTextEdit* d = Description(&sheet);
    d->setFocus();
    QTest::keyClicks(d, "a");
    QTest::keyClick(d, Qt::Key_Return);
    QTest::keyClicks(d, "b");
    QVERIFY(sheet.isVisible());
    QCOMPARE(d->toPlainText(), QString("a\nb"));
}

void TstPropertiesSheet::fieldsShowTheSummary() {
    SummaryInfo info;
    Fill(info);
    info.SetAppName("Kelvane");
    CPropertiesSheet sheet(info, nullptr);
    QCOMPARE(Line(&sheet, "&Title:")->text(), QString("T"));
    QCOMPARE(Line(&sheet, "&Subject:")->text(), QString("S"));
    QCOMPARE(Line(&sheet, "&Author:")->text(), QString("A"));
    QCOMPARE(Line(&sheet, "&Keywords:")->text(), QString("K"));
    QCOMPARE(Line(&sheet, "Tem&plate:")->text(), QString("P"));
    QCOMPARE(Description(&sheet)->toPlainText(), QString("line one\nline two"));
    QCOMPARE(StatValue(&sheet, "Application:"), QString("Kelvane"));
}

void TstPropertiesSheet::statisticsOfANewDocument() {
    CKelvaneDoc doc;
    doc.OnNewDocument();
    CPropertiesSheet sheet(*doc.Summary(), nullptr);
    QCOMPARE(StatValue(&sheet, "Last Saved By:"), QString());
    QCOMPARE(StatValue(&sheet, "Revision number:"), QString("0"));
    QCOMPARE(StatValue(&sheet, "Total Editing Time:"), QString("0 min"));
    QCOMPARE(StatValue(&sheet, "Last Printed:"), QString());
    QVERIFY(!StatValue(&sheet, "Created:").isEmpty());
    QCOMPARE(StatValue(&sheet, "Last Saved:"), QString());
    QCOMPARE(StatValue(&sheet, "# Pages:"), QString("0"));
    QCOMPARE(StatValue(&sheet, "# words:"), QString("0"));
    QCOMPARE(StatValue(&sheet, "# chars:"), QString("0"));
    QCOMPARE(StatValue(&sheet, "Security Level:"), QString("0"));
    QCOMPARE(StatValue(&sheet, "Application:"), QString("Kelvane"));
}

void TstPropertiesSheet::okWithoutChangeMarksModified() {
    CKelvaneDoc doc;
    Fill(*doc.Summary());
    doc.SetModifiedFlag(false);
    auto answer = AnswerNextModal([](QWidget* sheet) { ClickButton(sheet, "OK"); });
    QVERIFY(EditDocumentProperties(nullptr, doc));
    QVERIFY(answer->ran);
    QVERIFY(doc.IsModified());
    QCOMPARE(doc.Summary()->GetTitle(), std::string("T"));
    QCOMPARE(doc.Summary()->GetComments(), std::string("line one\r\nline two"));
}

void TstPropertiesSheet::cancelAfterEditingChangesNothing() {
    CKelvaneDoc doc;
    Fill(*doc.Summary());
    doc.SetModifiedFlag(false);
    auto answer = AnswerNextModal([](QWidget* sheet) {
        TypeInto(FieldForLabel(sheet, "&Title:"), "Changed");
        TypeInto(FieldForLabel(sheet, "&Description:"), "x");
        ClickButton(sheet, "Cancel");
    });
    QVERIFY(!EditDocumentProperties(nullptr, doc));
    QVERIFY(answer->ran);
    QVERIFY(!doc.IsModified());
    QCOMPARE(doc.Summary()->GetTitle(), std::string("T"));
    QCOMPARE(doc.Summary()->GetComments(), std::string("line one\r\nline two"));
}

void TstPropertiesSheet::editedTextsAreStored() {
    SummaryInfo info;
    Fill(info);
    info.SetAppName("Kelvane");
    CPropertiesSheet sheet(info, nullptr);
    sheet.show();
    TypeInto(Line(&sheet, "&Title:"), "New title");
    TypeInto(Line(&sheet, "&Subject:"), "");
    TypeInto(Line(&sheet, "&Author:"), "Ann");
    TypeInto(Line(&sheet, "&Keywords:"), "k1, k2");
    TypeInto(Line(&sheet, "Tem&plate:"), "  t  ");
    QVERIFY(ClickButton(&sheet, "OK"));
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    QCOMPARE(info.GetTitle(), std::string("New title"));
    QCOMPARE(info.GetSubject(), std::string(""));
    QCOMPARE(info.GetAuthor(), std::string("Ann"));
    QCOMPARE(info.GetKeywords(), std::string("k1, k2"));
    QCOMPARE(info.GetTemplate(), std::string("  t  "));
    QCOMPARE(info.GetAppName(), std::string("Kelvane"));
    QCOMPARE(info.GetRevision(), std::string("0"));
}

void TstPropertiesSheet::multiLineDescriptionKeepsCrLf() {
    SummaryInfo info;
    CPropertiesSheet sheet(info, nullptr);
    sheet.show();
    QPlainTextEdit* d = Description(&sheet);
    TypeInto(d, "first");
    QTest::keyClick(d, Qt::Key_Return);
    QTest::keyClicks(d, "second");
    QTest::keyClick(d, Qt::Key_Return);
    QTest::keyClick(d, Qt::Key_Return);
    QTest::keyClicks(d, "fourth");
    QVERIFY(ClickButton(&sheet, "OK"));
    QCOMPARE(info.GetComments(), std::string("first\r\nsecond\r\n\r\nfourth"));

    // Opened again, the breaks are lines, and OK keeps them as they were.
    CPropertiesSheet again(info, nullptr);
    QCOMPARE(Description(&again)->blockCount(), 4);
    again.show();
    QVERIFY(ClickButton(&again, "OK"));
    QCOMPARE(info.GetComments(), std::string("first\r\nsecond\r\n\r\nfourth"));
}

void TstPropertiesSheet::lineBreakConversion_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<QByteArray>("back");
    QTest::newRow("crlf") << QByteArray("a\r\nb") << QByteArray("a\nb") << QByteArray("a\r\nb");
    QTest::newRow("bare lf") << QByteArray("a\nb") << QByteArray("a\nb") << QByteArray("a\r\nb");
    QTest::newRow("lone cr kept") << QByteArray("a\rb") << QByteArray("a\rb") << QByteArray("a\rb");
    QTest::newRow("trailing") << QByteArray("a\r\n") << QByteArray("a\n") << QByteArray("a\r\n");
    QTest::newRow("empty") << QByteArray("") << QByteArray("") << QByteArray("");
}

void TstPropertiesSheet::lineBreakConversion() {
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, shown);
    QFETCH(QByteArray, back);
    const std::string lf = CrLfToLf(stored.toStdString());
    QCOMPARE(QByteArray::fromStdString(lf), shown);
    QCOMPARE(QByteArray::fromStdString(LfToCrLf(lf)), back);
}

QTEST_MAIN(TstPropertiesSheet)
#include "tst_properties_sheet.moc"
