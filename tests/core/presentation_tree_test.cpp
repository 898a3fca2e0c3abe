// The tree's compact representation (slots, one label store, one array of child lists, each
// packed again when its gaps outgrow what is in use) checked against a plain model of the
// same contract under long random sequences of every change, and the pre-order builder.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/presentation_tree.h"

namespace kelvane {
namespace {

// The contract in its plainest form: each node with its own list of children.
class PlainTree {
  public:
    // Free marks a purged node. Its entry stays in the list, so the ids after it keep their
    // meaning, and the tree must then report the id as neither valid nor detached.
    enum class State { Free, Attached, Detached };
    struct Node {
        NodeKind kind = NodeKind::Script;
        uint32_t data = 0;
        std::string label;
        NodeId parent = kNoNode;
        std::vector<NodeId> children;
        bool expanded = false;
        State state = State::Free;
    };

    // Adds the entry but doesn't link it into the parent's child list, because the row is the
    // caller's to choose. It must be called once for each node the tree creates, in the same
    // order, since the index returned here has to equal the tree's id.
    NodeId New(const PresentationNode& v, NodeId parent, State state) {
        nodes.push_back({v.kind, v.data, v.label, parent, {}, false, state});
        return static_cast<NodeId>(nodes.size() - 1);
    }
    // Found by searching the parent's list, so there is no stored row that could go stale. A node
    // without a parent, the root or a detached top, counts as row 0, and the tree has to answer
    // the same.
    uint32_t RowOf(NodeId id) const {
        const Node& n = nodes[id];
        if (n.parent == kNoNode)
            return 0;
        const auto& c = nodes[n.parent].children;
        return static_cast<uint32_t>(std::find(c.begin(), c.end(), id) - c.begin());
    }
    // Sets the state of a whole subtree, using its own stack instead of recursion so that depth
    // costs no call stack.
    void Mark(NodeId id, State state) {
        std::vector<NodeId> stack{id};
        while (!stack.empty()) {
            const NodeId n = stack.back();
            stack.pop_back();
            nodes[n].state = state;
            stack.insert(stack.end(), nodes[n].children.begin(), nodes[n].children.end());
        }
    }
    size_t Count() const {
        size_t n = 0;
        for (const Node& node : nodes)
            n += node.state == State::Attached;
        return n;
    }

