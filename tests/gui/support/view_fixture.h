#pragma once
#include <memory>

#include "app/command_controller.h"
#include "edit/document_editor.h"
#include "model/document.h"
#include "support/fake_file_chooser.h"
#include "support/temp_settings.h"
#include "view/kelvane_view.h"

namespace kelvane::test {

// A document with its editor, the tree view over it and the command controller, as the main
// window holds them, over a temporary settings store and a scripted file chooser. The view
// is shown (500 x 700) and holds a new, empty tree until a test loads one. The members go in
// the reverse order: the controller and the view before the editor and the document.
struct ViewFixture {
    ViewFixture();

    TempSettings settings;
    CKelvaneDoc doc;
    DocumentEditor editor{doc};
    FakeFileChooser chooser;
    std::unique_ptr<CKelvaneView> view;
    std::unique_ptr<CommandController> commands;
};

// Script
//   Header: Root Layout, "main : fill"
//   Body
//     Sequence: RealText "main - a.rt", Anchor (Image "main - b.gif", 10 s)
//     RealMedia "v.rm"
void BuildSample(PresentationTree& t);

} // namespace kelvane::test
