#include "view/clip_path_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>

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

bool AcceptClipPath(QWidget* parent, const QString& path, const std::string& localBase) {
    const std::string location = StripLocalBase(path.toUtf8().toStdString(), localBase);
    if (location.find(kClipSeparator) == std::string::npos)
        return true;
    QMessageBox::critical(parent, QString::fromLatin1(kAppTitle), ClipSeparatorRefusal(path));
    return false;
}

} // namespace kelvane
