// Editing nodes: the dispatcher opens the editor of the node's kind, and OK writes the result
// back into the tree, the document's regions or its player attributes.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "dialogs/uint32_spinbox.h"
#include "edit/document_editor.h"
#include "model/document.h"
#include "model/labels.h"
#include "model/tree_ops.h"
#include "support/fake_file_chooser.h"
#include "support/modal.h"
#include "support/temp_settings.h"
#include "view/node_editors.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {

// The lookup tries a line edit first, then a combo box, then any other field through the line edit
// inside it. A label that matches nothing gives a marker text naming the label, so a later
// QCOMPARE fails with a readable value.
QString FieldText(QWidget* w, const char* label) {
    QWidget* f = FieldForLabel(w, label);
    if (auto* le = qobject_cast<QLineEdit*>(f))
        return le->text();
    if (auto* cb = qobject_cast<QComboBox*>(f))
        return cb->currentText();
    // A field that is neither kind must contain a QLineEdit, as Qt's spin boxes do, because the
    // result of findChild is used directly. The text is what the user sees, so 500 reads as "500".
    if (f)
        return f->findChild<QLineEdit*>()->text();
    return QStringLiteral("<no field %1>").arg(label);
}
// A dialog without an OK button counts as one whose OK is disabled.
bool OkEnabled(QWidget* w) {
    QAbstractButton* ok = FindButton(w, QDialogButtonBox::Ok);
    return ok && ok->isEnabled();
}

// Closes every modal that opens while it lives and counts them: for calls that must open
// nothing.
class ModalCounter {
  public:
    // A modal dialog runs its own event loop inside the call that opened it, and the timer fires
    // in that loop. Closing the dialog there lets the call return, where otherwise the test would
    // hang. The counter must therefore exist before the call under test.
    ModalCounter() {
        QObject::connect(&timer_, &QTimer::timeout, [this]() {
            if (QWidget* m = QApplication::activeModalWidget()) {
                ++count_;
                m->close();
            }
        });
        timer_.start(5);
    }
    int Count() const { return count_; }

  private:
    QTimer timer_;
    int count_ = 0;
};

// A document with a presentation tree: regions main (fill), main2 and left; a player of
// 320 x 240; the Body holds one Sequence.
struct Fixture {
    // Members are initialised in the order of declaration. Both tree and editor bind to doc, so
    // doc has to stay above them.
    TempSettings settings;
    FakeFileChooser chooser;
    CKelvaneDoc doc;
    PresentationTree& tree = doc.Tree();
    DocumentEditor editor{doc};
    NodeId rootLayout = kNoNode;
    NodeId header = kNoNode;
    NodeId body = kNoNode;
    NodeId sequence = kNoNode;

    Fixture() {
        rootLayout = BuildInitialTree(tree);
        header = GetHeaderNode(tree);
        body = GetBodyNode(tree);
        sequence = tree.AppendChild(body, {NodeKind::Sequence, 0, "Sequence"});
        AddRegion("main", "fill");
        AddRegion("main2", "");
        AddRegion("left", "");
        doc.ApplyPlayerAttributes(320, 240, 0x00FF0000);
        // Clearing the flag comes last, after all setup, so that IsModified() in a test tells only
        // of what happened after the fixture was built.
        doc.SetModifiedFlag(false);
    }
    // A region exists twice, as a record in the document's regions and as a labelled node under
    // the header. Both are added here in step, so main is record 0, main2 record 1 and left record
    // 2.
    NodeId AddRegion(const std::string& name, const std::string& fit) {
        doc.Regions().AddRegion(CSmilRegion(name, fit, 10, 20, 100, 80, kNoColor, -1));
        return tree.AppendChild(header, {NodeKind::Region, 0, MakeRegionLabel(name, fit)});
    }
    // The label is stored as given, normally "region - location". The meaning of data depends on
    // the kind: stream clips pack begin and end as Units() does, while text and image clips hold a
    // plain duration.
    NodeId AddClip(NodeId parent, NodeKind kind, const std::string& label, uint32_t data = 0) {
        return tree.AppendChild(parent, {kind, data, label});
    }
    // Runs the editor of `node` with `drive` answering its dialog; a dialog left open by a
    // failed check is cancelled.
    bool Edit(NodeId node, const std::function<void(QWidget*)>& drive) {
        // The answer is armed before the editor starts, because EditSelectedNode does not return
        // until its dialog has closed. A QVERIFY that fails inside drive leaves only the lambda,
        // so the visibility check is what ends the dialog in that case.
        auto answer = AnswerNextModal([drive](QWidget* m) {
            drive(m);
            if (m->isVisible())
                ClickButton(m, QDialogButtonBox::Cancel);
        });
        const bool changed = EditSelectedNode(nullptr, editor, node, settings.Store(), chooser);
        // qFail records the failure but does not leave the function, so the caller still gets the
        // editor's result. Tests that expect no dialog must call EditSelectedNode directly instead
        // of Edit.
        if (!answer->ran)
            QTest::qFail("no editor opened", __FILE__, __LINE__);
        return changed;
    }
};