    // Indexed by NodeId. It grows with each new node and doesn't shrink on a purge.
    std::vector<Node> nodes;
};

// Every node's place, data and state, and the pre-order walk, are the same in both.
void ExpectSame(const PresentationTree& t, const PlainTree& m, NodeId root) {
    // Held subtrees are left out of the count on both sides. A failed ASSERT here leaves only this
    // function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(t.NodeCount(), m.Count());
    for (NodeId id = 0; id < m.nodes.size(); ++id) {
        const PlainTree::Node& n = m.nodes[id];
        ASSERT_EQ(t.IsValid(id), n.state == PlainTree::State::Attached) << id;
        ASSERT_EQ(t.IsDetached(id), n.state == PlainTree::State::Detached) << id;
        // For a purged id only the two state queries above are made; nothing else is asked of the
        // tree about it.
        if (n.state == PlainTree::State::Free)
            continue;
        ASSERT_EQ(t.Parent(id), n.parent) << id;
        ASSERT_EQ(t.Row(id), m.RowOf(id)) << id;
        ASSERT_EQ(t.Label(id), n.label) << id;
        ASSERT_EQ(t.Kind(id), n.kind) << id;
        ASSERT_EQ(t.Data(id), n.data) << id;
        ASSERT_EQ(t.IsExpanded(id), n.expanded) << id;
        ASSERT_EQ(t.ChildCount(id), n.children.size()) << id;
        for (uint32_t r = 0; r < n.children.size(); ++r)
            ASSERT_EQ(t.Child(id, r), n.children[r]) << id << " row " << r;
        // A row one past the last child must give kNoNode; for a node without children that is row
        // 0.
        ASSERT_EQ(t.Child(id, static_cast<uint32_t>(n.children.size())), kNoNode);
        ASSERT_EQ(t.FirstChild(id), n.children.empty() ? kNoNode : n.children.front());
        ASSERT_EQ(t.LastChild(id), n.children.empty() ? kNoNode : n.children.back());
        if (n.parent != kNoNode) {
            const auto& sib = m.nodes[n.parent].children;
            const uint32_t r = m.RowOf(id);
            ASSERT_EQ(t.PrevSibling(id), r == 0 ? kNoNode : sib[r - 1]);
            ASSERT_EQ(t.NextSibling(id), r + 1 < sib.size() ? sib[r + 1] : kNoNode);
        }
    }
    // The root passed in may also be the top of a detached subtree, so the walk is checked there
    // too.
    std::vector<NodeId> walked, expected;
    t.ForEachInSubtree(root, [&](NodeId n, uint32_t) { walked.push_back(n); });
    std::vector<NodeId> stack{root};
    while (!stack.empty()) {
        const NodeId n = stack.back();
        stack.pop_back();
        expected.push_back(n);
        const auto& c = m.nodes[n].children;
        // Children go on the stack last first, so that the first is popped next: for children 4,
        // 5, 6 the stack gets 6, 5, 4 and the walk continues with 4. This gives pre-order.
        stack.insert(stack.end(), c.rbegin(), c.rend());
    }
    ASSERT_EQ(walked, expected);
}

class RandomTreeChanges {
  public:
    explicit RandomTreeChanges(uint32_t seed) : rng_(seed) {}

    // A number from 0 to n - 1. Zero is handled apart because n - 1 would wrap round to a huge
    // upper bound.
    uint32_t Below(size_t n) {
        return n == 0
                   ? 0
                   : std::uniform_int_distribution<uint32_t>(0, static_cast<uint32_t>(n - 1))(rng_);
    }

    // Labels from empty to a few KiB, so that the label store fills with gaps quickly.
    std::string Label() {
        // Eight sizes, matching the Below(8) that picks one; a size added here needs that number
        // raised too.
        static const size_t sizes[] = {0, 1, 7, 15, 16, 40, 300, 3000};
        std::string s(sizes[Below(8)], 'a');
        for (char& c : s)
            c = static_cast<char>('a' + Below(26));
        return s;
    }
    PresentationNode Node() {
        // Braces evaluate their items from left to right, so kind, data and label draw from the
        // generator in a fixed order and a seed repeats the same run.
        return {static_cast<NodeKind>(Below(16)), static_cast<uint32_t>(rng_()), Label()};
    }
    NodeId Pick(const std::vector<NodeId>& v) { return v.empty() ? kNoNode : v[Below(v.size())]; }

