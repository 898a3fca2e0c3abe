#pragma once
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "model/layout_geometry.h"
#include "model/region.h"

class QPainter;

namespace kelvane {

// How the layout is drawn: the player window and its regions, in player pixels. Needs only
// QtGui, so that the command-line tool renders the same pictures as the editor's canvas
// without the widgets.

// The colour a colour value paints: its low 24 bits, red in the lowest byte.
QColor ColorValueToQColor(ColorValue c);
// The player window's fill: its colour, or black for a player without one (the script
// writes it so).
QColor PlayerFillColor(ColorValue c);
// Black or white, whichever reads better on c.
QColor ContrastColor(const QColor& c);

// The rectangle with its edges on whole device pixels: boxes meet without seams and are
// filled by the quick path for whole-pixel rectangles.
QRectF SnappedToPixels(const QRectF& r);

// The z-index a region stacks by: its own, or 0 when it has none (-1).
inline int32_t StackingZ(int32_t zIndex) {
    return zIndex < 0 ? 0 : zIndex;
}
// The regions' indexes from the bottom of the stack to the top: a higher z-index lies above
// a lower one; of equal z-indexes the later region in the list lies above.
std::vector<size_t> StackingOrder(const RegionList& regions);

// The region's rectangle in player pixels (exact for every 32-bit value).
QRectF RegionRect(const CSmilRegion& r);
// The text a region is labelled with: its name, and " : " and its fit when it has one.
QString RegionLabelText(const CSmilRegion& r);

// The looks of one region box.
struct RegionLook {
    // What lies under a region without colour (the player's colour value), so that its
    // dashed outline and label read on it.
    ColorValue behind = kNoColor;
    // The label's font size and the outline's width, in device pixels.
    qreal labelPixelSize = 11;
    qreal lineWidth = 1;
    // The label given is already fitted to the box (ElidedLabel), so it is drawn as it is.
    bool labelFitted = false;
};

// Draws a region into the painter's current coordinates (player pixels): filled with its
// colour, or for a region without colour not filled and outlined with a dashed line; the
// label in its top-left corner, elided when it does not fit. The label is drawn in device
// pixels, so that it keeps its size at every zoom. `label` is the text to show (normally
// RegionLabelText).
void PaintRegionBox(QPainter& p, const CSmilRegion& r, const QString& label,
                    const RegionLook& look);

// The label as it fits into a box of the given device width: elided at the right; empty when
// not even the ellipsis fits.
QString ElidedLabel(const QString& label, qreal boxWidth, qreal labelPixelSize);

// Paints the whole layout at scale into the painter, whose device is at least the player's
// size times scale: the player colour over the whole picture, then every region in stacking
// order. plain draws only the fills, at full opacity, without outline, label or
// antialiasing, so that every pixel inside a region's visible part has exactly its colour.
void PaintLayout(QPainter& p, const PlayerAttributes& player, const RegionList& regions, int scale,
                 bool plain);

// The layout as an image of the player's size times scale. A null image when the size is
// refused (LayoutPictureSizeError, model/layout_geometry.h) or the memory for it could not be had.
QImage RenderLayoutImage(const PlayerAttributes& player, const RegionList& regions, int scale,
                         bool plain);

} // namespace kelvane
