/*
 * Draws the player window and its regions, either as plain colour fills or with outlines and
 * labels. RenderLayoutImage checks the size, makes the image and hands a painter to PaintLayout,
 * which fills the background and goes through the regions in StackingOrder. In the labelled form
 * each region goes to PaintRegionBox, which maps the rectangle to device pixels and draws there.
 * Since drawing goes from bottom to top, later fills cover earlier ones.
 */
#include "paint/layout_paint.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/qstring_bytes.h"
#include "model/labels.h"

namespace kelvane {

namespace {

// Space between a region's edge and its label, as parts of the label's font size.
constexpr qreal kLabelMarginX = 0.3;
// Smaller than the margin at the side because the text is placed by its ascent, which is added to
// this.
constexpr qreal kLabelMarginY = 0.1;

// Measuring and drawing both take their font from here, so a label that was found to fit is drawn
// at the size it was measured. Sizes that round to 0 become 1, as Qt needs a pixel size above 0.
QFont LabelFont(qreal pixelSize) {
    QFont f;
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    return f;
}

} // namespace

QRectF SnappedToPixels(const QRectF& r) {
    // Rounds the edges and derives the size from them. Left 10.4 and width 10.2 give 10 to 21, and
    // a neighbour starting at 20.6 also starts at 21; rounding the width by itself would end the
    // box at 20 and leave a gap.
    const qreal left = std::round(r.left()), top = std::round(r.top());
    return QRectF(left, top, std::round(r.right()) - left, std::round(r.bottom()) - top);
}

QColor ColorValueToQColor(ColorValue c) {
    // 0x0080FF gives red 255, green 128, blue 0.
    return QColor(static_cast<int>(c & 0xFFu), static_cast<int>((c >> 8) & 0xFFu),
                  static_cast<int>((c >> 16) & 0xFFu));
}

QColor PlayerFillColor(ColorValue c) {
    // The test comes before the conversion, which would otherwise turn the marker's low bytes into
    // a colour.
    return c == kNoColor ? QColor(Qt::black) : ColorValueToQColor(c);
}

QColor ContrastColor(const QColor& c) {
    // Relative luminance in the simple weighted form; above the middle black reads better.
    const int luma = (299 * c.red() + 587 * c.green() + 114 * c.blue()) / 1000;
    // The weights add up to 1000, so luma stays within 0 to 255. Pure red gives 76 and gets white,
    // pure green gives 149 and gets black.
    return luma >= 128 ? QColor(Qt::black) : QColor(Qt::white);
}

std::vector<size_t> StackingOrder(const RegionList& regions) {
    std::vector<size_t> order(regions.GetRegionCount());
    // Sorts indexes, so the list itself keeps its order. Z-indexes 2, -1, 0 count as 2, 0, 0 and
    // give the order 1, 2, 0.
    std::iota(order.begin(), order.end(), size_t{0});
    // Stable: of equal z-indexes the list order stays, so the later one ends up above.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return StackingZ(regions.At(a).zIndex) < StackingZ(regions.At(b).zIndex);
    });
    return order;
}

QRectF RegionRect(const CSmilRegion& r) {
    // Converted before anything is added, so left plus width cannot wrap at 32 bits.
    return QRectF(static_cast<qreal>(r.left), static_cast<qreal>(r.top),
                  static_cast<qreal>(r.width), static_cast<qreal>(r.height));
}

QString RegionLabelText(const CSmilRegion& r) {
    return FromBytes(MakeRegionLabel(r.name, r.fit));
}

QString ElidedLabel(const QString& label, qreal boxWidth, qreal labelPixelSize) {
    // One margin is kept on each side: at size 11 that is 3.3 pixels each, so a box 40 wide has
    // room for 33.4.
    const qreal room = boxWidth - 2 * kLabelMarginX * labelPixelSize;
    if (room <= 0 || label.isEmpty())
        return {};
    const QFontMetricsF fm(LabelFont(labelPixelSize));
    const QString elided = fm.elidedText(label, Qt::ElideRight, room);
    // The elided text is measured again because the ellipsis by itself can be wider than the room.
    if (elided.isEmpty() || fm.horizontalAdvance(elided) > room)
        return {};
    return elided;
}

