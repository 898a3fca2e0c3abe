/*
 * Turns one seeded random sequence into test data: BuildPresentation() fills a document directly,
 * and Next() then reads a document and returns one change without applying it. That change has to
 * be applied before the document changes in another way, since its node ids and rows are drawn
 * from the tree as it stands. All draws go through one engine, so a seed repeats its edits only if
 * the calls come in the same order. Draws within one argument list have no fixed order, so another
 * compiler may give other edits.
 */
#pragma once
// A seeded generator of random presentations and of random reversible changes of every kind,
// shared by the core tests of the edit layer and the GUI tests of the tree model.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/document.h"
#include "model/document_changes.h"
#include "model/labels.h"
#include "model/tree_ops.h"

namespace kelvane::testing {

class RandomEdits {
  public:
    explicit RandomEdits(uint32_t seed) : rng_(seed) {}

    // Gives 0 to n - 1. The test for 0 matters because n - 1 would wrap to the largest uint32_t;
    // that case takes nothing from the engine.
    uint32_t Below(uint32_t n) {
        return n == 0 ? 0 : std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_);
    }
    // Below(100) gives 0 to 99, so Chance(30) is true for 0 to 29.
    bool Chance(uint32_t percent) { return Below(100) < percent; }

    // A new presentation with a few regions (records and nodes in step) and about `nodes`
    // Body nodes in containers of random depth.
    void BuildPresentation(CKelvaneDoc& doc, size_t nodes) {
        doc.OnNewDocument();
        doc.SetPlayer({480, 640, 0x00102030});
        doc.SetBaseAddressesRaw("/media/", "rtsp://server/");
        PresentationTree& t = doc.Tree();
        const NodeId header = GetHeaderNode(t);
        for (int i = 0; i < 3; ++i) {
            CSmilRegion r(RegionName(i), i == 1 ? "fill" : "", 10u * i, 20u * i, 100, 80, kNoColor,
                          -1);
            t.AppendChild(header, {NodeKind::Region, 0, MakeRegionLabel(r.name, r.fit)});
            doc.Regions().AddRegion(r);
        }
        std::vector<NodeId> containers{GetBodyNode(t)};
        for (size_t i = 0; i < nodes; ++i) {
            const NodeId parent = containers[Below(static_cast<uint32_t>(containers.size()))];
            PresentationNode n = RandomBodyNode(doc);
            const bool container = IsContainer(n.kind);
            const NodeId added = t.AppendChild(parent, std::move(n));
            if (container)
                containers.push_back(added);
        }
    }

