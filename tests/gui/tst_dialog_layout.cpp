// What every dialog looks like: a fixed, laid-out size without a maximise button, a title
// that fits its title bar, times with their unit and colour fields with a swatch.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <memory>

#include "dialogs/base_address_dlg.h"
#include "dialogs/durations_dlg.h"
#include "dialogs/player_dlg.h"
#include "dialogs/properties_sheet.h"
#include "dialogs/publish_remotely_dlg.h"
#include "dialogs/region_dlg.h"
#include "dialogs/script_output_dlg.h"
#include "dialogs/uint32_spinbox.h"
#include "props/summary_info.h"
#include "support/fake_file_chooser.h"
#include "support/modal.h"
#include "support/temp_settings.h"
#include "view/element_dialogs.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {

// Holds what the dialogs are given by reference, so it must outlive them: the tests declare it
// before the dialog, which is then destroyed first.
struct Dialogs {
    TempSettings settings;
    FakeFileChooser chooser;
    SummaryInfo summary;

    // Builds the dialog without showing it, so a test can still set values. A name that matches no
    // branch gives the element dialog, which is how "element" gets there; a misspelt row would
    // test that dialog without an error.
    std::unique_ptr<QDialog> Make(const QString& which) {
        SettingsStore& s = settings.Store();
        if (which == "base")
            return std::make_unique<CBaseAddressDlg>(nullptr);
        if (which == "durations")
            return std::make_unique<CDurationsDlg>(s, nullptr);
        if (which == "player")
            return std::make_unique<CPlayerDlg>(s, nullptr);
        if (which == "properties")
            return std::make_unique<CPropertiesSheet>(summary, nullptr);
        if (which == "remote")
            return std::make_unique<CPublishRemotelyDlg>(s, nullptr);
        if (which == "script")
            return std::make_unique<CScriptOutputDlg>(s, nullptr);
        if (which == "hyperlink")
            return std::make_unique<CHyperlinkDlg>();
        if (which == "region") {
            auto d = std::make_unique<CRegionDlg>(nullptr);
            // The region is given a colour so that its colour field has text for the swatch test.
            d->SetRegion(CSmilRegion("main", "", 0, 0, 100, 80, 0x00336699, -1));
            d->SetPlayerSize(320, 240);
            return d;
        }
        if (which == "clip") {
            auto d = std::make_unique<CEditClipDlg>(s, chooser);
            d->SetCaption("Edit RealMedia Element");
            return d;
        }
        auto d = std::make_unique<CEditElementDlg>(s, chooser);
        d->SetCaption("Edit Image Element");
        return d;
    }
};

// The unit label laid out right of a number field, with a gap, or nullptr.
QLabel* UnitRightOf(QWidget* dialog, QWidget* field) {
    // Both rectangles are mapped to the dialog's coordinates, since a field and its label may have
    // different parents.
    const QRect f(field->mapTo(dialog, QPoint(0, 0)), field->size());
    for (QLabel* l : dialog->findChildren<QLabel*>()) {
        const QRect r(l->mapTo(dialog, QPoint(0, 0)), l->size());
        // A field at x 100 and 80 wide has its right edge at 179, so the label must start between
        // 183 and 195. Its middle must lie within the field's height, which rules out labels of
        // neighbouring rows.
        if (l->isVisible() && r.left() >= f.right() + 4 && r.left() <= f.right() + 16 &&
            r.center().y() > f.top() && r.center().y() < f.bottom())
            return l;
    }
    return nullptr;
}

} // namespace

class TestDialogLayout : public QObject {
    Q_OBJECT
  private slots:
    void fixedSizeAndReadableTitle_data();
    void fixedSizeAndReadableTitle();
    void timesShowTheirUnit_data();
    void timesShowTheirUnit();
    void colourFieldsShowASwatch_data();
    void colourFieldsShowASwatch();
};

// The names are those Make understands; a new dialog needs a branch there and a row here.
void TestDialogLayout::fixedSizeAndReadableTitle_data() {
    QTest::addColumn<QString>("which");
    for (const char* d : {"base", "durations", "player", "properties", "remote", "script",
                          "hyperlink", "region", "clip", "element"})
        QTest::newRow(d) << QString::fromLatin1(d);
}

