/*
 * Drives a main window for GUI tests: builds it over an INI file and a fake file chooser, starts a
 * presentation, adds a clip, saves, and turns the tree into strings a test can compare. The
 * constructor and Reopen both go through Create, so a reopened window reads the settings the last
 * one wrote. AddContent hangs its nodes under the Body, so StartNew comes before it, as in
 * WriteDocument.
 */
#include "support/shell_fixture.h"

#include <QTest>

#include "model/tree_ops.h"
#include "support/modal.h"
#include "view/kelvane_view.h"

namespace kelvane::test {

ShellFixture::ShellFixture() {
    Create();
}

ShellFixture::~ShellFixture() = default;

void ShellFixture::Create() {
    auto chooser = std::make_unique<FakeFileChooser>();
    // Taken before the move, because the frame owns the chooser afterwards. Each Create replaces
    // the pointer, so a reference from Chooser() must not be kept across Reopen.
    chooser_ = chooser.get();
    frame_ = std::make_unique<CMainFrame>(std::make_unique<QtSettingsStore>(settings_.IniPath()),
                                          std::move(chooser));
}

void ShellFixture::StartNew() {
    // Scheduled before the modal can open: once it runs its own event loop, nothing below would be
    // reached to close it.
    auto answer = AnswerNextModal([](QWidget* m) { m->close(); });
    frame_->ProcessCommandLine(QString());
    frame_->show();
    QVERIFY(WaitAnswered(answer));
}

void ShellFixture::Reopen() {
    frame_->close();
    // Without this reset the assignment in Create would build the new window while the old one
    // still existed.
    frame_.reset();
    Create();
}

bool ShellFixture::SaveTo(const QString& path) {
    return frame_->DoSave(path);
}

QStringList ShellFixture::TreeDump() {
    return DumpTree(frame_->View().Tree());
}

QStringList DumpTree(const PresentationTree& tree) {
    QStringList out;
    // An empty tree gives an empty list and its root is never visited.
    if (tree.Empty())
        return out;
    tree.ForEachInSubtree(tree.Root(), [&](NodeId id, uint32_t depth) {
        out << QStringLiteral("%1:%2:%3:%4")
                   .arg(depth)
                   .arg(static_cast<int>(tree.Kind(id)))
                   .arg(QString::fromUtf8(tree.Label(id)))
                   .arg(tree.Data(id));
    });
    return out;
}

void ShellFixture::AddContent(const QString& clipLabel) {
    PresentationTree& tree = frame_->View().Tree();
    const NodeId seq = tree.AppendChild(GetBodyNode(tree), {NodeKind::Sequence, 0, "Sequence"});
    tree.AppendChild(seq, {NodeKind::Image, 5000, clipLabel.toUtf8().toStdString()});
    // The nodes go straight into the tree, not through an undo step, so flag and title are set by
    // hand.
    frame_->Document().SetModifiedFlag(true);
    frame_->UpdateTitle();
}

} // namespace kelvane::test

namespace kelvane::test {

void WriteDocument(const QString& path, const QString& clip) {
    ShellFixture maker;
    maker.StartNew();
    maker.AddContent(clip);
    QVERIFY(maker.SaveTo(path));
}

} // namespace kelvane::test
