/*
 * Draws a small captioned box for each node kind and hands the results out as a strip, single
 * pixmaps or icons. The first call of Strip, Picture or Icon builds one cache for the whole
 * process, and later calls read from it; Caption needs just the table. Since the cache holds
 * pixmaps and has no lock, those three belong on the GUI thread, after the application object
 * exists. A kind out of range ends in one extra slot, so callers need not check kinds first.
 */
#include "view/node_pictures.h"

#include <QCoreApplication>
#include <QFont>
#include <QPainter>

#include <array>

namespace kelvane {

namespace {

constexpr std::array<const char*, NodePictures::kPictureCount> kCaptions{
    "smil", "head", "body", "root", "reg", "seq", "par", "area",
    "a",    "rt",   "rp",   "rm",   "ra",  "swa", "img", "txt"};

// Fill and frame of a kind's box: green for the structure kinds, cyan for the layout
// kinds, magenta for the containers, yellow for the media kinds.
struct BoxColors {
    QColor fill;
    QColor frame;
    QColor text;
};

BoxColors ColorsOf(int kind) {
    if (kind >= 0 && kind <= 2)
        return {QColor(0x5c, 0xc8, 0x5c), QColor(0x1e, 0x6e, 0x1e), Qt::black};
    if (kind >= 3 && kind <= 4)
        return {QColor(0x5c, 0xd6, 0xd6), QColor(0x16, 0x70, 0x70), Qt::black};
    if (kind >= 5 && kind <= 8)
        return {QColor(0xd8, 0x6c, 0xd8), QColor(0x74, 0x1e, 0x74), Qt::black};
    if (kind >= 9 && kind <= 15)
        return {QColor(0xf0, 0xe0, 0x40), QColor(0x80, 0x70, 0x10), Qt::black};
    return {QColor(0xc0, 0xc0, 0xc0), QColor(0x60, 0x60, 0x60), Qt::black};
}

void DrawBox(QPainter& p, int x, int kind) {
    const BoxColors c = ColorsOf(kind);
    // One pixel stays free on each side, so neighbours in the strip do not touch: kind 1 starts at
    // x = 28 and its box covers pixels 29 to 54.
    const QRect box(x + 1, 1, NodePictures::kPictureWidth - 2, NodePictures::kPictureHeight - 2);
    p.setPen(c.frame);
    p.setBrush(c.fill);
    // The half pixel puts the one-pixel frame on pixel centres; on whole coordinates antialiasing
    // would smear it over two pixels.
    p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    QFont f = p.font();
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.setPen(c.text);
    p.drawText(box, Qt::AlignCenter, QString::fromLatin1(NodePictures::Caption(kind)));
}

QPixmap DrawStrip() {
    QPixmap strip(NodePictures::kPictureWidth * NodePictures::kPictureCount,
                  NodePictures::kPictureHeight);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    for (int k = 0; k < NodePictures::kPictureCount; ++k)
        DrawBox(p, k * NodePictures::kPictureWidth, k);
    return strip;
}

QPixmap DrawUnknown() {
    QPixmap pm(NodePictures::kPictureWidth, NodePictures::kPictureHeight);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    // -1 lies outside every range, which yields both the grey colours and the "?" caption.
    DrawBox(p, 0, -1);
    return pm;
}

// The drawn pictures, made on first use and released when the application object goes, so
// that no pixmap outlives the GUI.
struct PictureCache {
    QPixmap strip;
    std::array<QPixmap, NodePictures::kPictureCount + 1> pictures; // the last one: unknown
    std::array<QIcon, NodePictures::kPictureCount + 1> icons;
};

PictureCache* cache = nullptr;

void ReleaseCache() {
    delete cache;
    // With the pointer cleared, a later Cache() call builds anew instead of returning freed
    // memory.
    cache = nullptr;
}

PictureCache& Cache() {
    if (!cache) {
        cache = new PictureCache;
        cache->strip = DrawStrip();
        // Cuts each picture out of the strip: kind 3 takes the 28 pixels from x = 84.
        for (int k = 0; k < NodePictures::kPictureCount; ++k)
            cache->pictures[static_cast<size_t>(k)] =
                cache->strip.copy(k * NodePictures::kPictureWidth, 0, NodePictures::kPictureWidth,
                                  NodePictures::kPictureHeight);
        cache->pictures[NodePictures::kPictureCount] = DrawUnknown();
        for (size_t i = 0; i < cache->icons.size(); ++i) {
            // The selected mode gets the same pixmap so the style does not tint the picture
            // of the selected line.
            cache->icons[i].addPixmap(cache->pictures[i], QIcon::Normal);
            cache->icons[i].addPixmap(cache->pictures[i], QIcon::Selected);
            cache->icons[i].addPixmap(cache->pictures[i], QIcon::Active);
        }
        // Registered in the building branch, so once per cache built and not once per call.
        qAddPostRoutine(ReleaseCache);
    }
    return *cache;
}

// Maps a kind to its place in the cache arrays: 0..15 to themselves, -1 or 16 to slot 16, the
// unknown picture.
size_t SlotOf(int kind) {
    return (kind < 0 || kind >= NodePictures::kPictureCount) ? NodePictures::kPictureCount
                                                             : static_cast<size_t>(kind);
}

} // namespace

const char* NodePictures::Caption(int kind) {
    if (kind < 0 || kind >= kPictureCount)
        return "?";
    return kCaptions[static_cast<size_t>(kind)];
}

// Returned by value: QPixmap shares its data until written to, so a caller that paints on its copy
// leaves the cache as it was.
QPixmap NodePictures::Strip() {
    return Cache().strip;
}

QPixmap NodePictures::Picture(int kind) {
    return Cache().pictures[SlotOf(kind)];
}

QIcon NodePictures::Icon(int kind) {
    return Cache().icons[SlotOf(kind)];
}

} // namespace kelvane