// Everything an edit could touch, to compare before and after.
struct Snapshot {
    // Label and data of each node in the order of the walk, so an added or removed node changes
    // the length and a relabelled one changes its entry. Kinds and nesting are not recorded.
    std::vector<std::pair<std::string, uint32_t>> nodes;
    std::vector<CSmilRegion> regions;
    PlayerAttributes player;
    bool operator==(const Snapshot&) const = default;
};
Snapshot Take(const Fixture& f) {
    Snapshot s;
    // The labels are copied into strings of the snapshot's own, so later changes to the tree
    // cannot alter it.
    f.tree.ForEachInSubtree(f.tree.Root(), [&](NodeId n, uint32_t) {
        s.nodes.emplace_back(f.tree.Label(n), f.tree.Data(n));
    });
    s.regions = f.doc.Regions().All();
    s.player = f.doc.Player();
    return s;
}

// Packs a clip's times as its node stores them, in hundreds: begin in the low 16 bits, end in the
// high 16. Units(5, 9) is 0x00090005 and shows as 500 and 900. A begin above 65535 would spill
// into the end.
constexpr uint32_t Units(uint32_t begin, uint32_t end) {
    return begin | (end << 16);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Every test builds its own Fixture, so none depends on what another left
// in the tree or document.
class TestNodeEditors : public QObject {
    Q_OBJECT

  private slots:
    void clipOpensWithNodeValuesAndWritesThemBack();
    void clipTimesAreStoredInWholeHundreds_data();
    void clipTimesAreStoredInWholeHundreds();
    void clipTimeBeyondRangeIsRefusedAndNodeKept();
    void onlyAudioClipsMayStayWithoutRegion();
    void elementDurationIsStoredAsEntered();
    void browseLocationIsRelativeForStreamsOnly();
    void hyperlinkLabelRules_data();
    void hyperlinkLabelRules();
    void renamingRegionRelabelsItsClipsOnly();
    void editingRegionKeepingNameRelabelsNothing();
    void regionNodeWithoutRecordOpensNothing();
    void rootLayoutOpensPlayerDialog();
    void kindsWithoutEditorOpenNothing();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
};

void TestNodeEditors::clipOpensWithNodeValuesAndWritesThemBack() {
    Fixture f;
    NodeId clip = f.AddClip(f.sequence, NodeKind::RealMedia, "main - clips\\a.rm", Units(5, 9));
    // The dialog's texts are gathered here and compared only after it has closed. A failed
    // QCOMPARE then leaves the test itself, not just the lambda.
    QString title, region, location, begin, end;
    const bool changed = f.Edit(clip, [&](QWidget* m) {
        title = m->windowTitle();
        region = FieldText(m, "&Region:");
        location = FieldText(m, "&Location:");
        begin = FieldText(m, "&Begin:");
        end = FieldText(m, "&End:");
        ClickButton(m, QDialogButtonBox::Ok);
    });
    QCOMPARE(title, QString("Edit RealMedia Element"));
    QCOMPARE(region, QString("main"));
    QCOMPARE(location, QString("clips\\a.rm"));
    QCOMPARE(begin, QString("500"));
    QCOMPARE(end, QString("900"));
    // Confirming with OK counts as a change even though no field was touched: the editor returns
    // true and the document becomes modified, while label and data come out the same as before.
    QVERIFY(changed);
    QVERIFY(f.doc.IsModified());
    QCOMPARE(f.tree.Label(clip), std::string("main - clips\\a.rm"));
    QCOMPARE(f.tree.Data(clip), Units(5, 9));
}

// Each row edits one field of a clip that starts as Units(5, 9), so the expected data also shows
// that the other half is kept. In the row for begin 6400000 the begin lies after the end, and OK
// still accepts it.
void TestNodeEditors::clipTimesAreStoredInWholeHundreds_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<uint32_t>("data");
    QTest::addColumn<QString>("shownAgain");
    // The division drops the remainder: 850 / 100 gives 8, which shows again as 8 * 100 = 800.
    // Likewise 99 becomes 0, and 1999 becomes 19, not 20.
    QTest::newRow("begin 850") << "&Begin:"
                               << "850" << Units(8, 9) << "800";
    QTest::newRow("begin 99") << "&Begin:"
                              << "99" << Units(0, 9) << "0";
    QTest::newRow("end 1999") << "&End:"
                              << "1999" << Units(5, 19) << "1900";
    // The top of the range fills its half and leaves the other untouched.
    QTest::newRow("begin 6400000") << "&Begin:"
                                   << "6400000" << Units(64000, 9) << "6400000";
    QTest::newRow("end 6400000") << "&End:"
                                 << "6400000" << Units(5, 64000) << "6400000";
}

