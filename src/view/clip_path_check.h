#pragma once
#include <QString>
#include <string>

class QWidget;

namespace kelvane {

// A clip's label holds its region and its location separated by " - ", so a location that
// itself holds " - " would be read back as a region and a shorter location. Such a file is
// refused rather than stored.

// The refusal text naming the path.
QString ClipSeparatorRefusal(const QString& path);

// The refusal text for a path holding a control character, which the script cannot hold.
QString ClipControlCharacterRefusal(const QString& path);

// True when the location made from path (the local base removed from its front) can be
// stored in a clip label and written to a script. Otherwise tells the user why not, with an error
// box, and returns false.
bool AcceptClipPath(QWidget* parent, const QString& path, const std::string& localBase);

} // namespace kelvane
