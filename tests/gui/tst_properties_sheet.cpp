/*
 * Drives the document properties sheet through its own widgets and checks what reaches a
 * SummaryInfo or a document. Some tests build the sheet directly: they find fields by label text,
 * edit them, click OK and pass Edits() to ApplyEdits themselves. Others go through
 * EditDocumentProperties, where the answer must be queued with AnswerNextModal before the call,
 * and the outcome is read from the document, its observers and the undo stack. Each test builds
 * its own summary or document, so no state carries over from one to the next.
 */
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "dialogs/document_commands.h"
#include "dialogs/properties_sheet.h"
#include "edit/document_editor.h"
#include "model/document.h"
#include "props/prop_set.h"
#include "props/summary_info.h"
#include "support/modal.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {
// The label must match the sheet's text exactly, including the ampersand that marks the shortcut
// letter. The result is null when the field found is not a QLineEdit, which pagesAndCaptions uses
// as its check.
QLineEdit* Line(QWidget* w, const char* label) {
    return qobject_cast<QLineEdit*>(FieldForLabel(w, label));
}
QPlainTextEdit* Description(QWidget* w) {
    return qobject_cast<QPlainTextEdit*>(FieldForLabel(w, "&Description:"));
}
// The value shown next to a statistics label.
QString StatValue(QWidget* sheet, const QString& label) {
    // Finds the caption label first, then reads the label one column to its right in the same
    // grid, so a caption at row 3, column 0 yields the text at row 3, column 1.
    for (QLabel* l : sheet->findChildren<QLabel*>()) {
        if (l->text() != label)
            continue;
        auto* grid = qobject_cast<QGridLayout*>(l->parentWidget()->layout());
        // A label with the same text outside a grid does not end the search; the loop goes on to
        // the next one.
        if (!grid)
            continue;
        int row = 0, col = 0, rs = 0, cs = 0;
        grid->getItemPosition(grid->indexOf(l), &row, &col, &rs, &cs);
        QLayoutItem* item = grid->itemAtPosition(row, col + 1);
        if (auto* next = item ? qobject_cast<QLabel*>(item->widget()) : nullptr)
            return next->text();
    }
    // Differs from an empty string, so a test expecting a blank value, such as "Last Printed:",
    // still fails when the row itself is not there.
    return "<missing>";
}

// Every field gets a different value, so two fields swapped between summary and sheet would show
// up. The comments hold a CR LF break to bring the line break conversion into play.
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
    // Qt Test runs a slot once per row of the slot with the same name plus _data, so the two names
    // must stay paired.
    void lineBreakConversion_data();
    void lineBreakConversion();
    void textsFollowTheCodePage_data();
    void textsFollowTheCodePage();
    void okWithoutChangeKeepsEveryByte_data();
    void okWithoutChangeKeepsEveryByte();
    void textTheCodePageCannotHoldIsRefused();
    void focusStartsInTheFirstField();
    void controlCharacterInAnEditedTextIsRefused();
    void undoGivesBackTheSummaryStream_data();
    void undoGivesBackTheSummaryStream();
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
    // OK is the default button, so a Return that the description did not consume could accept the
    // sheet. The sheet still being visible and the text "a\nb" together show that the key stayed
    // in the editor.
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
    DocumentEditor editor(doc);
    doc.OnNewDocument();
    CPropertiesSheet sheet(*doc.Summary(), nullptr);
    QCOMPARE(StatValue(&sheet, "Last Saved By:"), QString());
    QCOMPARE(StatValue(&sheet, "Revision number:"), QString("0"));
    QCOMPARE(StatValue(&sheet, "Total Editing Time:"), QString("0 min"));
    QCOMPARE(StatValue(&sheet, "Last Printed:"), QString());
    // The creation time depends on when the test runs, so only its presence is checked.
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
    DocumentEditor editor(doc);
    Fill(*doc.Summary());
    // Starting from a clear flag means that the modified state seen below has to come from
    // accepting the sheet.
    doc.SetModifiedFlag(false);
    // Has to be queued first: EditDocumentProperties returns only after the sheet has been closed,
    // so nothing after the call could click OK.
    auto answer = AnswerNextModal([](QWidget* sheet) { ClickButton(sheet, "OK"); });
    QVERIFY(EditDocumentProperties(nullptr, editor));
    // Confirms that the queued handler was reached, so the result really comes from the click on
    // OK.
    QVERIFY(answer->ran);
    QVERIFY(doc.IsModified());
    QCOMPARE(doc.Summary()->GetTitle(), std::string("T"));
    QCOMPARE(doc.Summary()->GetComments(), std::string("line one\r\nline two"));
}