void TestNodeEditors::clipTimesAreStoredInWholeHundreds() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(uint32_t, data);
    QFETCH(QString, shownAgain);
    Fixture f;
    NodeId clip = f.AddClip(f.sequence, NodeKind::Flash, "main - intro.swf", Units(5, 9));
    // The lambdas pass constData() on, so the byte array must be a named variable that outlives
    // both dialogs.
    const QByteArray label = field.toUtf8();
    QVERIFY(f.Edit(clip, [&](QWidget* m) {
        TypeInto(FieldForLabel(m, label.constData()), typed);
        ClickButton(m, QDialogButtonBox::Ok);
    }));
    QCOMPARE(f.tree.Data(clip), data);
    QString reopened;
    // The second dialog is filled from the node, so it shows what was stored and not what was
    // typed. It is cancelled to leave the node alone.
    f.Edit(clip, [&](QWidget* m) {
        reopened = FieldText(m, label.constData());
        ClickButton(m, QDialogButtonBox::Cancel);
    });
    QCOMPARE(reopened, shownAgain);
}

void TestNodeEditors::clipTimeBeyondRangeIsRefusedAndNodeKept() {
    Fixture f;
    NodeId clip = f.AddClip(f.sequence, NodeKind::RealPix, "main - show.rp", Units(5, 9));
    QString message;
    bool stayedOpen = false;
    const bool changed = f.Edit(clip, [&](QWidget* m) {
        // 6553501 is one above 65535 * 100 = 6553500, the last multiple of 100 whose count of
        // hundreds fits in 16 bits.
        TypeInto(FieldForLabel(m, "&Begin:"), "6553501");
        // The message box opens while OK is being clicked, so its answer has to be armed before
        // that click.
        auto box = AnswerNextModal([&](QWidget* b) {
            message = MessageText(b);
            ClickButton(b, QDialogButtonBox::Ok);
        });
        ClickButton(m, QDialogButtonBox::Ok);
        QVERIFY(WaitAnswered(box));
        // Read after the box is answered and before Cancel, since only then does it show that the
        // refusal kept the dialog open for correction.
        stayedOpen = m->isVisible();
        ClickButton(m, QDialogButtonBox::Cancel);
    });
    QVERIFY(!message.isEmpty());
    QVERIFY(stayedOpen);
    QVERIFY(!changed);
    QVERIFY(!f.doc.IsModified());
    QCOMPARE(f.tree.Data(clip), Units(5, 9));
}

