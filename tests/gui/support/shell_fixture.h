#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "app/main_frame.h"
#include "model/presentation_tree.h"
#include "support/fake_file_chooser.h"
#include "support/temp_settings.h"

namespace kelvane::test {

// Writes a saved presentation whose Body holds a Sequence with one image clip, through a
// window of its own.
void WriteDocument(const QString& path, const QString& clip = QStringLiteral("pic.gif"));

// A tree in pre-order, one "depth:kind:label:data" entry per node.
QStringList DumpTree(const PresentationTree& tree);

// A main window over a temporary settings store and a scripted file chooser, with a
// temporary folder for documents.
class ShellFixture {
  public:
    ShellFixture();
    ~ShellFixture();

    CMainFrame& Frame() { return *frame_; }
    FakeFileChooser& Chooser() { return *chooser_; }
    TempSettings& Settings() { return settings_; }
    QString Path(const QString& name) const { return dir_.filePath(name); }

    // Starts a new presentation the way start-up does and cancels the player dialog that
    // opens half a second later.
    void StartNew();
    // Closes the window (answering nothing) and opens a fresh one over the same settings.
    void Reopen();
    // Saves the current presentation under path through the document, outside any dialog.
    bool SaveTo(const QString& path);

    // The tree in pre-order, one "depth:kind:label:data" entry per node.
    QStringList TreeDump();
    // Appends a Sequence holding one image clip to the Body and marks the document modified.
    void AddContent(const QString& clipLabel = QStringLiteral("pic.gif"));

  private:
    void Create();

    TempSettings settings_;
    QTemporaryDir dir_;
    FakeFileChooser* chooser_ = nullptr;
    std::unique_ptr<CMainFrame> frame_;
};

} // namespace kelvane::test