void PaintRegionBox(QPainter& p, const CSmilRegion& r, const QString& label,
                    const RegionLook& look) {
    const bool filled = r.color != kNoColor;
    // Without a fill the ink has to contrast with the player's colour, which shows through the
    // box.
    const QColor under = filled ? ColorValueToQColor(r.color) : PlayerFillColor(look.behind);
    QColor ink = ContrastColor(under);

    // Everything is drawn in device pixels, so that lines and labels keep their size at
    // every zoom; the painter's transform only places and scales the rectangle.
    const QRectF device = SnappedToPixels(p.worldTransform().mapRect(RegionRect(r)));
    p.save();
    // The device rectangle is computed above with the transform still in place; from here on
    // coordinates are device pixels.
    p.resetTransform();
    if (filled)
        p.fillRect(device, under);
    if (device.width() >= 1 && device.height() >= 1) {
        // On a filled box the outline is partly transparent, so it tints the fill; on an unfilled
        // one it is the only mark and stays opaque.
        QPen pen(filled ? QColor(ink.red(), ink.green(), ink.blue(), 140) : ink);
        pen.setWidthF(look.lineWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        // Qt counts dash lengths in pen widths: at line width 2 the dashes are 8 pixels long and
        // the gaps 6.
        if (!filled)
            pen.setDashPattern({4, 3});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A stroke lies centred on its path, so the path moves in by half the width to keep the
        // whole line inside the box.
        const qreal half = look.lineWidth / 2;
        p.drawRect(device.adjusted(half, half, -half, -half));
    }

    const QString shown =
        look.labelFitted ? label : ElidedLabel(label, device.width(), look.labelPixelSize);
    if (!shown.isEmpty()) {
        const QFont font = LabelFont(look.labelPixelSize);
        // Intersecting keeps a clip the caller has set, so the label leaves neither the box nor
        // the picture.
        p.setClipRect(device, Qt::IntersectClip);
        p.setFont(font);
        p.setPen(ink);
        const QFontMetricsF fm(font);
        // The point given to drawText is the baseline, hence the ascent on top of the margin.
        p.drawText(QPointF(device.left() + kLabelMarginX * look.labelPixelSize,
                           device.top() + kLabelMarginY * look.labelPixelSize + fm.ascent()),
                   shown);
    }
    // Brings back the caller's transform, clip, pen and font.
    p.restore();
}

void PaintLayout(QPainter& p, const PlayerAttributes& player, const RegionList& regions, int scale,
                 bool plain) {
    // Plain int products, so the size times the scale must fit an int; RenderLayoutImage has this
    // checked before it calls.
    const int w = static_cast<int>(player.width) * scale;
    const int h = static_cast<int>(player.height) * scale;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect whole(0, 0, w, h);
    // Regions may reach beyond the player; what lies outside is cut off here.
    p.setClipRect(whole);
    p.fillRect(whole, PlayerFillColor(player.color));
    const std::vector<size_t> order = StackingOrder(regions);
    if (plain) {
        p.setRenderHint(QPainter::TextAntialiasing, false);
        // Whole pixels only: the part of each region inside the player, times the scale.
        auto span = [scale](uint32_t start, uint32_t extent, uint32_t limit) {
            // Clamped in 64 bits, so start plus extent cannot wrap. Start 300, extent 50 and limit
            // 320 at scale 2 give 600 to 640. A region wholly outside gives two equal ends and is
            // not drawn.
            const uint64_t a = std::min<uint64_t>(start, limit);
            const uint64_t b = std::min<uint64_t>(uint64_t{start} + extent, limit);
            return std::pair<int, int>(static_cast<int>(a) * scale, static_cast<int>(b) * scale);
        };
        for (size_t i : order) {
            const CSmilRegion& r = regions.At(i);
            if (r.color == kNoColor)
                continue;
            const auto [x0, x1] = span(r.left, r.width, player.width);
            const auto [y0, y1] = span(r.top, r.height, player.height);
            if (x1 > x0 && y1 > y0)
                p.fillRect(QRect(x0, y0, x1 - x0, y1 - y0), ColorValueToQColor(r.color));
        }
    } else {
        // The painter scales just the rectangles. Label size and line width are device pixels, so
        // they are multiplied by the scale separately below.
        p.scale(scale, scale);
        RegionLook look;
        look.behind = player.color;
        look.labelPixelSize = 11.0 * scale;
        look.lineWidth = scale;
        for (size_t i : order) {
            const CSmilRegion& r = regions.At(i);
            PaintRegionBox(p, r, RegionLabelText(r), look);
        }
    }
    p.restore();
}

QImage RenderLayoutImage(const PlayerAttributes& player, const RegionList& regions, int scale,
                         bool plain) {
    // Scale is tested first because a negative value would become a huge one in the cast.
    if (scale <= 0 || !LayoutPictureSizeError(player, static_cast<uint64_t>(scale)).empty())
        return {};
    // A new QImage holds undefined pixels; the background fill in PaintLayout gives each of them a
    // value.
    QImage image(static_cast<int>(player.width) * scale, static_cast<int>(player.height) * scale,
                 QImage::Format_RGB32);
    if (image.isNull())
        return {};
    QPainter p(&image);
    PaintLayout(p, player, regions, scale, plain);
    // Painting ends before the image is handed out, so no painter is still active on it.
    p.end();
    return image;
}

} // namespace kelvane