void TstPropertiesSheet::cancelAfterEditingChangesNothing() {
    CKelvaneDoc doc;
    DocumentEditor editor(doc);
    Fill(*doc.Summary());
    doc.SetModifiedFlag(false);
    auto answer = AnswerNextModal([](QWidget* sheet) {
        // One line edit and the multi-line description are both changed, so discarding is checked
        // for both kinds of field.
        TypeInto(FieldForLabel(sheet, "&Title:"), "Changed");
        TypeInto(FieldForLabel(sheet, "&Description:"), "x");
        ClickButton(sheet, "Cancel");
    });
    QVERIFY(!EditDocumentProperties(nullptr, editor));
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
    // Clearing a field is an edit like any other and must be stored as an empty text, not taken as
    // "leave the old value".
    TypeInto(Line(&sheet, "&Subject:"), "");
    TypeInto(Line(&sheet, "&Author:"), "Ann");
    TypeInto(Line(&sheet, "&Keywords:"), "k1, k2");
    // The spaces around the text must survive; the sheet may not trim what was typed.
    TypeInto(Line(&sheet, "Tem&plate:"), "  t  ");
    QVERIFY(ClickButton(&sheet, "OK"));
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    // The sheet does not write to the summary itself. Its edits are a separate value that takes
    // effect only when applied here.
    info.ApplyEdits(sheet.Edits());
    QCOMPARE(info.GetTitle(), std::string("New title"));
    QCOMPARE(info.GetSubject(), std::string(""));
    QCOMPARE(info.GetAuthor(), std::string("Ann"));
    QCOMPARE(info.GetKeywords(), std::string("k1, k2"));
    QCOMPARE(info.GetTemplate(), std::string("  t  "));
    // Properties that the sheet does not offer for editing must come through ApplyEdits untouched.
    QCOMPARE(info.GetAppName(), std::string("Kelvane"));
    QCOMPARE(info.GetRevision(), std::string("0"));
}

void TstPropertiesSheet::multiLineDescriptionKeepsCrLf() {
    SummaryInfo info;
    CPropertiesSheet sheet(info, nullptr);
    sheet.show();
    QPlainTextEdit* d = Description(&sheet);
    TypeInto(d, "first");
    // Three Returns are typed in all, two of them in a row, so the stored text must hold three CR
    // LF pairs with an empty line between the last two.
    QTest::keyClick(d, Qt::Key_Return);
    QTest::keyClicks(d, "second");
    QTest::keyClick(d, Qt::Key_Return);
    QTest::keyClick(d, Qt::Key_Return);
    QTest::keyClicks(d, "fourth");
    QVERIFY(ClickButton(&sheet, "OK"));
    info.ApplyEdits(sheet.Edits());
    QCOMPARE(info.GetComments(), std::string("first\r\nsecond\r\n\r\nfourth"));

    // Opened again, the breaks are lines, and OK keeps them as they were.
    CPropertiesSheet again(info, nullptr);
    // Three breaks separate four blocks, the empty third line included. A carriage return left in
    // the text or counted as a break of its own would change this number or the stored bytes.
    QCOMPARE(Description(&again)->blockCount(), 4);
    again.show();
    // Accepting a second time guards against converting twice, which would turn "\r\n" into
    // "\r\r\n".
    QVERIFY(ClickButton(&again, "OK"));
    info.ApplyEdits(again.Edits());
    QCOMPARE(info.GetComments(), std::string("first\r\nsecond\r\n\r\nfourth"));
}

// Each row follows one text through both conversions: "stored" goes through CrLfToLf to give
// "shown", and that goes through LfToCrLf to give "back".
void TstPropertiesSheet::lineBreakConversion_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<QByteArray>("back");
    QTest::newRow("crlf") << QByteArray("a\r\nb") << QByteArray("a\nb") << QByteArray("a\r\nb");
    // The round trip is not the identity here: a bare LF comes back as CR LF. This is why an
    // unedited field must not be converted and stored again, as okWithoutChangeKeepsEveryByte
    // checks.
    QTest::newRow("bare lf") << QByteArray("a\nb") << QByteArray("a\nb") << QByteArray("a\r\nb");
    // A CR without an LF after it is not a line break for either function and passes through both
    // unchanged.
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

