// Writes a generated presentation of N nodes as a document file, for timing the command-line
// tool or the editor by hand: make_presentation N OUT.sms
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/document.h"
#include "model/tree_archive.h"
#include "presentation_generator.h"

// Fills a fresh document through its own tree, saves it to the given path and prints the shape
// that the generator counted from the finished tree. Bad arguments end with status 2 before
// anything is built, a failed save with status 1.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s NODES OUT.sms\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const unsigned long long nodes = std::strtoull(argv[1], &end, 10);
    // Trailing characters are refused because end stops at them, as in "100x". An empty argument
    // parses as 0 and falls to the minimum, below which GeneratePresentation would throw.
    if (!end || *end != '\0' || nodes < 16) {
        std::fprintf(stderr, "%s: NODES must be a number of at least 16\n", argv[0]);
        return 2;
    }
    kelvane::CKelvaneDoc doc;
    kelvane::PresentationTree& tree = doc.Tree();
    const kelvane::bench::PresentationShape shape =
        kelvane::bench::GeneratePresentation(doc, tree, static_cast<size_t>(nodes));
    if (!doc.OnSaveDocument(argv[2])) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    std::printf("%s: %zu nodes (%zu regions, %zu sequences, %zu parallel groups, %zu anchors, "
                "%zu clips, %zu empty containers), depth %u, %zu label bytes\n",
                argv[2], shape.nodes, shape.regions, shape.sequences, shape.parallels,
                shape.anchors, shape.clips, shape.emptyContainers, shape.maxDepth,
                shape.labelBytes);
    return 0;
}
