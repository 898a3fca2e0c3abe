/*
 * Runs the editor's file dialogs and carries their choices to and from the settings store. A
 * request passes through RunFileChooser to a FileChooser; the Qt implementation copies it into a
 * modal dialog and hands back the path and the filter. CRecentFolderFileDlg sits on top:
 * LoadRecentFolder fills its folder, filter index and name, DoModal turns them into a request and
 * updates them on success, and SaveRecentFolder writes them out. Callers therefore load before
 * DoModal and save only after it returned true.
 */
#include "view/file_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

#include "base/qstring_bytes.h"
#include "base/settings_store_iface.h"
#include "model/recent_folder.h"

namespace kelvane {

namespace {

constexpr const char* kSection = "Settings";
constexpr const char* kFallbackKey = "File";

// A save dialog that refuses a path whose folder does not exist, so that "the path must
// exist" holds for the folder while the file itself may be new.
class ChooserDialog : public QFileDialog {
  public:
    ChooserDialog(QWidget* parent, bool pathMustExist)
        : QFileDialog(parent), pathMustExist_(pathMustExist) {}

    void accept() override {
        if (pathMustExist_) {
            const QStringList files = selectedFiles();
            if (!files.isEmpty()) {
                const QFileInfo info(files.first());
                // A path that is itself a folder goes on to the base class; only a file path needs
                // its parent checked.
                if (!info.isDir() && !QFileInfo(info.absolutePath()).isDir()) {
                    QMessageBox::warning(this, windowTitle(),
                                         tr("The folder \"%1\" does not exist.")
                                             .arg(QDir::toNativeSeparators(info.absolutePath())));
                    // Returning without the base call keeps the dialog open, so the user can
                    // correct the path.
                    return;
                }
            }
        }
        QFileDialog::accept();
    }

