#pragma once
#include <QIcon>
#include <QPixmap>

namespace kelvane {

// The sixteen node pictures, one per node kind, drawn at run time: each a coloured box of
// 28 x 16 pixels with a short caption (smil, head, body, root, reg, seq, par, area, a, rt,
// rp, rm, ra, swa, img, txt). Structure kinds are green, layout kinds cyan, containers
// magenta and media kinds yellow. The pictures are drawn once and shared.
class NodePictures {
  public:
    static constexpr int kPictureWidth = 28;
    static constexpr int kPictureHeight = 16;
    static constexpr int kPictureCount = 16;

    // The whole strip, 448 x 16, the pictures in kind order.
    static QPixmap Strip();
    // The picture of one kind; a kind outside 0..15 (a node from a foreign file) gets a grey
    // box captioned "?".
    static QPixmap Picture(int kind);
    // The same picture as an icon that looks alike selected and unselected.
    static QIcon Icon(int kind);
    // The caption drawn on a kind's picture ("smil" ... "txt"; "?" outside 0..15).
    static const char* Caption(int kind);
};

} // namespace kelvane
