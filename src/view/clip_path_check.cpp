/*
 * Decides whether a chosen file can become a clip, and tells the user when it cannot.
 * AcceptClipPath tests the location left once the local base is removed, while the refusal texts
 * name the full path with the platform's own separators.
 */
#include "view/clip_path_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>

#include <algorithm>

#include "base/utf8.h"
#include "model/document.h"
#include "model/labels.h"

namespace kelvane {

QString ClipSeparatorRefusal(const QString& path) {
    return QCoreApplication::translate(
               "CKelvaneView",
               "The file name \"%1\" contains \" - \", which Kelvane uses to separate a clip's "
               "region from its location. Please rename the file or choose another.")
        .arg(QDir::toNativeSeparators(path));
}

QString ClipControlCharacterRefusal(const QString& path) {
    return QCoreApplication::translate(
               "CKelvaneView",
               "The file name \"%1\" contains a control character, which a SMIL script cannot "
               "hold. Please rename the file or choose another.")
        .arg(QDir::toNativeSeparators(path));
}

bool AcceptClipPath(QWidget* parent, const QString& path, const std::string& localBase) {
    const std::string location = StripLocalBase(path.toUtf8().toStdString(), localBase);
    QString refusal;
    // Only the stored part counts: a folder called "a - b" inside the removed base does no harm,
    // but the same folder after it is refused. The separator is tested first, so a location with
    // both faults gets that message.
    if (location.find(kClipSeparator) != std::string::npos)
        refusal = ClipSeparatorRefusal(path);
    else if (std::any_of(location.begin(), location.end(),
                         [](char c) { return IsForbiddenControl(static_cast<unsigned char>(c)); }))
        refusal = ClipControlCharacterRefusal(path);
    if (refusal.isEmpty())
        return true;
    QMessageBox::critical(parent, QString::fromLatin1(kAppTitle), refusal);
    return false;
}

} // namespace kelvane