void TestNodeEditors::onlyAudioClipsMayStayWithoutRegion() {
    struct Case {
        NodeKind kind;
        bool okAtOpening;
    };
    // The label "media/x.bin" has no " - " separator, so each clip opens with a location and no
    // region. Of these four kinds, only RealAudio may be confirmed that way; the others need a
    // region before OK is enabled.
    for (Case c : {Case{NodeKind::RealAudio, true}, Case{NodeKind::RealText, false},
                   Case{NodeKind::RealMedia, false}, Case{NodeKind::Image, false}}) {
        Fixture f;
        NodeId clip = f.AddClip(f.sequence, c.kind, "media/x.bin", 0);
        // Starts as the opposite of the expected value, so the comparison below fails if the
        // dialog never ran.
        bool okOpen = !c.okAtOpening;
        f.Edit(clip, [&](QWidget* m) {
            okOpen = OkEnabled(m);
            // One step down from no selection picks the first entry. The fixture added main, main2
            // and left in that order, so "left" coming first shows that the list does not follow
            // the order of adding.
            if (!okOpen)
                QTest::keyClick(FieldForLabel(m, "&Region:"), Qt::Key_Down);
            ClickButton(m, QDialogButtonBox::Ok);
        });
        QCOMPARE(okOpen, c.okAtOpening);
        // Without a choice the label stays a bare location; the first entry is "left".
        QCOMPARE(f.tree.Label(clip),
                 std::string(c.okAtOpening ? "media/x.bin" : "left - media/x.bin"));
    }
}

void TestNodeEditors::elementDurationIsStoredAsEntered() {
    Fixture f;
    // Here the data is the duration itself across the whole value, not two packed halves. That is
    // why 1234 is kept exactly and not cut down to 1200.
    NodeId text = f.AddClip(f.sequence, NodeKind::Text, "left - note.txt", 10000);
    QString title, shown;
    QVERIFY(f.Edit(text, [&](QWidget* m) {
        title = m->windowTitle();
        shown = FieldText(m, "&Duration:");
        TypeInto(FieldForLabel(m, "&Duration:"), "1234");
        ClickButton(m, QDialogButtonBox::Ok);
    }));
    QCOMPARE(title, QString("Edit Text Element"));
    QCOMPARE(shown, QString("10000"));
    QCOMPARE(f.tree.Data(text), 1234u);
    QCOMPARE(f.tree.Label(text), std::string("left - note.txt"));
    QVERIFY(f.doc.IsModified());
}

void TestNodeEditors::browseLocationIsRelativeForStreamsOnly() {
    Fixture f;
    // The base says "Media" and the chosen files lie under "media", so the prefix has to match
    // without regard to case. The stream clip then keeps only "b.rm", while the image keeps its
    // full path despite the same base.
    f.doc.SetBaseAddressesRaw("/home/ann/Media/", "");
    NodeId video = f.AddClip(f.sequence, NodeKind::RealMedia, "main - old.rm");
    NodeId image = f.AddClip(f.sequence, NodeKind::Image, "main - old.gif", 5000);

    // The chooser's reply is queued before the editor runs, as Browse is clicked while the dialog
    // is still open.
    f.chooser.QueueAccept("/home/ann/media/b.rm", 1);
    QVERIFY(f.Edit(video, [&](QWidget* m) {
        ClickButton(m, "&Browse");
        ClickButton(m, QDialogButtonBox::Ok);
    }));
    // Copied now because the second edit browses again, and LastRequest() would then describe the
    // image's request.
    const FileChooserRequest videoRequest = f.chooser.LastRequest();
    f.chooser.QueueAccept("/home/ann/media/b.gif", 1);
    QVERIFY(f.Edit(image, [&](QWidget* m) {
        ClickButton(m, "&Browse");
        ClickButton(m, QDialogButtonBox::Ok);
    }));
    const FileChooserRequest imageRequest = f.chooser.LastRequest();

    QCOMPARE(f.tree.Label(video), std::string("main - b.rm"));
    QCOMPARE(f.tree.Label(image), std::string("main - /home/ann/media/b.gif"));
    QCOMPARE(f.tree.Data(image), 5000u);
    // Each chooser is set up from the row of the clip's kind.
    QCOMPARE(videoRequest.title, QString("Edit RealMedia Element"));
    QCOMPARE(videoRequest.filter, QString("RealMedia Files (*.rm)|*.rm||"));
    QCOMPARE(videoRequest.initialFileName, QString("old.rm"));
    QCOMPARE(imageRequest.filter, QString("Image Files (*.gif; *.jpg)|*.gif;*.jpg||"));
    // Reading through a reopened store checks that the values were really saved. Each kind has its
    // own key, and the image's entry is the bare "b.gif" even though its label holds the full
    // path.
    auto store = f.settings.Reopen();
    QCOMPARE(store->GetProfileString("Settings", "DirRMRef"), std::string("b.rm"));
    QCOMPARE(store->GetProfileString("Settings", "DirIMGRef"), std::string("b.gif"));
}

