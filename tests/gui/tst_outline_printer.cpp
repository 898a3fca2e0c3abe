// Printing: the presentation as an indented outline, page after page, headed by the player,
// the regions and the base addresses.
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "app/outline_printer.h"
#include "model/document.h"
#include "model/tree_ops.h"
#include "view/node_pictures.h"

using namespace kelvane;

namespace {

constexpr int kDpi = 96;
const QSize kA4At96(794, 1123);

// Counts the pixels that are not white inside a band of the image.
int Ink(const QImage& img, QRect band = {}) {
    if (band.isNull())
        band = img.rect();
    int n = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                ++n;
    return n;
}

QImage Render(OutlinePrinter& printer, int page) {
    QImage img(kA4At96, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    printer.PaintPage(p, page);
    return img;
}

// A tree with the four fixed nodes and `clips` image clips in one Sequence.
void Fill(PresentationTree& tree, int clips) {
    BuildInitialTree(tree);
    const NodeId seq = tree.AppendChild(GetBodyNode(tree), {NodeKind::Sequence, 0, "Sequence"});
    for (int i = 0; i < clips; ++i)
        tree.AppendChild(seq, {NodeKind::Image, 1000, "main - clip" + std::to_string(i) + ".gif"});
}

} // namespace

class TestOutlinePrinter : public QObject {
    Q_OBJECT
  private slots:
    void shortTreeFitsOnePage();
    void longTreeTakesSeveralPages();
    void picturesOfTheNodeKinds();
    void deepTreeStaysOnThePage();
    void printsToPdf();
};

void TestOutlinePrinter::shortTreeFitsOnePage() {
    PresentationTree tree;
    Fill(tree, 3);
    CKelvaneDoc doc;
    doc.Regions().AddRegion(CSmilRegion("main", "fill", 0, 0, 320, 200, kNoColor, -1));
    OutlinePrinter printer(tree, doc, &NodePictures::Picture);
    QCOMPARE(printer.Paginate(kA4At96, kDpi), 1);
    const QImage page = Render(printer, 0);
    QVERIFY(Ink(page, QRect(0, 0, page.width(), 80)) > 200); // the heading
    QVERIFY(Ink(page) > 2000);
    // Painting a page that does not exist leaves the paper blank.
    QCOMPARE(Ink(Render(printer, 1)), 0);
}

void TestOutlinePrinter::longTreeTakesSeveralPages() {
    PresentationTree tree;
    Fill(tree, 300);
    CKelvaneDoc doc;
    OutlinePrinter printer(tree, doc, &NodePictures::Picture);
    const int pages = printer.Paginate(kA4At96, kDpi);
    QVERIFY(pages >= 5);
    // Every page carries lines down to its foot, the last one at least at its top.
    for (int i = 0; i < pages; ++i) {
        const QImage img = Render(printer, i);
        QVERIFY2(Ink(img, QRect(0, 0, img.width(), img.height() / 4)) > 300,
                 qPrintable(QStringLiteral("page %1 is blank at the top").arg(i + 1)));
        if (i + 1 < pages)
            QVERIFY(Ink(img, QRect(0, img.height() * 3 / 4, img.width(), img.height() / 5)) > 300);
    }
    // Smaller paper holds fewer lines.
    QVERIFY(printer.Paginate(QSize(kA4At96.width(), kA4At96.height() / 2), kDpi) > pages);
}

void TestOutlinePrinter::picturesOfTheNodeKinds() {
    PresentationTree tree;
    BuildInitialTree(tree);
    tree.AppendChild(GetBodyNode(tree), {NodeKind::RealAudio, 0, "song.ra"});
    CKelvaneDoc doc;
    QList<int> asked;
    OutlinePrinter printer(tree, doc, [&](int kind) {
        asked << kind;
        QPixmap pm(28, 16);
        pm.fill(QColor(255, 0, 0));
        return pm;
    });
    QCOMPARE(printer.Paginate(kA4At96, kDpi), 1);
    const QImage page = Render(printer, 0);
    QCOMPARE(asked, (QList<int>{0, 1, 3, 2, 12}));
    int red = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            red += (page.pixel(x, y) & 0xFFFFFF) == 0xFF0000;
    // Five pictures of 21 x 12 points at 96 dpi.
    QVERIFY(red > 5 * 20 * 12);
}

void TestOutlinePrinter::deepTreeStaysOnThePage() {
    PresentationTree tree;
    BuildInitialTree(tree);
    NodeId parent = GetBodyNode(tree);
    for (int i = 0; i < 10000; ++i)
        parent = tree.AppendChild(parent, {NodeKind::Sequence, 0, "Sequence"});
    CKelvaneDoc doc;
    OutlinePrinter printer(tree, doc, &NodePictures::Picture);
    const int pages = printer.Paginate(kA4At96, kDpi);
    QVERIFY(pages > 100);
    // The last page's lines still show their pictures and labels inside the paper.
    const QImage last = Render(printer, pages - 1);
    QVERIFY(Ink(last, QRect(kA4At96.width() / 2, 0, kA4At96.width() / 2, 100)) > 100);
}

void TestOutlinePrinter::printsToPdf() {
    PresentationTree tree;
    Fill(tree, 200);
    CKelvaneDoc doc;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("outline.pdf"));
    int printed = 0;
    {
        QPdfWriter pdf(path);
        pdf.setResolution(300);
        OutlinePrinter printer(tree, doc, &NodePictures::Picture);
        printed = printer.Print(pdf);
    }
    QVERIFY(printed > 1);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    const qsizetype pageObjects =
        QString::fromLatin1(bytes).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]")));
    QCOMPARE(int(pageObjects), printed);
}

QTEST_MAIN(TestOutlinePrinter)
#include "tst_outline_printer.moc"