    // One random change applied to both trees; tops holds the detached subtrees' tops.
    void Step(PresentationTree& t, PlainTree& m, std::vector<NodeId>& tops) {
        // Collected afresh from the model on each step. The root can't be detached, so the list is
        // never empty and the node picked from it is a real one.
        std::vector<NodeId> attached;
        for (NodeId id = 0; id < m.nodes.size(); ++id)
            if (m.nodes[id].state == PlainTree::State::Attached)
                attached.push_back(id);
        const NodeId root = t.Root();
        const NodeId any = Pick(attached);
        // Twelve equally likely draws: inserting at a row takes three of them and relabelling two,
        // so the tree tends to grow while it is being changed.
        switch (Below(12)) {
        case 0:
        case 1:
        case 2: { // insert at a row
            // Goes one row beyond the end on purpose: with 3 children the draw is 0 to 4, and row
            // 4 must act as an append, which the model gets by limiting the row to 3.
            const uint32_t row = Below(m.nodes[any].children.size() + 2);
            const PresentationNode v = Node();
            const NodeId id = t.InsertAt(any, row, v);
            // Ids are handed out in sequence and not reused after a purge. This has to be checked
            // before New makes the model's list longer.
            ASSERT_EQ(id, m.nodes.size());
            m.New(v, any, PlainTree::State::Attached);
            // The reference is taken only after New, whose push_back may move all the nodes and
            // leave an earlier reference dangling.
            auto& c = m.nodes[any].children;
            c.insert(c.begin() + std::min<size_t>(row, c.size()), id);
            break;
        }
        case 3: { // insert after a sibling, or append
            const PresentationNode v = Node();
            // The root has no siblings, so it always takes the append branch.
            if (any != root && Below(2) == 0) {
                const NodeId id = t.InsertAfter(any, v);
                ASSERT_EQ(id, m.nodes.size());
                // Parent and row are kept as plain numbers, which stay good when New moves the
                // nodes.
                const NodeId p = m.nodes[any].parent;
                const uint32_t r = m.RowOf(any);
                m.New(v, p, PlainTree::State::Attached);
                m.nodes[p].children.insert(m.nodes[p].children.begin() + r + 1, id);
            } else {
                const NodeId id = t.AppendChild(any, v);
                ASSERT_EQ(id, m.nodes.size());
                m.New(v, any, PlainTree::State::Attached);
                m.nodes[any].children.push_back(id);
            }
            break;
        }
        case 4: { // detach, to be attached or purged later
            const bool done = t.Detach(any);
            // Detaching is refused for the root and must succeed for every other attached node.
            ASSERT_EQ(done, any != root);
            if (!done)
                break;
            // The parent's list has to be found before the parent field is cleared two lines
            // below.
            auto& c = m.nodes[m.nodes[any].parent].children;
            c.erase(std::find(c.begin(), c.end(), any));
            m.nodes[any].parent = kNoNode;
            m.Mark(any, PlainTree::State::Detached);
            // Only the top is remembered; the nodes under it are reached through its child lists
            // and keep their parents.
            tops.push_back(any);
            break;
        }
        case 5: { // attach a held subtree
            if (tops.empty())
                break;
            const size_t k = Below(tops.size());
            const NodeId top = tops[k];
            // Unlike the insertion above, this stays within 0 to the child count, because the
            // attach is expected to succeed. The target is attached, so it can't lie inside the
            // held subtree.
            const uint32_t row = Below(m.nodes[any].children.size() + 1);
            ASSERT_TRUE(t.Attach(top, any, row));
            tops.erase(tops.begin() + static_cast<ptrdiff_t>(k));
            m.nodes[top].parent = any;
            m.nodes[any].children.insert(m.nodes[any].children.begin() + row, top);
            m.Mark(top, PlainTree::State::Attached);
            break;
        }
        case 6: { // purge a held subtree for good
            if (tops.empty())
                break;
            const size_t k = Below(tops.size());
            const NodeId top = tops[k];
            t.Purge(top);
            tops.erase(tops.begin() + static_cast<ptrdiff_t>(k));
            std::vector<NodeId> stack{top};
            while (!stack.empty()) {
                const NodeId n = stack.back();
                stack.pop_back();
                // The children are put on the stack before the entry is reset, or the rest of the
                // subtree would be lost. The reset entry is Free by default.
                stack.insert(stack.end(), m.nodes[n].children.begin(), m.nodes[n].children.end());
                m.nodes[n] = {};
            }
            break;
        }
        case 7: { // move, refusals included
            const NodeId to = Pick(attached);
            bool inside = false;
            // Climbs from the target to the root. Meeting the moved node on the way, the target
            // itself included, means the move would put a node inside its own subtree.
            for (NodeId n = to; n != kNoNode; n = m.nodes[n].parent)
                inside = inside || n == any;
            const NodeId from = m.nodes[any].parent;
            // Rows are counted with the moved node already taken out. Within one parent of 3
            // children the last valid row is 2, under another parent with 3 children it is 3; the
            // draw below goes one further to provoke a refusal.
            const size_t limit = m.nodes[to].children.size() - (from == to ? 1 : 0);
            const uint32_t row = Below(limit + 2);
            // A move to the place the node already has counts as refused too.
            const bool expected =
                any != root && !inside && row <= limit && !(from == to && m.RowOf(any) == row);
            ASSERT_EQ(t.Move(any, to, row), expected);
            if (!expected)
                break;
            auto& c = m.nodes[from].children;
            // Erased first and inserted second, in keeping with rows that don't count the moved
            // node.
            c.erase(std::find(c.begin(), c.end(), any));
            m.nodes[to].children.insert(m.nodes[to].children.begin() + row, any);
            m.nodes[any].parent = to;
            break;
        }
        case 8: { // a new detached subtree, attached at once or held
            const PresentationNode v = Node();
            const NodeId top = t.CreateDetached(v);
            ASSERT_EQ(top, m.nodes.size());
            m.New(v, kNoNode, PlainTree::State::Detached);
            for (uint32_t i = 0, n = Below(4); i < n; ++i) {
                const PresentationNode w = Node();
                // Hangs the node under the top or under the newest node, so both flat and chained
                // subtrees come up. In the first round the two are the same node.
                const NodeId below = Below(2) == 0 ? top : static_cast<NodeId>(m.nodes.size() - 1);
                const NodeId id = t.AppendDetachedChild(below, w);
                ASSERT_EQ(id, m.nodes.size());
                m.New(w, below, PlainTree::State::Detached);
                m.nodes[below].children.push_back(id);
            }
            tops.push_back(top);
            break;
        }
        case 9:
        case 10: { // a new label, kind or data word, on an attached or a held node
            NodeId n = any;
            // One time in three, if subtrees are held, the change goes to a detached top, since
            // edits must work there as well.
            if (!tops.empty() && Below(3) == 0)
                n = Pick(tops);
            const PresentationNode v = Node();
            t.SetLabel(n, v.label);
            m.nodes[n].label = v.label;
            if (Below(2) == 0) {
                t.SetData(n, v.data);
                t.SetKind(n, v.kind);
                m.nodes[n].data = v.data;
                m.nodes[n].kind = v.kind;
            }
            break;
        }
        default: { // expanded flag, and its own label set again from the tree's view of it
            const bool e = Below(2) == 0;
            t.SetExpanded(any, e);
            m.nodes[any].expanded = e;
            // The argument is the tree's own text, so setting it must not spoil its source while
            // storing it. The model is left alone: the label has to come out unchanged.
            t.SetLabel(any, t.Label(any));
            break;
        }
        }
    }