// The columns are the node's label before the edit, the text the URL field opens with, the text
// typed, and the label afterwards.
void TestNodeEditors::hyperlinkLabelRules_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    // The label "Anchor" opens as an empty field, but confirming that empty field stores an empty
    // label and does not put "Anchor" back.
    QTest::newRow("no link yet, confirmed empty") << "Anchor"
                                                  << ""
                                                  << ""
                                                  << "";
    QTest::newRow("no link yet, set") << "Anchor"
                                      << ""
                                      << "http://a.example/"
                                      << "http://a.example/";
    // Typing the word "Anchor" is how a link is taken away: it is stored as it stands, and the
    // next opening would show an empty field.
    QTest::newRow("link removed again") << "http://a.example/"
                                        << "http://a.example/"
                                        << "Anchor"
                                        << "Anchor";
    // Only the exact text "Anchor" means no link.
    QTest::newRow("lower-case anchor is a link") << "anchor"
                                                 << "anchor"
                                                 << "anchor"
                                                 << "anchor";
    QTest::newRow("blanks kept") << ""
                                 << ""
                                 << " x y "
                                 << " x y ";
}

void TestNodeEditors::hyperlinkLabelRules() {
    QFETCH(QString, label);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, result);
    Fixture f;
    NodeId anchor = f.tree.AppendChild(f.body, {NodeKind::Anchor, 0, label.toStdString()});
    QString seen;
    // Edit must return true in every row, including those where the label ends up as it began,
    // such as "anchor".
    QVERIFY(f.Edit(anchor, [&](QWidget* m) {
        seen = FieldText(m, "&URL:");
        TypeInto(FieldForLabel(m, "&URL:"), typed);
        ClickButton(m, QDialogButtonBox::Ok);
    }));
    QCOMPARE(seen, shown);
    QCOMPARE(QString::fromStdString(std::string(f.tree.Label(anchor))), result);
    QVERIFY(f.doc.IsModified());
}

