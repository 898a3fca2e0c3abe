/*
 * Puts a tree view, its editor and a command controller together for tests, and builds a small
 * sample tree with a region, nested containers and clips.
 */
#include "support/view_fixture.h"

#include "model/tree_ops.h"

namespace kelvane::test {

ViewFixture::ViewFixture() {
    // The view has to exist first, since the controller is given a reference to it.
    view = std::make_unique<CKelvaneView>(editor, settings.Store(), chooser);
    commands = std::make_unique<CommandController>(editor, *view, settings.Store());
    view->resize(500, 700);
    view->show();
    view->activateWindow();
}

void BuildSample(PresentationTree& t) {
    // Creates the fixed nodes that GetHeaderNode and GetBodyNode look up below.
    BuildInitialTree(t);
    t.AppendChild(GetHeaderNode(t), {NodeKind::Region, 0, "main : fill"});
    const NodeId body = GetBodyNode(t);
    const NodeId seq = t.AppendChild(body, {NodeKind::Sequence, 0, "Sequence"});
    t.AppendChild(seq, {NodeKind::RealText, 0, "main - a.rt"});
    const NodeId anchor = t.AppendChild(seq, {NodeKind::Anchor, 0, "Anchor"});
    t.AppendChild(anchor, {NodeKind::Image, 10000, "main - b.gif"});
    t.AppendChild(body, {NodeKind::RealMedia, 0, "v.rm"});
}

} // namespace kelvane::test
