/*
 * Draws the toolbar pictures and the program logo with QPainter instead of loading image files. A
 * slot number selects one drawing function, which paints on a transparent pixmap through a painter
 * made for that call, so pens, hints and transforms never carry over to another picture. Within a
 * picture later shapes cover earlier ones, so the order of the calls matters. The logo is drawn on
 * a grid of its own and scaled, and the icon collects it at several sizes. QPixmap needs a
 * QGuiApplication, so these functions can run only once one exists.
 */
#include "app/toolbar_pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace kelvane {

namespace {

const QColor kOutline(0, 0, 0);
const QColor kPaper(255, 255, 255);
const QColor kShade(128, 128, 128);
const QColor kSilver(192, 192, 192);

// The edges are inclusive pixel positions: 3, 1, 12, 14 with fold 3 covers columns 3 to 12 and
// rows 1 to 14, the cut corner running from (9, 1) to (12, 4). A fold of 0 gives a plain
// rectangle.
void DrawPage(QPainter& p, int left, int top, int right, int bottom, int fold) {
    QPolygon page;
    page << QPoint(left, top) << QPoint(right - fold, top) << QPoint(right, top + fold)
         << QPoint(right, bottom) << QPoint(left, bottom);
    p.setPen(kOutline);
    p.setBrush(kPaper);
    p.drawPolygon(page);
    if (fold > 0) {
        p.drawLine(right - fold, top, right - fold, top + fold);
        p.drawLine(right - fold, top + fold, right, top + fold);
    }
}

// Draws on every second row with both ends included, so 6 to 11 gives rows 6, 8 and 10. The grey
// pen stays set afterwards; a caller that goes on drawing outlines must set its own again.
void DrawTextLines(QPainter& p, int left, int right, int top, int bottom) {
    p.setPen(kShade);
    for (int y = top; y <= bottom; y += 2)
        p.drawLine(left, y, right, y);
}

void BlankPage(QPainter& p) {
    DrawPage(p, 3, 1, 12, 14, 3);
}

void OpenFolder(QPainter& p) {
    // Back of the folder with its tab.
    QPolygon back;
    // The slanted edge from (12, 7) to (1, 13) does not show, because the front flap is painted
    // over it.
    back << QPoint(1, 3) << QPoint(5, 3) << QPoint(6, 4) << QPoint(12, 4) << QPoint(12, 7)
         << QPoint(1, 13);
    p.setPen(kOutline);
    p.setBrush(QColor(192, 160, 0));
    p.drawPolygon(back);
    // The open front flap.
    QPolygon front;
    front << QPoint(4, 7) << QPoint(15, 7) << QPoint(12, 13) << QPoint(1, 13);
    p.setBrush(QColor(255, 224, 96));
    p.drawPolygon(front);
    // A sheet peeking out.
    p.setPen(kOutline);
    p.drawLine(13, 1, 13, 5);
    p.drawLine(10, 2, 14, 2);
}

void Disk(QPainter& p) {
    p.setPen(kOutline);
    p.setBrush(QColor(32, 48, 128));
    QPolygon body;
    body << QPoint(1, 1) << QPoint(13, 1) << QPoint(14, 2) << QPoint(14, 13) << QPoint(1, 13);
    p.drawPolygon(body);
    // Shutter with its window.
    p.fillRect(QRect(4, 1, 7, 5), kSilver);
    // fillRect takes exact pixel sizes and ignores the pen; this repeats the body colour, so the
    // shutter seems to have a hole.
    p.fillRect(QRect(8, 2, 2, 3), QColor(32, 48, 128));
    // Label.
    p.fillRect(QRect(3, 8, 10, 5), kPaper);
    p.setPen(kShade);
    p.drawLine(4, 10, 11, 10);
}

void Printer(QPainter& p) {
    // Paper going in.
    p.setPen(kOutline);
    p.setBrush(kPaper);
    // With a one-pixel pen drawRect covers one pixel more than its width and height, here rows 1
    // to 6. The body starts on row 6 and so hides the lower edge of the sheet.
    p.drawRect(4, 1, 7, 5);
    // Body.
    p.setBrush(kSilver);
    p.drawRect(1, 6, 13, 5);
    p.setPen(kShade);
    p.drawLine(2, 10, 13, 10);
    p.fillRect(QRect(11, 7, 2, 1), QColor(0, 192, 0));
    // Paper coming out.
    p.setPen(kOutline);
    p.setBrush(kPaper);
    p.drawRect(3, 11, 9, 3);
}

void RedCross(QPainter& p) {
    // Slanted strokes need smoothing, which the painter has switched off by default for the
    // pixel-aligned pictures.
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(QColor(208, 0, 0), 3.0, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(QPointF(3.5, 2.5), QPointF(12.5, 11.5));
    p.drawLine(QPointF(12.5, 2.5), QPointF(3.5, 11.5));
}

void Scissors(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen blade(QColor(64, 64, 64), 1.5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(blade);
    // The blades mirror each other about x = 8 and cross there at about y = 6.3, above the two
    // rings.
    p.drawLine(QPointF(5.0, 1.0), QPointF(9.5, 9.0));
    p.drawLine(QPointF(11.0, 1.0), QPointF(6.5, 9.0));
    QPen ring(QColor(0, 0, 160), 1.5);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(4.5, 11.0), 2.5, 2.5);
    p.drawEllipse(QPointF(11.5, 11.0), 2.5, 2.5);
}

void TwoPages(QPainter& p) {
    DrawPage(p, 1, 1, 9, 10, 2);
    DrawTextLines(p, 3, 6, 4, 8);
    // Drawn second so that it overlaps the lower right part of the first page.
    DrawPage(p, 6, 4, 14, 14, 2);
    DrawTextLines(p, 8, 12, 8, 12);
}

void Clipboard(QPainter& p) {
    p.setPen(kOutline);
    p.setBrush(QColor(160, 104, 40));
    p.drawRect(2, 2, 11, 12);
    p.setBrush(kPaper);
    p.drawRect(4, 4, 7, 9);
    DrawTextLines(p, 5, 9, 6, 11);
    // The clip.
    p.setPen(kOutline);
    p.setBrush(kSilver);
    // Comes last, to lie over the top edges of both the board and the paper.
    p.drawRect(5, 0, 5, 3);
}

void Computer(QPainter& p) {
    p.setPen(kOutline);
    p.setBrush(kSilver);
    p.drawRect(2, 0, 11, 9);
    p.fillRect(QRect(4, 2, 8, 6), QColor(0, 128, 128));
    p.fillRect(QRect(6, 10, 4, 2), kShade);
    p.setBrush(kSilver);
    p.drawRect(1, 12, 13, 2);
    p.setPen(kShade);
    p.drawLine(3, 13, 12, 13);
}

void Globe(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF ball(1.0, 0.5, 14.0, 14.0);
    p.setPen(QPen(QColor(0, 0, 128), 1.0));
    p.setBrush(QColor(64, 128, 255));
    p.drawEllipse(ball);
    // Land.
    QPainterPath land;
    land.moveTo(4, 3);
    land.lineTo(8, 2.5);
    land.lineTo(7.5, 6);
    land.lineTo(5, 8);
    land.lineTo(3, 6);
    land.closeSubpath();
    // A second closed outline in the same path; the two pieces of land do not overlap, so one
    // drawPath fills both.
    land.moveTo(9, 8);
    land.lineTo(13, 7);
    land.lineTo(12.5, 11);
    land.lineTo(9.5, 12.5);
    land.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 160, 64));
    p.drawPath(land);
    // Meridian and equator.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(200, 230, 255), 0.8));
    // One narrow ellipse around the ball's centre line x = 8 gives the left and right meridian
    // together.
    p.drawEllipse(QRectF(5.0, 0.5, 6.0, 14.0));
    p.drawLine(QPointF(1.5, 7.5), QPointF(14.5, 7.5));
}