    // A random change of a random kind that fits the document as it is now; nullptr when the
    // kind drawn finds nothing to work on (the caller draws again).
    std::unique_ptr<DocumentChange> Next(CKelvaneDoc& doc) {
        PresentationTree& t = doc.Tree();
        std::vector<NodeId> body, regions;
        t.ForEachInSubtree(GetBodyNode(t), [&](NodeId n, uint32_t depth) {
            // Depth 0 is Body itself, which is left out so that it cannot be picked for a delete
            // or a move.
            if (depth > 0)
                body.push_back(n);
        });
        t.ForEachInSubtree(GetHeaderNode(t), [&](NodeId n, uint32_t) {
            if (t.Kind(n) == NodeKind::Region)
                regions.push_back(n);
        });
        auto pick = [&](const std::vector<NodeId>& v) {
            return v.empty() ? kNoNode : v[Below(static_cast<uint32_t>(v.size()))];
        };
        const NodeId bodyNode = GetBodyNode(t);
        // Moves have two of the twelve numbers, so they are drawn twice as often as any other
        // case; the default case takes the number 11.
        switch (Below(12)) {
        case 0: { // insert one node
            NodeId parent = pick(body);
            if (parent == kNoNode || !IsContainer(t.Kind(parent)))
                parent = bodyNode;
            return std::make_unique<InsertNodes>(parent, Below(t.ChildCount(parent) + 1),
                                                 std::vector<NodeRecord>{{0, RandomBodyNode(doc)}});
        }
        case 1: { // insert a small subtree (what a paste inserts)
            std::vector<NodeRecord> records{{0, {NodeKind::Parallel, 0, "Parallel Elements"}}};
            for (uint32_t i = 0, n = 1 + Below(5); i < n; ++i)
                records.push_back({1 + Below(2), RandomBodyNode(doc)});
            return std::make_unique<InsertNodes>(bodyNode, Below(t.ChildCount(bodyNode) + 1),
                                                 std::move(records));
        }
        case 2: { // delete a subtree
            const NodeId n = pick(body);
            return n == kNoNode ? nullptr : std::make_unique<RemoveSubtree>(n);
        }
        case 3:
        case 4: { // move
            const NodeId n = pick(body);
            NodeId to = Chance(30) ? bodyNode : pick(body);
            if (n == kNoNode || to == kNoNode || IsInSubtree(t, to, n))
                return nullptr;
            // A target that is no container gives way to its parent, so n lands beside it. That
            // parent lies outside the moved subtree too, or the target would have been refused
            // above.
            if (!IsContainer(t.Kind(to)) && to != bodyNode)
                to = t.Parent(to);
            // Rows are counted with n taken out. Among four children including n, limit is 3 and
            // the row is 0 to 3; under another parent with four children it is 0 to 4.
            const uint32_t limit = t.ChildCount(to) - (t.Parent(n) == to ? 1 : 0);
            const uint32_t row = Below(limit + 1);
            if (t.Parent(n) == to && t.Row(n) == row)
                return nullptr;
            return std::make_unique<MoveSubtree>(n, to, row);
        }
        case 5: { // label and data
            const NodeId n = pick(body);
            if (n == kNoNode)
                return nullptr;
            PresentationNode v = t.Node(n);
            // A clip gets a newly drawn label, while other nodes get an x added, so theirs is sure
            // to differ.
            v.label = IsClip(v.kind) ? MakeClipLabel(RegionOf(doc), Location()) : v.label + "x";
            v.data = static_cast<uint32_t>(rng_());
            return std::make_unique<SetNode>(n, std::move(v));
        }
        case 6: { // add a region
            // Both sides are at least 1, and the last value runs from -1 to 3; the cast to a
            // signed type comes before the subtraction so that 0 gives -1.
            CSmilRegion r(FreeRegionName(doc), Chance(50) ? "meet" : "", Below(100), Below(100),
                          1 + Below(300), 1 + Below(300), Chance(50) ? kNoColor : Below(0xFFFFFF),
                          static_cast<int32_t>(Below(5)) - 1);
            const NodeId header = GetHeaderNode(t);
            // Node row and record index are drawn apart, so the two lists may differ in order. Row
            // 0 of the header is not used.
            return std::make_unique<AddRegion>(
                r, header, 1 + Below(t.ChildCount(header)),
                Below(static_cast<uint32_t>(doc.Regions().GetRegionCount() + 1)));
        }
        case 7: { // change or rename a region
            const NodeId n = pick(regions);
            if (n == kNoNode)
                return nullptr;
            // Nodes and records can differ in order, so the record is found by the name in the
            // node's label.
            const int index = doc.Regions().FindRegion(GetRegionNodeName(t.Label(n)));
            if (index < 0)
                return nullptr;
            CSmilRegion r = doc.Regions().At(static_cast<size_t>(index));
            if (Chance(50))
                r.name = FreeRegionName(doc);
            r.fit = Chance(50) ? "fill" : "";
            r.width = 1 + Below(400);
            return std::make_unique<ChangeRegion>(n, r);
        }
        case 8: { // delete a region
            const NodeId n = pick(regions);
            return n == kNoNode ? nullptr : std::make_unique<RemoveRegion>(n);
        }
        case 9: // player, shrinking or growing
            return std::make_unique<ChangePlayer>(
                PlayerAttributes{50 + Below(700), 50 + Below(700), Below(0xFFFFFF)});
        case 10: { // base addresses
            static const char* const bases[] = {"/media/", "/media/b/", "", "c:\\clips\\"};
            return std::make_unique<ChangeBaseAddresses>(
                bases[Below(4)], "rtsp://s" + std::to_string(Below(9)) + "/");
        }
        default: { // summary texts, or a step of two changes at once
            if (Chance(50)) {
                SummaryTexts s;
                s.title = "T" + std::to_string(Below(100));
                s.author = Chance(50) ? "Ann" : "";
                s.comments = "c\r\nd";
                return std::make_unique<ChangeSummary>(s);
            }
            const NodeId n = pick(body);
            if (n == kNoNode)
                return nullptr;
            auto both = std::make_unique<CompositeChange>();
            both->Add(std::make_unique<RemoveSubtree>(n));
            // Nothing is applied yet, so n can still be read here. The copy holds this one node
            // without its children and goes in at row 0 of Body.
            both->Add(std::make_unique<InsertNodes>(bodyNode, 0,
                                                    std::vector<NodeRecord>{{0, t.Node(n)}}));
            return both;
        }
        }
    }

  private:
    static std::string RegionName(int i) { return "r" + std::to_string(i); }
    std::string FreeRegionName(const CKelvaneDoc& doc) {
        for (;;) {
            // The n prefix keeps these apart from the r names of BuildPresentation(); the loop
            // ends once a draw hits an unused name.
            std::string name = "n" + std::to_string(Below(100000));
            if (doc.Regions().FindRegion(name) < 0)
                return name;
        }
    }
    std::string RegionOf(const CKelvaneDoc& doc) {
        const size_t n = doc.Regions().GetRegionCount();
        // Without regions, and otherwise in one draw out of ten, the name is empty, so some clip
        // labels name no region.
        return n == 0 || Chance(10) ? std::string()
                                    : doc.Regions().At(Below(static_cast<uint32_t>(n))).name;
    }
    std::string Location() {
        static const char* const places[] = {"/media/a.rm", "b.rm", "/media/b/c.gif",
                                             "http://h/x.rt"};
        return places[Below(4)];
    }
    PresentationNode RandomBodyNode(const CKelvaneDoc& doc) {
        static const NodeKind kinds[] = {NodeKind::Sequence,  NodeKind::Parallel,
                                         NodeKind::RealMedia, NodeKind::RealAudio,
                                         NodeKind::Image,     NodeKind::Text};
        const NodeKind k = kinds[Below(6)];
        // Containers carry data 0 and a fixed label; clips get random data below 1048576.
        if (IsContainer(k))
            return {k, 0, FixedLabel(k)};
        return {k, Below(1u << 20), MakeClipLabel(RegionOf(doc), Location())};
    }

    std::mt19937 rng_;
};

} // namespace kelvane::testing