namespace {
// Stores the page as two bytes, low byte first: 1252 is 0x04E4 and becomes E4 04, 65001 is 0xFDE9
// and becomes E9 FD. The summary must already have a section, since Section() is dereferenced
// without a check.
void SetCodePage(SummaryInfo& info, uint16_t page) {
    const char bytes[2] = {static_cast<char>(page & 0xFF), static_cast<char>(page >> 8)};
    QVERIFY(info.Section()->SetProperty(kPidCodePage, std::string_view(bytes, 2), kVtI2));
}
} // namespace

void TstPropertiesSheet::textsFollowTheCodePage_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("shown");
    // The same letter é is two bytes in this row and the single byte E9 in the 1252 row, so a
    // sheet that ignored the page would show one of them wrongly.
    QTest::newRow("our own, UTF-8") << 65001 << QByteArray("Caf\xC3\xA9") << u"Café"_qs;
    QTest::newRow("Western, 1252") << 1252 << QByteArray("Caf\xE9 \x80") << u"Café €"_qs;
    QTest::newRow("Cyrillic, 1251") << 1251 << QByteArray("\xCF\xF0\xE8") << u"При"_qs;
    QTest::newRow("Latin-1, 28591") << 28591 << QByteArray("\xE9t\xE9") << u"été"_qs;
    // With page 0 the bytes C3 A9 are expected to read as UTF-8, giving one é; a single-byte
    // Western page would show two characters.
    QTest::newRow("none named") << 0 << QByteArray("\xC3\xA9") << u"é"_qs;
}

// Shown decoded in the summary's page; an edit is stored encoded in the same page.
void TstPropertiesSheet::textsFollowTheCodePage() {
    QFETCH(int, page);
    QFETCH(QByteArray, stored);
    QFETCH(QString, shown);
    SummaryInfo info;
    SetCodePage(info, static_cast<uint16_t>(page));
    info.SetTitle(stored.toStdString());
    info.SetAuthor(stored.toStdString());
    CPropertiesSheet sheet(info, nullptr);
    sheet.show();
    QCOMPARE(Line(&sheet, "&Title:")->text(), shown);
    QCOMPARE(Line(&sheet, "&Author:")->text(), shown);
    QLineEdit* title = Line(&sheet, "&Title:");
    title->setFocus();
    // Moves the cursor behind the text and drops any selection, so the next key appends instead of
    // replacing or inserting.
    QTest::keyClick(title, Qt::Key_End);
    // An ASCII character is the same single byte in all the pages listed, so the expected title is
    // simply the stored bytes plus "!".
    QTest::keyClicks(title, "!");
    QVERIFY(ClickButton(&sheet, "OK"));
    info.ApplyEdits(sheet.Edits());
    QCOMPARE(QByteArray::fromStdString(info.GetTitle()), stored + "!");
    // The author was shown decoded but never edited, so its bytes must be the ones put in.
    QCOMPARE(QByteArray::fromStdString(info.GetAuthor()), stored);
}

// Each text would be changed by a trip through the widgets: by decoding and encoding, by line
// break conversion, or by a length limit. They survive only if unedited fields are left out of the
// edits.
void TstPropertiesSheet::okWithoutChangeKeepsEveryByte_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QByteArray>("text");
    // FF and FE never occur in UTF-8, and the final C3 starts a sequence that is not completed.
    QTest::newRow("bytes that are not UTF-8") << 65001 << QByteArray("a\xFF\xFE z\xC3");
    QTest::newRow("bare LF in every field") << 65001 << QByteArray("one\ntwo\n");
    QTest::newRow("CR LF and bare LF mixed") << 65001 << QByteArray("a\r\nb\nc");
    QTest::newRow("lone CR") << 65001 << QByteArray("a\rb");
    QTest::newRow("1252 with a byte it lacks") << 1252 << QByteArray("x\x81y");
    // QLineEdit holds 32767 characters by default, so 40000 would be cut unless the sheet raises
    // the limit.
    QTest::newRow("longer than a line edit holds") << 65001 << QByteArray(40000, 'w');
}

