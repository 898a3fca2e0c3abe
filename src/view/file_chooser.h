#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace kelvane {

class SettingsStore;

// What a caller asks of a file chooser. The filter is in the "Description|patterns||" form
// the media table uses; the chooser turns it into Qt name filters.
struct FileChooserRequest {
    QString title;            // empty: the platform's default title
    QString defaultExtension; // without the dot, added to a name typed without one
    QString initialFileName;
    QString filter;
    uint32_t filterIndex = 0; // 1-based; 0 lets the chooser pick
    QString folder;           // initial folder; empty lets the chooser pick
    bool saveStyle = true;
    bool pathMustExist = true; // the chosen folder must exist; the file need not
    // A save-style chooser asks before an existing file is chosen. The media pickers and the
    // script chooser, whose files are meant to be replaced, turn the question off.
    bool confirmOverwrite = true;
};

struct FileChooserResult {
    bool accepted = false;
    QString path;             // full path of the chosen file
    uint32_t filterIndex = 0; // the filter the user ended with, 1-based
};

// The layer every file chooser of the editor goes through, so that tests can answer it.
class FileChooser {
  public:
    virtual ~FileChooser() = default;
    virtual FileChooserResult Run(QWidget* parent, const FileChooserRequest& request) = 0;

    // The folder of the file chosen last through this chooser (see RunFileChooser); empty
    // before the first choice. Files the editor writes without asking where (the remote
    // metafile) go there, as the platform's own choosers would leave them.
    QString LastFolder() const { return lastFolder_; }
    void NoteChosenFile(const QString& path);

  private:
    QString lastFolder_;
};

// Runs the chooser and notes the folder of an accepted choice. Every chooser of the editor
// goes through here.
FileChooserResult RunFileChooser(FileChooser& chooser, QWidget* parent,
                                 const FileChooserRequest& request);

// The "Description|patterns||" filter form as Qt name filters: "Description (*.a *.b)", one
// per pair. A description that already ends in a parenthesised pattern list has it replaced
// by the pair's patterns, so the patterns are shown once.
QStringList ToQtNameFilters(const QString& filter);

// The real one, over QFileDialog.
class QtFileChooser : public FileChooser {
  public:
    FileChooserResult Run(QWidget* parent, const FileChooserRequest& request) override;
};

// The chooser that remembers, per purpose (settings key), the folder, the filter and the name
// last chosen. Calling order: construct, SetTitle, LoadRecentFolder(key), DoModal, and after
// OK SaveRecentFolder(key) and GetPathName().
class CRecentFolderFileDlg {
  public:
    CRecentFolderFileDlg(FileChooser& chooser, SettingsStore& store, bool saveStyle,
                         const QString& defaultExtension, const QString& initialFileName,
                         const QString& filter, QWidget* parent = nullptr);

    void SetTitle(const QString& title) { title_ = title; }
    // Checked once the user has chosen a path, before anything is remembered: when it returns
    // false the run ends as if cancelled (the validator tells the user why).
    void SetPathValidator(std::function<bool(const QString& path)> validator) {
        validator_ = std::move(validator);
    }
    void LoadRecentFolder(const std::string& key);
    // Returns true on OK.
    bool DoModal();
    void SaveRecentFolder(const std::string& key);

    QString GetPathName() const { return path_; }
    QString GetFileName() const; // name and extension, without folder

    // Exposed for tests.
    uint32_t FilterIndex() const { return filterIndex_; }
    QString Folder() const { return folder_; }
    QString RememberedFileName() const { return rememberedName_; }
    bool FallbackInUse() const { return fallbackInUse_; }

  private:
    FileChooser& chooser_;
    SettingsStore& store_;
    QWidget* parent_;
    bool saveStyle_;
    QString defaultExtension_;
    QString initialFileName_;
    QString filter_;
    QString title_;
    QString folder_;
    QString rememberedName_;
    uint32_t filterIndex_ = 0;
    bool fallbackInUse_ = false;
    QString path_;
    std::function<bool(const QString&)> validator_;
};

} // namespace kelvane
