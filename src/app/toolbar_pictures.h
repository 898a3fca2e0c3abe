#pragma once
#include <QIcon>
#include <QPixmap>

namespace kelvane {

// The toolbar's eleven pictures of 16 x 15 pixels, drawn at run time, by slot: 1 blank page,
// 2 open folder, 3 disk, 4 printer, 5 red cross, 6 scissors, 7 two pages, 8 clipboard,
// 9 computer, 10 globe, 11 question mark, 12 arrow turning back (undo), 13 arrow turning
// forward (redo). A slot outside 1..13 gives a transparent picture.
inline constexpr int kToolbarPictureWidth = 16;
inline constexpr int kToolbarPictureHeight = 15;
inline constexpr int kToolbarPictureCount = 13;

QPixmap ToolbarPicture(int slot);

// The program's logo (About box, window icon) at a square size.
QPixmap AppLogo(int size);
QIcon AppIcon();

} // namespace kelvane