void TstPropertiesSheet::okWithoutChangeKeepsEveryByte() {
    QFETCH(int, page);
    QFETCH(QByteArray, text);
    SummaryInfo info;
    SetCodePage(info, static_cast<uint16_t>(page));
    const std::string bytes = text.toStdString();
    info.SetTitle(bytes);
    info.SetSubject(bytes);
    info.SetAuthor(bytes);
    info.SetKeywords(bytes);
    info.SetComments(bytes);
    info.SetTemplate(bytes);
    CPropertiesSheet sheet(info, nullptr);
    sheet.show();
    // Only the long row is checked here: the field must show the text at full length, not a
    // shortened one that would look like an edit.
    if (text.size() > 32767)
        QCOMPARE(Line(&sheet, "&Title:")->text().size(), text.size());
    QVERIFY(ClickButton(&sheet, "OK"));
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    // Nothing edited, nothing to store: every field keeps its stored property.
    QVERIFY(sheet.Edits() == SummaryEdits{});
    info.ApplyEdits(sheet.Edits());
    for (const std::string& got : {info.GetTitle(), info.GetSubject(), info.GetAuthor(),
                                   info.GetKeywords(), info.GetComments(), info.GetTemplate()})
        QCOMPARE(QByteArray::fromStdString(got), text);
}

void TstPropertiesSheet::textTheCodePageCannotHoldIsRefused() {
    SummaryInfo info;
    SetCodePage(info, 1252);
    info.SetTitle("old");
    info.SetAuthor("someone");
    CPropertiesSheet sheet(info, nullptr);
    sheet.show();
    // A valid edit made next to the invalid one. It must be withheld as well, because a refusal
    // applies to the whole sheet.
    TypeInto(Line(&sheet, "&Author:"), "Ann");
    Line(&sheet, "&Title:")->setText(u"Ω"_qs); // not typeable through the test keyboard
    QString shown;
    // The message appears in response to OK, so its answer is queued before the click. The handler
    // writes to the local variable by reference, which therefore has to outlive the answer.
    auto answer = AnswerNextModal([&](QWidget* m) {
        shown = MessageText(m);
        ClickButton(m, QDialogButtonBox::Ok);
    });
    QVERIFY(ClickButton(&sheet, "OK"));
    // Waits for the message to be answered instead of relying on it being finished when
    // ClickButton returns.
    QVERIFY(WaitAnswered(answer));
    QVERIFY2(shown.contains(QLatin1String("Title")) && shown.contains(QLatin1String("1252")),
             qPrintable(shown));
    QVERIFY(sheet.isVisible());
    // After a refusal the edits are empty, including the author's, so applying them changes
    // nothing.
    QVERIFY(sheet.Edits() == SummaryEdits{});
    info.ApplyEdits(sheet.Edits());
    QCOMPARE(info.GetTitle(), std::string("old"));
    QCOMPARE(info.GetAuthor(), std::string("someone"));
    // The refusal left the sheet open, so the test closes it itself.
    sheet.reject();
}

void TstPropertiesSheet::focusStartsInTheFirstField() {
    SummaryInfo info;
    Fill(info);
    CPropertiesSheet sheet(info, nullptr);
    sheet.show();
    // The application has a focus widget only while one of its windows is active, so the check has
    // to wait for that.
    QVERIFY(QTest::qWaitForWindowActive(&sheet));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Line(&sheet, "&Title:")));
}

void TstPropertiesSheet::controlCharacterInAnEditedTextIsRefused() {
    SummaryInfo info;
    info.SetKeywords("k");
    CPropertiesSheet sheet(info, nullptr);
    sheet.show();
    // setText places the character directly, without depending on what the key events or the field
    // would accept.
    Line(&sheet, "&Keywords:")->setText(QStringLiteral("k\x01"));
    QString shown;
    auto answer = AnswerNextModal([&](QWidget* m) {
        shown = MessageText(m);
        ClickButton(m, QDialogButtonBox::Ok);
    });
    QVERIFY(ClickButton(&sheet, "OK"));
    QVERIFY(WaitAnswered(answer));
    QCOMPARE(shown, QStringLiteral("The Keywords cannot contain control characters."));
    QVERIFY(sheet.isVisible());
    QVERIFY(sheet.Edits() == SummaryEdits{});
    info.ApplyEdits(sheet.Edits());
    QCOMPARE(info.GetKeywords(), std::string("k"));
    sheet.reject();
}