void QuestionMark(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath hook;
    hook.moveTo(4.5, 4.5);
    hook.cubicTo(4.5, 0.5, 11.5, 0.5, 11.5, 4.5);
    // The stroke ends at y = 10 and its round cap reaches 11.1; the dot below starts at 11.6,
    // which leaves a narrow gap.
    hook.cubicTo(11.5, 7.0, 8.0, 7.0, 8.0, 10.0);
    p.setPen(QPen(QColor(0, 0, 192), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 192));
    p.drawEllipse(QPointF(8.0, 13.0), 1.4, 1.4);
}

// A curved arrow: from the right it turns up and back to the left (undo), or mirrored
// (redo).
void TurningArrow(QPainter& p, bool forward) {
    p.setRenderHint(QPainter::Antialiasing, true);
    if (forward) {
        // Together the two calls map x to 16 - x, so the tail at 13 lands on 3. Scaling before
        // translating would move the arrow off the picture.
        p.translate(kToolbarPictureWidth, 0);
        p.scale(-1, 1);
    }
    QPainterPath arc;
    arc.moveTo(13.0, 12.5);
    arc.cubicTo(13.0, 5.0, 8.0, 4.0, 4.5, 6.5);
    p.setPen(QPen(QColor(0, 0, 160), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    QPolygonF head;
    // The triangle covers the end of the arc at (4.5, 6.5), so its round cap does not show.
    head << QPointF(1.5, 8.5) << QPointF(3.0, 3.0) << QPointF(7.5, 6.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 160));
    p.drawPolygon(head);
}

} // namespace