  private:
    // The one source of chance for choices, rows and labels; one extra draw anywhere changes
    // everything that follows for a seed.
    std::mt19937 rng_;
};

TEST(CompactTree, RandomChangesMatchThePlainModel) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomTreeChanges r(seed);
        PresentationTree t;
        PlainTree m;
        const PresentationNode rootNode{NodeKind::Script, 0, "Script"};
        ASSERT_EQ(t.InsertRoot(rootNode), 0u);
        m.New(rootNode, kNoNode, PlainTree::State::Attached);
        std::vector<NodeId> tops;
        // Enough changes for the label store (3 KB labels) and the child lists to be packed
        // several times over.
        for (int i = 0; i < 6000; ++i) {
            // Without the wrapper a failed step would only return, and the loop would go on with
            // two trees that no longer match.
            ASSERT_NO_FATAL_FAILURE(r.Step(t, m, tops));
            // The full comparison visits every node, so it runs after each hundredth step rather
            // than after each one.
            if (i % 100 == 99)
                ASSERT_NO_FATAL_FAILURE(ExpectSame(t, m, t.Root()));
        }
        ASSERT_NO_FATAL_FAILURE(ExpectSame(t, m, t.Root()));
        // Held subtrees can't be reached from the root, so each gets its own walk.
        for (NodeId top : tops)
            ASSERT_NO_FATAL_FAILURE(ExpectSame(t, m, top));