// A rename reaches a clip only if the text before its first " - " is exactly the old name. The
// clips below each miss that rule in a different way, apart from a and deep, which sit at
// different depths to show that the whole tree is searched.
void TestNodeEditors::renamingRegionRelabelsItsClipsOnly() {
    Fixture f;
    // The header already has a child when the fixture appends its regions, so main is child 1 here
    // while its record has index 0.
    NodeId regionNode = f.tree.Child(f.header, 1); // main : fill
    NodeId par = f.tree.AppendChild(f.sequence, {NodeKind::Parallel, 0, "Parallel Elements"});
    NodeId a = f.AddClip(f.sequence, NodeKind::RealMedia, "main - a.rm");
    NodeId deep = f.AddClip(par, NodeKind::Image, "main - deep/c.gif", 100);
    // The region is main2; the second "main" belongs to the location "main - b.rt" and must
    // survive.
    NodeId other = f.AddClip(par, NodeKind::RealText, "main2 - main - b.rt");
    NodeId longer = f.AddClip(f.sequence, NodeKind::RealText, "mainframe - b.rt");
    NodeId inLocation = f.AddClip(f.sequence, NodeKind::RealText, "left - main.rt");
    // Without a separator the whole label is a location, so this clip has no region although its
    // text equals the old name.
    NodeId bare = f.AddClip(f.body, NodeKind::RealAudio, "main");
    // An anchor's label is a URL and not a region with a location, so it stays even though it
    // looks like a clip of main.
    NodeId link = f.tree.AppendChild(f.body, {NodeKind::Anchor, 0, "main - page.html"});

    QString nameShown;
    QVERIFY(f.Edit(regionNode, [&](QWidget* m) {
        nameShown = FieldText(m, "&Name:");
        TypeInto(FieldForLabel(m, "&Name:"), "backdrop");
        QTest::keyClick(FieldForLabel(m, "Fit:"), Qt::Key_Down); // fill -> hidden
        QTest::keyClick(FieldForLabel(m, "Fit:"), Qt::Key_Down); // hidden -> meet
        ClickButton(m, QDialogButtonBox::Ok);
    }));
    QCOMPARE(nameShown, QString("main"));
    QCOMPARE(f.tree.Label(regionNode), std::string("backdrop : meet"));
    // The record is changed in place: it keeps index 0, and the old name can no longer be found.
    QCOMPARE(f.doc.Regions().At(0).name, std::string("backdrop"));
    QCOMPARE(f.doc.Regions().At(0).fit, std::string("meet"));
    QCOMPARE(f.doc.Regions().FindRegion("main"), -1);
    QCOMPARE(f.tree.Label(a), std::string("backdrop - a.rm"));
    QCOMPARE(f.tree.Label(deep), std::string("backdrop - deep/c.gif"));
    QCOMPARE(f.tree.Data(deep), 100u);
    QCOMPARE(f.tree.Label(other), std::string("main2 - main - b.rt"));
    QCOMPARE(f.tree.Label(longer), std::string("mainframe - b.rt"));
    QCOMPARE(f.tree.Label(inLocation), std::string("left - main.rt"));
    QCOMPARE(f.tree.Label(bare), std::string("main"));
    QCOMPARE(f.tree.Label(link), std::string("main - page.html"));
    QVERIFY(f.doc.IsModified());
}

void TestNodeEditors::editingRegionKeepingNameRelabelsNothing() {
    Fixture f;
    NodeId regionNode = f.tree.Child(f.header, 1);
    NodeId a = f.AddClip(f.sequence, NodeKind::RealMedia, "main - a.rm");
    QVERIFY(f.Edit(regionNode, [&](QWidget* m) {
        // The position lives only in the region's record. The node's label carries just name and
        // fit, so it reads "main : fill" before and after.
        TypeInto(FieldForLabel(m, "&Left:"), "30");
        ClickButton(m, QDialogButtonBox::Ok);
    }));
    QCOMPARE(f.doc.Regions().At(0).left, 30u);
    QCOMPARE(f.doc.Regions().At(0).name, std::string("main"));
    QCOMPARE(f.tree.Label(regionNode), std::string("main : fill"));
    QCOMPARE(f.tree.Label(a), std::string("main - a.rm"));
    QVERIFY(f.doc.IsModified());
}

void TestNodeEditors::regionNodeWithoutRecordOpensNothing() {
    Fixture f;
    // Appended straight to the tree and not through AddRegion, so the node has a label but no
    // record for the editor to load.
    NodeId ghost = f.tree.AppendChild(f.header, {NodeKind::Region, 0, "ghost : meet"});
    // Taken after the ghost node is in place, so that the comparison covers only the editor call.
    const Snapshot before = Take(f);
    ModalCounter modals;
    QVERIFY(!EditSelectedNode(nullptr, f.editor, ghost, f.settings.Store(), f.chooser));
    QCOMPARE(modals.Count(), 0);
    QVERIFY(Take(f) == before);
    QVERIFY(!f.doc.IsModified());
}