QPixmap ToolbarPicture(int slot) {
    QPixmap pixmap(kToolbarPictureWidth, kToolbarPictureHeight);
    // A new pixmap has undefined contents, so it must be cleared even for a slot that draws
    // nothing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    switch (slot) {
    case 1:
        BlankPage(p);
        break;
    case 2:
        OpenFolder(p);
        break;
    case 3:
        Disk(p);
        break;
    case 4:
        Printer(p);
        break;
    case 5:
        RedCross(p);
        break;
    case 6:
        Scissors(p);
        break;
    case 7:
        TwoPages(p);
        break;
    case 8:
        Clipboard(p);
        break;
    case 9:
        Computer(p);
        break;
    case 10:
        Globe(p);
        break;
    case 11:
        QuestionMark(p);
        break;
    case 12:
        TurningArrow(p, false);
        break;
    case 13:
        TurningArrow(p, true);
        break;
    default:
        break;
    }
    return pixmap;
}

QPixmap AppLogo(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The design is laid out on a 64-unit grid (the same as the installed icon).
    p.scale(size / 64.0, size / 64.0);
    // Gradient, pen widths and shapes are all in grid units and shrink together: at size 16 the
    // factor is 0.25 and a 3-unit line becomes 0.75 pixels wide.
    QLinearGradient bg(0, 0, 0, 64);
    bg.setColorAt(0, QColor(0x2b, 0x5f, 0xa8));
    bg.setColorAt(1, QColor(0x17, 0x3a, 0x6e));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    // Connectors of a small tree.
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The lines meet the boxes drawn below: the root is centred on x = 32 and ends at y = 22, the
    // lower boxes are centred on 17 and 47 and start at y = 40. Moving a box means moving its
    // line.
    p.drawLine(QPointF(32, 22), QPointF(32, 32));
    p.drawLine(QPointF(17, 32), QPointF(47, 32));
    p.drawLine(QPointF(17, 32), QPointF(17, 40));
    p.drawLine(QPointF(47, 32), QPointF(47, 40));
    // Nodes: the root, a container and a clip.
    p.setPen(QPen(QColor(0x10, 0x20, 0x40), 1.5));
    // The boxes follow the connectors so that they cover the round line ends.
    p.setBrush(QColor(0x60, 0xd0, 0x60));
    p.drawRoundedRect(QRectF(20, 9, 24, 13), 3, 3);
    p.setBrush(QColor(0xe0, 0x60, 0xe0));
    p.drawRoundedRect(QRectF(6, 40, 22, 13), 3, 3);
    p.setBrush(QColor(0xf0, 0xe0, 0x40));
    p.drawRoundedRect(QRectF(36, 40, 22, 13), 3, 3);
    // A play mark on the clip.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x10, 0x20, 0x40));
    QPolygonF play;
    play << QPointF(44, 43) << QPointF(51, 46.5) << QPointF(44, 50);
    p.drawPolygon(play);
    return pixmap;
}

QIcon AppIcon() {
    QIcon icon;
    // Each size is drawn anew rather than scaled from one bitmap, which keeps the edges sharp;
    // QIcon then picks the pixmap that suits the requested size.
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(AppLogo(size));
    return icon;
}

} // namespace kelvane