        // A swapped tree keeps every node and label; the emptied one starts again.
        PresentationTree other;
        t.Swap(other);
        ASSERT_NO_FATAL_FAILURE(ExpectSame(other, m, other.Root()));
        EXPECT_TRUE(t.Empty());
        other.Clear();
        // After Clear the ids start from 0 again, unlike after a purge.
        EXPECT_EQ(other.InsertRoot(rootNode), 0u);
        EXPECT_EQ(other.Label(0), "Script");
    }
}

TEST(CompactTree, ManySiblingsAndOneDeepChainKeepRowsAndParents) {
    constexpr uint32_t kCount = 100000;
    PresentationTree t;
    const NodeId root = t.InsertRoot({NodeKind::Script, 0, "Script"});
    // Siblings appended, a few inserted at the front, then the middle moved to the end.
    const NodeId wide = t.AppendChild(root, {NodeKind::Sequence, 0, "Sequence"});
    // Each thousandth node goes to the front, 100 in all, and moves the rows of all the siblings
    // already there.
    for (uint32_t i = 0; i < kCount; ++i)
        t.InsertAt(wide, i % 1000 == 0 ? 0 : t.ChildCount(wide), {NodeKind::Text, i, "t"});
    NodeId deep = t.AppendChild(root, {NodeKind::Sequence, 0, "Sequence"});
    const NodeId top = deep;
    for (uint32_t i = 0; i < kCount; ++i)
        deep = t.AppendChild(deep, {NodeKind::Sequence, i, "s"});
    const NodeId middle = t.Child(wide, kCount / 2);
    // The last valid row is kCount - 1, not kCount, because the moved node isn't counted among its
    // siblings.
    ASSERT_TRUE(t.Move(middle, wide, kCount - 1));
    EXPECT_EQ(t.Child(wide, kCount - 1), middle);
    for (uint32_t r = 0; r < kCount; ++r)
        ASSERT_EQ(t.Row(t.Child(wide, r)), r);
    // The chain's top is at depth 1 and has kCount nodes in line below it.
    EXPECT_EQ(t.Depth(deep), kCount + 1);
    // The chain moves under the first sibling (two levels down) and back, its depth
    // following.
    ASSERT_TRUE(t.Move(top, t.Child(wide, 0), 0));
    // The wide node is at depth 1 and its first child at 2, so the chain's top goes from 1 to 3
    // and the deepest node gains the same two levels.
    EXPECT_EQ(t.Depth(deep), kCount + 3);
    ASSERT_TRUE(t.Detach(top));
    ASSERT_TRUE(t.Attach(top, root, 1));
    EXPECT_EQ(t.Depth(deep), kCount + 1);
    // Two runs of kCount nodes, plus the root and the two Sequence nodes under it; moving and
    // reattaching create and lose nothing.
    EXPECT_EQ(t.NodeCount(), 2u * kCount + 3);
}

