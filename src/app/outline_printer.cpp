/*
 * Prints a document as an outline: title, player settings, regions, base addresses, then the
 * presentation tree as indented rows with pictures. The content is first flattened into a list of
 * typed lines, which is cut into pages by summed line heights, and each page is then painted from
 * its range of lines. Print runs the whole sequence; a caller that paints pages itself has to call
 * Paginate first, because PaintPage reads the page size, resolution, lines and page ranges stored
 * there.
 */
#include "app/outline_printer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>

#include "base/qstring_bytes.h"
#include "model/document.h"
#include "model/region.h"

namespace kelvane {

namespace {

// Sizes in points (1/72 inch); the painter turns them into device pixels.
constexpr double kTitlePt = 14.0;
constexpr double kHeadingPt = 11.0;
constexpr double kTextPt = 9.5;
constexpr double kFooterPt = 8.0;
constexpr double kIndentPt = 16.0;       // per level of the outline
constexpr double kPictureWidthPt = 21.0; // a node picture of 28 x 16 pixels at 96 dpi
constexpr double kPictureHeightPt = 12.0;
constexpr double kGapPt = 4.0;
// Deep trees stop moving right once the indent reaches this share of the page width; their
// lines then name their level.
constexpr double kMaxIndentShare = 0.5;

QString ColorText(ColorValue c) {
    return c == kNoColor ? QStringLiteral("none") : FromBytes(FormatColor(c));
}

// The style hint lets Qt fall back to another sans serif face when the named family is not
// installed. PaintPage overrides the point size with a pixel size.
QFont FontOf(double pt, bool bold) {
    QFont f(QStringLiteral("Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(pt);
    f.setBold(bold);
    return f;
}

} // namespace

OutlinePrinter::OutlinePrinter(const PresentationTree& tree, const CKelvaneDoc& doc,
                               PictureSource pictures)
    : tree_(tree), doc_(doc), pictures_(std::move(pictures)) {}

// Clears first, so paginating again does not append a second copy. The title has to stay the first
// line, since the page footer takes its text from there.
void OutlinePrinter::BuildLines() {
    lines_.clear();
    QString title = FromBytes(doc_.GetTitle());
    if (title.isEmpty())
        title = QStringLiteral("Untitled");
    lines_.push_back({Line::Title, title, 0, 0});

    const PlayerAttributes& player = doc_.Player();
    lines_.push_back({Line::Heading, QStringLiteral("Player"), 0, 0});
    lines_.push_back({Line::Text,
                      QStringLiteral("Width %1, height %2, colour %3")
                          .arg(player.width)
                          .arg(player.height)
                          .arg(ColorText(player.color)),
                      0, 0});

    lines_.push_back({Line::Heading, QStringLiteral("Regions"), 0, 0});
    const RegionList& regions = doc_.Regions();
    if (regions.GetRegionCount() == 0)
        lines_.push_back({Line::Text, QStringLiteral("none"), 0, 0});
    for (size_t i = 0; i < regions.GetRegionCount(); ++i) {
        const CSmilRegion& r = regions.At(i);
        QString text = QStringLiteral("%1: left %2, top %3, width %4, height %5, fit %6, colour %7")
                           .arg(FromBytes(r.name))
                           .arg(r.left)
                           .arg(r.top)
                           .arg(r.width)
                           .arg(r.height)
                           .arg(r.fit.empty() ? QStringLiteral("hidden") : FromBytes(r.fit))
                           .arg(ColorText(r.color));
        // A negative z-index is left out of the text, while 0 is printed.
        if (r.zIndex >= 0)
            text += QStringLiteral(", z-index %1").arg(r.zIndex);
        lines_.push_back({Line::Text, text, 0, 0});
    }

    lines_.push_back({Line::Heading, QStringLiteral("Base addresses"), 0, 0});
    auto orNone = [](const std::string& s) {
        return s.empty() ? QStringLiteral("none") : FromBytes(s);
    };
    lines_.push_back({Line::Text, QStringLiteral("Local: ") + orNone(doc_.LocalBase()), 0, 0});
    lines_.push_back({Line::Text, QStringLiteral("Remote: ") + orNone(doc_.RemoteBase()), 0, 0});

    lines_.push_back({Line::Heading, QStringLiteral("Presentation"), 0, 0});
    // With an empty tree the "Presentation" heading is the last line of the list, with nothing
    // after it.
    if (tree_.Empty())
        return;
    // The label is stored as text and the kind as a plain number for the picture lookup, so later
    // tree edits show up in print after the next Paginate.
    tree_.ForEachInSubtree(tree_.Root(), [this](NodeId id, uint32_t depth) {
        lines_.push_back({Line::Node, FromBytes(tree_.Label(id)), static_cast<int>(depth),
                          static_cast<int>(tree_.Kind(id))});
    });
}

// Paginate and PaintPage both measure with this method, so the rows painted on a page fill exactly
// the height that was counted for them.
double OutlinePrinter::LineHeight(const Line& line) const {
    const double px = dpi_ / 72.0;
    switch (line.kind) {
    case Line::Title:
        return kTitlePt * 2.0 * px;
    case Line::Heading:
        return (kHeadingPt * 1.9) * px;
    case Line::Text:
        return (kTextPt * 1.45) * px;
    case Line::Node:
        // The row must hold the picture plus 3 points of air: 15 points, against 13.775 for the
        // text alone.
        return std::max(kPictureHeightPt + 3.0, kTextPt * 1.45) * px;
    }
    return kTextPt * px;
}

int OutlinePrinter::Paginate(const QSizeF& pageSize, int dpi) {
    pageSize_ = pageSize;
    // Must be set before any line is measured, because LineHeight scales by it. A resolution of
    // zero or less becomes 96.
    dpi_ = dpi > 0 ? dpi : 96;
    BuildLines();
    pages_.clear();
    const double px = dpi_ / 72.0;
    // Keeps 20 points free for the footer, so a page 792 points high has 772 for lines. The lower
    // bound of 28.5 points keeps the usable height positive on a very short page.
    const double usable = std::max(pageSize_.height() - kFooterPt * 2.5 * px, kTextPt * 3 * px);
    size_t first = 0;
    double y = 0;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const double h = LineHeight(lines_[i]);
        // A heading is not left alone at the foot of a page.
        const bool heading = lines_[i].kind == Line::Heading && i + 1 < lines_.size();
        // A heading asks for room for the next line too: 20.9 + 13.775 points before a text line.
        // Only its own height is added to y below, as the next line is counted in its own turn.
        const double need = heading ? h + LineHeight(lines_[i + 1]) : h;
        // The test i > first gives each page at least one line. Without it, a heading and its
        // follower needing more than the usable height would produce an empty page range.
        if (y + need > usable && i > first) {
            pages_.emplace_back(first, i);
            first = i;
            y = 0;
        }
        y += h;
    }
    // Closes the last page. The title line is always present, so this range is never empty.
    pages_.emplace_back(first, lines_.size());
    return PageCount();
}

void OutlinePrinter::PaintPage(QPainter& painter, int page) const {
    // A page number out of range paints nothing, which also protects the page lookup below.
    if (page < 0 || page >= PageCount())
        return;
    const double px = dpi_ / 72.0;
    const double width = pageSize_.width();
    // Fonts are sized for the device's own resolution, which the painter knows; a point
    // size on an image uses the image's resolution, so the fonts go by pixel size instead.
    auto font = [&](double pt, bool bold) {
        QFont f = FontOf(pt, bold);
        // Pixel size replaces the point size: 9.5 points at 600 dpi gives 79 pixels. The minimum
        // of 1 is there because Qt does not accept a pixel size of zero.
        f.setPixelSize(std::max(1, qRound(pt * px)));
        return f;
    };
    const QFont titleFont = font(kTitlePt, true);
    const QFont headingFont = font(kHeadingPt, true);
    const QFont textFont = font(kTextPt, false);
    const QFont footerFont = font(kFooterPt, false);
    const double indent = kIndentPt * px;
    const double maxIndent = width * kMaxIndentShare;
    const QSizeF picture(kPictureWidthPt * px, kPictureHeightPt * px);

    // Paired with the restore at the end, so the caller's painter gets back its own pen and font.
    painter.save();
    painter.setPen(Qt::black);
    double y = 0;
    // The range is half-open: last is the first line of the following page.
    const auto [first, last] = pages_[size_t(page)];
    for (size_t i = first; i < last; ++i) {
        const Line& line = lines_[i];
        const double h = LineHeight(line);
        const QRectF row(0, y, width, h);
        switch (line.kind) {
        case Line::Title:
            painter.setFont(titleFont);
            painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(titleFont).elidedText(line.text, Qt::ElideRight, width));
            // The rule sits one point above the bottom of the title row.
            painter.drawLine(QPointF(0, y + h - px), QPointF(width, y + h - px));
            break;
        case Line::Heading:
            painter.setFont(headingFont);
            // Dropping the top by 30% of the row centres the text in the lower part, leaving space
            // between the heading and the section before it.
            painter.drawText(row.adjusted(0, h * 0.3, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             line.text);
            break;
        case Line::Text: {
            painter.setFont(textFont);
            const QRectF r = row.adjusted(indent, 0, 0, 0);
            painter.drawText(
                r, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(textFont).elidedText(line.text, Qt::ElideRight, r.width()));
            break;
        }
        case Line::Node: {
            double x = line.depth * indent;
            QString text = line.text;
            // On a page 600 points wide the cap is 300: depth 18 indents by 288, while depth 19
            // would need 304, so it stays at 300 and its text starts with "[19]".
            if (x > maxIndent) {
                x = maxIndent;
                text = QStringLiteral("[%1] ").arg(line.depth) + text;
            }
            // Centres the picture in the row; at 96 dpi the row is 20 pixels high and the picture
            // 16, leaving 2 above and below.
            const QRectF pic(x, y + (h - picture.height()) / 2, picture.width(), picture.height());
            if (pictures_) {
                const QPixmap pm = pictures_(line.nodeKind);
                // A kind without a picture keeps its empty space, because the text starts from the
                // picture's rectangle either way and so stays aligned.
                if (!pm.isNull())
                    painter.drawPixmap(pic, pm, QRectF(pm.rect()));
            }
            painter.setFont(textFont);
            const QRectF r(pic.right() + kGapPt * px, y, width - pic.right() - kGapPt * px, h);
            painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(textFont).elidedText(text, Qt::ElideRight, r.width()));
            break;
        }
        }
        y += h;
    }
    // Foot: the document and the page number.
    painter.setFont(footerFont);
    // The strip is 16 points high, less than the 20 that Paginate normally reserves, which leaves
    // a 4 point gap under the last line.
    const double footH = kFooterPt * 2.0 * px;
    const QRectF foot(0, pageSize_.height() - footH, width, footH);
    painter.drawText(foot, Qt::AlignRight | Qt::AlignBottom,
                     QStringLiteral("Page %1 of %2").arg(page + 1).arg(PageCount()));
    // The title is cut to the left two thirds of the width so that it does not run into the page
    // number on the right.
    painter.drawText(
        foot.adjusted(0, 0, -width / 3, 0), Qt::AlignLeft | Qt::AlignBottom,
        QFontMetricsF(footerFont).elidedText(lines_.front().text, Qt::ElideRight, width * 2 / 3));
    painter.restore();
}

// Returns the number of pages printed, or 0 when painting cannot start or a new page fails; pages
// painted before such a failure may already have reached the device.
int OutlinePrinter::Print(QPagedPaintDevice& device) {
    const int dpi = device.logicalDpiY();
    Paginate(QSizeF(device.width(), device.height()), dpi);
    QPainter painter;
    if (!painter.begin(&device))
        return 0;
    for (int page = 0; page < PageCount(); ++page) {
        // The device already has its first page open once painting begins, so a new one is
        // requested only from the second page on.
        if (page > 0 && !device.newPage()) {
            painter.end();
            return 0;
        }
        PaintPage(painter, page);
    }
    painter.end();
    return PageCount();
}

} // namespace kelvane