namespace {
// The text returned on failure is the same each time, so two failed writes would compare equal.
// The check that the stream after the edit differs from the one before keeps that from passing
// unnoticed.
std::string StreamBytes(SummaryInfo& info) {
    PropStream s;
    if (!info.WriteTo(s))
        return "<not written>";
    return s.TakeBytes();
}

struct SummaryNotices : DocumentObserver {
    int count = 0;
    void SummaryChanged() override { ++count; }
};
} // namespace

void TstPropertiesSheet::undoGivesBackTheSummaryStream_data() {
    QTest::addColumn<QString>("summary");
    // The second value is a key that the test compares against to set up the summary, so it must
    // be changed in both places.
    QTest::newRow("edited fields absent") << "only a title";
    QTest::newRow("edited fields present") << "every field";
    QTest::newRow("no summary section") << "no section";
}

// The sheet only asks: the summary changes when the step is pushed, with
// one notice, and undoing it writes the stream as it was, absent properties absent again.
void TstPropertiesSheet::undoGivesBackTheSummaryStream() {
    QFETCH(QString, summary);
    CKelvaneDoc doc;
    DocumentEditor editor(doc);
    SummaryInfo& info = *doc.Summary();
    if (summary == "every field") {
        Fill(info);
    } else {
        // As documents made elsewhere may have it: a section without most fields, or none.
        info.RemoveAllSections();
        if (summary == "only a title") {
            // The title comes first because SetCodePage needs an existing section, and all
            // sections have just been removed.
            info.SetTitle("x\x81y");
            SetCodePage(info, 1252);
        }
    }
    // Taken before the observer is added, so the setup above counts neither as a change nor as a
    // notice.
    const std::string before = StreamBytes(info);
    SummaryNotices notices;
    doc.AddObserver(&notices);

    // Starts at a value the counter cannot have, so a handler that never ran is not mistaken for
    // zero notices.
    int noticesWhileOpen = -1;
    std::string bytesWhileOpen;
    auto answer = AnswerNextModal([&](QWidget* sheet) {
        TypeInto(FieldForLabel(sheet, "&Author:"), "Ann");
        TypeInto(FieldForLabel(sheet, "&Keywords:"), "k");
        TypeInto(FieldForLabel(sheet, "&Description:"), "d");
        // Sampled after typing but before OK, to show that typing alone reaches neither the
        // summary nor its observers.
        noticesWhileOpen = notices.count;
        bytesWhileOpen = StreamBytes(info);
        ClickButton(sheet, "OK");
    });
    QVERIFY(EditDocumentProperties(nullptr, editor));
    QVERIFY(answer->ran);
    QCOMPARE(noticesWhileOpen, 0);
    QVERIFY(bytesWhileOpen == before);
    // Three fields were changed, yet they must arrive as a single notice and a single undo step.
    QCOMPARE(notices.count, 1);
    QCOMPARE(editor.Stack().count(), 1);
    QCOMPARE(info.GetAuthor(), std::string("Ann"));
    QCOMPARE(info.GetKeywords(), std::string("k"));
    QCOMPARE(info.GetComments(), std::string("d"));
    const std::string after = StreamBytes(info);
    QVERIFY(after != before);

    editor.Stack().undo();
    // Undo is a change of its own and sends one more notice, bringing the total from 1 to 2.
    QCOMPARE(notices.count, 2);
    QCOMPARE(QByteArray::fromStdString(StreamBytes(info)), QByteArray::fromStdString(before));
    // In these rows the three properties did not exist before. Undo must remove them, not leave
    // them behind as empty texts, and the section itself may be gone too.
    if (summary != "every field")
        for (uint32_t id : {kPidAuthor, kPidKeywords, kPidComments})
            QVERIFY(!info.Section() || !info.Section()->FindProperty(id));
    editor.Stack().redo();
    QCOMPARE(QByteArray::fromStdString(StreamBytes(info)), QByteArray::fromStdString(after));
    // The observer is declared after the document and so is destroyed before it; it is taken off
    // the list while both still exist.
    doc.RemoveObserver(&notices);
}

QTEST_MAIN(TstPropertiesSheet)
#include "tst_properties_sheet.moc"