TEST(TreeBuilder, PlacesNodesByDepthAndRefusesOtherDepths) {
    struct Case {
        const char* what;
        // The depth passed to each Add call, in order; added tells which calls must return an id.
        std::vector<uint32_t> depths;
        std::vector<bool> added;
        const char* shape; // parent of each added node, "-" for the root
    };
    // A depth may be at most one more than that of the last node accepted, and 0 only comes once.
    // In "no jump", 2 straight after the root is refused, 1 is taken, 3 is refused and 2 is taken
    // under node 1. Refused calls use up no id, hence the shape "- 0 1".
    const Case cases[] = {
        {"root only", {0}, {true}, "-"},
        {"siblings", {0, 1, 1, 1}, {true, true, true, true}, "- 0 0 0"},
        {"down and back up",
         {0, 1, 2, 3, 1, 2},
         {true, true, true, true, true, true},
         "- 0 1 2 0 4"},
        {"no second root", {0, 1, 0, 1}, {true, true, false, true}, "- 0 0"},
        {"no jump", {0, 2, 1, 3, 2}, {true, false, true, false, true}, "- 0 1"},
        {"nothing before the root", {1, 0, 1}, {false, true, true}, "- 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PresentationTree t;
        {
            PresentationTree::Builder b(t, c.depths.size(), 16);
            for (size_t i = 0; i < c.depths.size(); ++i) {
                const NodeId id = b.Add(c.depths[i], NodeKind::Sequence, static_cast<uint32_t>(i),
                                        "n" + std::to_string(i), i % 2 == 0);
                EXPECT_EQ(id != kNoNode, c.added[i]) << i;
            }
        } // the builder's end writes the lists
        std::string shape;
        for (NodeId id = 0; id < t.NodeCount(); ++id) {
            shape += id == 0 ? "" : " ";
            const NodeId parent = t.Parent(id);
            shape += parent == kNoNode ? "-" : std::to_string(parent);
            if (parent != kNoNode)
                EXPECT_EQ(t.Child(parent, t.Row(id)), id);
            // Label and data both carry the call's index, not the id, so they can be checked
            // against each other even where refusals make the two differ.
            EXPECT_EQ(t.Label(id), "n" + std::to_string(t.Data(id)));
        }
        EXPECT_EQ(shape, c.shape);
        // The built tree takes changes like any other.
        const NodeId added = t.AppendChild(t.Root(), {NodeKind::Text, 0, "x"});
        EXPECT_EQ(t.Child(t.Root(), t.Row(added)), added);
    }
}

TEST(TreeBuilder, BuildsTheSameTreeAsAppendingEachNode) {
    RandomTreeChanges r(7);
    PresentationTree appended, built;
    // The id of the latest node at each depth, from the root to the last node added.
    std::vector<NodeId> path;
    std::vector<uint32_t> depths;
    std::vector<PresentationNode> nodes;
    for (int i = 0; i < 20000; ++i) {
        // Deep runs and long sibling runs both.
        const uint32_t depth = i == 0 ? 0 : 1 + r.Below(std::min<size_t>(path.size(), 40));
        const PresentationNode v = r.Node();
        // The depth drawn is at most the path's length, so path[depth - 1] exists: with a path of
        // 3 nodes it is 1 to 3, and 3 means a child of the last node.
        const NodeId id =
            depth == 0 ? appended.InsertRoot(v) : appended.AppendChild(path[depth - 1], v);
        // Drops what lies at this depth or deeper before adding the new node. A node of depth 1
        // after the path 0, 1, 2 leaves only the root and itself.
        path.resize(depth);
        path.push_back(id);
        depths.push_back(depth);
        nodes.push_back(v);
    }
    {
        // Both numbers are zero here, unlike in the test above, and the tree must come out the
        // same without them.
        PresentationTree::Builder b(built, 0, 0);
        for (size_t i = 0; i < nodes.size(); ++i)
            ASSERT_EQ(b.Add(depths[i], nodes[i].kind, nodes[i].data, nodes[i].label, false), i);
    }
    ASSERT_EQ(built.NodeCount(), appended.NodeCount());
    // Both trees number their nodes in the order they were added, so equal ids stand for the same
    // node and can be compared directly.
    for (NodeId id = 0; id < nodes.size(); ++id) {
        ASSERT_EQ(built.Parent(id), appended.Parent(id));
        ASSERT_EQ(built.Row(id), appended.Row(id));
        ASSERT_EQ(built.ChildCount(id), appended.ChildCount(id));
        ASSERT_EQ(built.Label(id), appended.Label(id));
        ASSERT_EQ(built.Node(id).data, appended.Node(id).data);
    }
}

} // namespace
} // namespace kelvane
