#pragma once
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

#include "model/presentation_tree.h"

class QPagedPaintDevice;
class QPainter;

namespace kelvane {

class CKelvaneDoc;

// Prints the presentation as an indented outline, one line per node with its picture and
// label, page after page. The first page opens with the document title, the player size and
// colour, the regions and the base addresses. Pages carry their number at the foot.
class OutlinePrinter {
  public:
    using PictureSource = std::function<QPixmap(int kind)>;

    // pictures: the node picture of a kind (the view's node pictures).
    OutlinePrinter(const PresentationTree& tree, const CKelvaneDoc& doc, PictureSource pictures);

    // Lays the outline out on pages of `pageSize` device pixels at `dpi`; returns the page
    // count (at least 1).
    int Paginate(const QSizeF& pageSize, int dpi);
    int PageCount() const { return static_cast<int>(pages_.size()); }
    // Paints one page (0-based) of the last pagination.
    void PaintPage(QPainter& painter, int page) const;

    // Paginates for the device and paints every page onto it, calling newPage() between
    // pages. Returns the number of pages, 0 when the painter could not start.
    int Print(QPagedPaintDevice& device);

  private:
    struct Line {
        enum Kind { Title, Heading, Text, Node } kind;
        QString text;
        int depth = 0;
        int nodeKind = 0;
    };
    void BuildLines();
    double LineHeight(const Line& line) const;

    const PresentationTree& tree_;
    const CKelvaneDoc& doc_;
    PictureSource pictures_;
    std::vector<Line> lines_;
    std::vector<std::pair<size_t, size_t>> pages_; // [first, last) line of each page
    QSizeF pageSize_;
    int dpi_ = 96;
};

} // namespace kelvane