void TestDialogLayout::fixedSizeAndReadableTitle() {
    QFETCH(QString, which);
    Dialogs all;
    std::unique_ptr<QDialog> d = all.Make(which);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    // Equal minimum and maximum sizes are what stop the user from resizing the window. This is
    // checked after showing, once the layout has been applied.
    QCOMPARE(d->minimumSize(), d->maximumSize());
    QCOMPARE(d->size(), d->minimumSize());
    QVERIFY(!(d->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!d->isSizeGripEnabled());
    // The title in a bold title-bar font, with room for the window's icon and buttons.
    QFont bold = d->font();
    bold.setBold(true);
    // A title measuring 180 pixels in bold needs a dialog at least 280 wide.
    const int needed = QFontMetrics(bold).horizontalAdvance(d->windowTitle()) + 100;
    // Retried rather than checked once, because the width may still settle after the window is
    // exposed.
    QTRY_VERIFY2(
        d->width() >= needed,
        qPrintable(
            QStringLiteral("%1: %2 < %3").arg(d->windowTitle()).arg(d->width()).arg(needed)));
}

// Field labels are given with their ampersands, the way FieldForLabel is asked for them.
void TestDialogLayout::timesShowTheirUnit_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("field");
    QTest::newRow("default text duration") << "durations"
                                           << "&Text:";
    QTest::newRow("default image duration") << "durations"
                                            << "&Image:";
    QTest::newRow("clip begin") << "clip"
                                << "&Begin:";
    QTest::newRow("clip end") << "clip"
                              << "&End:";
    QTest::newRow("element duration") << "element"
                                      << "&Duration:";
}

void TestDialogLayout::timesShowTheirUnit() {
    QFETCH(QString, which);
    QFETCH(QString, field);
    Dialogs all;
    std::unique_ptr<QDialog> d = all.Make(which);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QWidget* spin = FieldForLabel(d.get(), field);
    // Ensures the label led to a number field before its surroundings are searched.
    QVERIFY(qobject_cast<UInt32SpinBox*>(spin));
    // Laid out once the title set at showing has been taken into account.
    QTRY_VERIFY(UnitRightOf(d.get(), spin));
    // Looked up again because the retry above yields no value; by now the label is known to be
    // there.
    QLabel* unit = UnitRightOf(d.get(), spin);
    QCOMPARE(unit->text(), QStringLiteral("ms"));
}

void TestDialogLayout::colourFieldsShowASwatch_data() {
    QTest::addColumn<QString>("which");
    QTest::newRow("player") << "player";
    QTest::newRow("region") << "region";
}

void TestDialogLayout::colourFieldsShowASwatch() {
    QFETCH(QString, which);
    Dialogs all;
    std::unique_ptr<QDialog> d = all.Make(which);
    // The region dialog got its colour in Make; the player dialog gets one here, before it is
    // shown.
    if (auto* p = qobject_cast<CPlayerDlg*>(d.get()))
        p->SetColor(0x00336699);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    // The label may or may not have a mnemonic, so both spellings are tried.
    auto* field = qobject_cast<QLineEdit*>(FieldForLabel(d.get(), "Color:"));
    if (!field)
        field = qobject_cast<QLineEdit*>(FieldForLabel(d.get(), "&Color:"));
    QVERIFY(field);
    // The swatch is an action that is a child of the line edit and is found by its object name, so
    // renaming it breaks this lookup.
    auto* swatch = field->findChild<QAction*>(QStringLiteral("colorSwatch"));
    QVERIFY(swatch);
    QVERIFY(swatch->isVisible());
    // The swatch shows the colour the text names, and follows the text.
    auto centre = [&] {
        // The icon is fetched anew on each call, so a later call sees the current colour. The
        // middle is taken from the image's real size, which may differ from 14 by 14, and keeps
        // clear of any border.
        const QImage img = swatch->icon().pixmap(14, 14).toImage();
        return img.pixelColor(img.width() / 2, img.height() / 2);
    };
    // Compared with the colour the text names rather than with 0x00336699, so the check does not
    // depend on the byte order of that number.
    QCOMPARE(centre(), QColor(field->text()));
    field->setText(QStringLiteral("#102030"));
    QCOMPARE(centre(), QColor(0x10, 0x20, 0x30));
    // Empty text names no colour, so the swatch must be hidden rather than keep the last one.
    field->setText(QString());
    QVERIFY(!swatch->isVisible());
}

// QTEST_MAIN supplies main and the application object. The .moc file is included after it because
// the class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestDialogLayout)
#include "tst_dialog_layout.moc"