  private:
    bool pathMustExist_;
};

} // namespace

QStringList ToQtNameFilters(const QString& filter) {
    // Matches only the last parenthesised group, so earlier parentheses in a description survive.
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // "SMIL File (*.smi)|*.smi||" splits into four parts: the first pair gives "SMIL File
    // (*.smi)", the second is empty and ends the loop. An empty filter splits into one part, so
    // the loop never runs and the list stays empty.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        const QString patterns = parts[i + 1];
        if (description.isEmpty() && patterns.isEmpty())
            break; // the closing "||"
        description.remove(trailingPatterns);
        QStringList list;
        for (const QString& p : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            list << p.trimmed();
        // Both values go into one arg call, so a "%2" inside a description is not taken for a
        // placeholder.
        out << QStringLiteral("%1 (%2)").arg(description, list.join(QLatin1Char(' ')));
    }
    return out;
}

void FileChooser::NoteChosenFile(const QString& path) {
    lastFolder_ = FromBytes(FolderOfPath(ToBytes(path)));
}

FileChooserResult RunFileChooser(FileChooser& chooser, QWidget* parent,
                                 const FileChooserRequest& request) {
    FileChooserResult result = chooser.Run(parent, request);
    // A cancelled run leaves the last folder as it was.
    if (result.accepted && !result.path.isEmpty())
        chooser.NoteChosenFile(result.path);
    return result;
}

FileChooserResult QtFileChooser::Run(QWidget* parent, const FileChooserRequest& request) {
    ChooserDialog dlg(parent, request.pathMustExist);
    // With Qt's own dialog, ChooserDialog::accept can refuse a path while the dialog is still
    // open.
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    dlg.setAcceptMode(request.saveStyle ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(request.saveStyle ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.title.isEmpty())
        dlg.setWindowTitle(request.title);
    const QStringList filters = ToQtNameFilters(request.filter);
    if (!filters.isEmpty())
        dlg.setNameFilters(filters);
    // A remembered index may not fit this filter list. Index 2 selects filters[1]; 0 or a value
    // past the end leaves the dialog's own selection.
    if (request.filterIndex >= 1 && request.filterIndex <= static_cast<uint32_t>(filters.size()))
        dlg.selectNameFilter(filters[static_cast<qsizetype>(request.filterIndex - 1)]);
    if (!request.defaultExtension.isEmpty())
        dlg.setDefaultSuffix(request.defaultExtension);
    if (!request.folder.isEmpty() && QFileInfo(request.folder).isDir())
        dlg.setDirectory(request.folder);
    if (!request.initialFileName.isEmpty())
        dlg.selectFile(request.initialFileName);

    FileChooserResult result;
    if (dlg.exec() != QDialog::Accepted)
        return result;
    const QStringList files = dlg.selectedFiles();
    if (files.isEmpty())
        return result;
    result.accepted = true;
    result.path = files.first();
    // Looked up by text, so of two identical filters the first is reported; 0 means no match.
    const qsizetype chosen = filters.indexOf(dlg.selectedNameFilter());
    result.filterIndex = chosen >= 0 ? static_cast<uint32_t>(chosen + 1) : 0;
    return result;
}

// The chooser and the store are held by reference and must outlive this object.
CRecentFolderFileDlg::CRecentFolderFileDlg(FileChooser& chooser, SettingsStore& store,
                                           bool saveStyle, const QString& defaultExtension,
                                           const QString& initialFileName, const QString& filter,
                                           QWidget* parent)
    : chooser_(chooser), store_(store), parent_(parent), saveStyle_(saveStyle),
      defaultExtension_(defaultExtension), initialFileName_(initialFileName), filter_(filter) {}

void CRecentFolderFileDlg::LoadRecentFolder(const std::string& key) {
    const RecentFolderValue v = ParseRecentFolder(store_.GetProfileString(kSection, key, {}));
    filterIndex_ = v.filterIndex;
    folder_ = FromBytes(v.folder);
    rememberedName_ = FromBytes(store_.GetProfileString(kSection, key + "Ref", {}));
}

bool CRecentFolderFileDlg::DoModal() {
    FileChooserRequest request;
    request.title = title_;
    request.saveStyle = saveStyle_;
    request.defaultExtension = defaultExtension_;
    request.filter = filter_;
    request.pathMustExist = true;
    // The remembering chooser picks media and scripts: an existing one is chosen without a
    // question.
    request.confirmOverwrite = false;

    // No folder remembered for this purpose: start from the one chosen last for any purpose.
    if (folder_.isEmpty()) {
        // This replaces the filter index and the remembered name as well as the folder.
        LoadRecentFolder(kFallbackKey);
        fallbackInUse_ = true;
    }
    request.filterIndex = filterIndex_;
    request.folder = folder_;
    // A name given by the caller wins over the remembered one.
    if (initialFileName_.isEmpty() && !rememberedName_.isEmpty())
        initialFileName_ = FromBytes(OfferedFileName(ToBytes(rememberedName_)));
    request.initialFileName = initialFileName_;

    const FileChooserResult result = RunFileChooser(chooser_, parent_, request);
    if (!result.accepted)
        return false;
    if (validator_ && !validator_(result.path))
        return false;

    // These members change only after acceptance and validation, and must be set before
    // SaveRecentFolder, which reads them.
    path_ = result.path;
    folder_ = FromBytes(FolderOfPath(ToBytes(path_)));
    filterIndex_ = result.filterIndex;
    if (fallbackInUse_)
        SaveRecentFolder(kFallbackKey);
    return true;
}

// Writes the two entries LoadRecentFolder reads: for "SaveSMI", folder and filter go under
// "SaveSMI" and the file name under "SaveSMIRef".
void CRecentFolderFileDlg::SaveRecentFolder(const std::string& key) {
    store_.WriteProfileString(kSection, key, FormatRecentFolder(filterIndex_, ToBytes(folder_)));
    store_.WriteProfileString(kSection, key + "Ref", FileNameOfPath(ToBytes(path_)));
}

QString CRecentFolderFileDlg::GetFileName() const {
    return FromBytes(FileNameOfPath(ToBytes(path_)));
}

} // namespace kelvane