void TestNodeEditors::rootLayoutOpensPlayerDialog() {
    Fixture f;
    f.doc.SetPlayer({}); // width and height not set: the dialog offers the stored defaults
    QString title, width;
    QVERIFY(f.Edit(f.rootLayout, [&](QWidget* m) {
        title = m->windowTitle();
        width = FieldText(m, "&Width:");
        TypeInto(FieldForLabel(m, "&Width:"), "400");
        ClickButton(m, QDialogButtonBox::Ok);
    }));
    QCOMPARE(title, QString("Set Player Attributes"));
    QCOMPARE(width, QString("320"));
    QCOMPARE(f.doc.Player().width, 400u);
    // The height was never typed. 213 is the default the dialog offered, stored along with the
    // typed width, and it shows that the fixture's 240 was really gone.
    QCOMPARE(f.doc.Player().height, 213u);
    QVERIFY(f.doc.IsModified());
}

void TestNodeEditors::kindsWithoutEditorOpenNothing() {
    Fixture f;
    NodeId par = f.tree.AppendChild(f.body, {NodeKind::Parallel, 0, "Parallel Elements"});
    NodeId area = f.tree.AppendChild(f.body, {NodeKind::Area, 7, "area"});
    const Snapshot before = Take(f);
    // One counter watches all the calls in the loop, so a single dialog for any of the nodes makes
    // the total differ from 0. The list also includes kNoNode, the case of nothing being selected.
    ModalCounter modals;
    for (NodeId n : {f.tree.Root(), f.header, f.body, f.sequence, par, area, kNoNode}) {
        QVERIFY(!EditSelectedNode(nullptr, f.editor, n, f.settings.Store(), f.chooser));
    }
    QCOMPARE(modals.Count(), 0);
    QVERIFY(Take(f) == before);
    QVERIFY(!f.doc.IsModified());
}

void TestNodeEditors::cancelChangesNothing_data() {
    // The kind travels as an int, which Qt's meta types know without a declaration, and the test
    // compares nodes through the same conversion.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::newRow("stream clip") << int(NodeKind::RealMedia) << "&Begin:"
                                 << "1200";
    QTest::newRow("image") << int(NodeKind::Image) << "&Duration:"
                           << "1";
    QTest::newRow("anchor") << int(NodeKind::Anchor) << "&URL:"
                            << "http://x/";
    QTest::newRow("region") << int(NodeKind::Region) << "&Name:"
                            << "renamed";
    QTest::newRow("root layout") << int(NodeKind::RootLayout) << "&Width:"
                                 << "200";
}

void TestNodeEditors::cancelChangesNothing() {
    QFETCH(int, kind);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    Fixture f;
    // These nodes, with the region and root layout from the fixture, give the search below a node
    // for each kind in the rows.
    f.AddClip(f.sequence, NodeKind::RealMedia, "main - a.rm", Units(5, 9));
    f.AddClip(f.sequence, NodeKind::Image, "main - b.gif", 3000);
    f.tree.AppendChild(f.body, {NodeKind::Anchor, 0, "Anchor"});
    NodeId target = kNoNode;
    f.tree.ForEachInSubtree(f.tree.Root(), [&](NodeId n, uint32_t) {
        // The first node of the kind wins, so the region row edits a single region although the
        // fixture has three.
        if (target == kNoNode && int(f.tree.Kind(n)) == kind)
            target = n;
    });
    QVERIFY(target != kNoNode);
    // The reply accepts a file, so where the dialog has a Browse button, Cancel must discard a
    // chosen location as well as the typed value. The anchor, region and root layout rows take the
    // same path with whichever fields they have.
    f.chooser.QueueAccept("/media/other.bin", 1);
    const Snapshot before = Take(f);
    const QByteArray label = field.toUtf8();
    const bool changed = f.Edit(target, [&](QWidget* m) {
        if (FindButton(m, "&Browse"))
            ClickButton(m, "&Browse");
        TypeInto(FieldForLabel(m, label.constData()), typed);
        ClickButton(m, QDialogButtonBox::Cancel);
    });
    QVERIFY(!changed);
    QVERIFY(Take(f) == before);
    QVERIFY(!f.doc.IsModified());
}

// Supplies main() with the application object that widgets need. The moc include after it is
// required because a Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestNodeEditors)
#include "tst_node_editors.moc"
