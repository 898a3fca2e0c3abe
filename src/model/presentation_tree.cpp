#include "model/presentation_tree.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "model/large_pages.h"

namespace kelvane {

const char* FixedLabel(NodeKind k) {
    switch (k) {
    case NodeKind::Script:
        return "Script";
    case NodeKind::Header:
        return "Header";
    case NodeKind::Body:
        return "Body";
    case NodeKind::RootLayout:
        return "Root Layout";
    case NodeKind::Sequence:
        return "Sequence";
    case NodeKind::Parallel:
        return "Parallel Elements";
    case NodeKind::Anchor:
        return "Anchor";
    default:
        return "";
    }
}

namespace {
// Generations are unique across every tree, so a step can never mistake a new tree's ids for
// the ones it held.
std::atomic<uint64_t> nextGeneration{1};
uint64_t NewGeneration() {
    return nextGeneration.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

PresentationTree::PresentationTree() : generation_(NewGeneration()) {}

void PresentationTree::AddObserver(TreeObserver* observer) {
    if (observer && !HasObserver(observer))
        observers_.push_back(observer);
}

void PresentationTree::RemoveObserver(TreeObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

bool PresentationTree::HasObserver(const TreeObserver* observer) const {
    return std::find(observers_.begin(), observers_.end(), observer) != observers_.end();
}

void PresentationTree::MuteNotices() {
    if (muted_++ == 0)
        for (TreeObserver* o : observers_)
            o->BeforeReset();
}

void PresentationTree::UnmuteNotices() {
    if (muted_ == 0)
        return;
    if (--muted_ == 0)
        for (TreeObserver* o : observers_)
            o->AfterReset();
}

NodeId PresentationTree::FirstChild(NodeId id) const {
    const auto& c = slot(id).children;
    return c.empty() ? kNoNode : c.front();
}

NodeId PresentationTree::LastChild(NodeId id) const {
    const auto& c = slot(id).children;
    return c.empty() ? kNoNode : c.back();
}

NodeId PresentationTree::NextSibling(NodeId id) const {
    NodeId p = slot(id).parent;
    if (p == kNoNode)
        return kNoNode;
    const auto& c = slot(p).children;
    uint32_t r = slot(id).row + 1;
    return r < c.size() ? c[r] : kNoNode;
}

NodeId PresentationTree::PrevSibling(NodeId id) const {
    NodeId p = slot(id).parent;
    if (p == kNoNode)
        return kNoNode;
    uint32_t r = slot(id).row;
    return r > 0 ? slot(p).children[r - 1] : kNoNode;
}

uint32_t PresentationTree::Depth(NodeId id) const {
    uint32_t d = 0;
    for (NodeId p = slot(id).parent; p != kNoNode; p = slot(p).parent)
        ++d;
    return d;
}

void PresentationTree::SetLabel(NodeId id, std::string label) {
    slot(id).node.label = std::move(label);
    if (slot(id).state == State::Attached)
        notify([&](TreeObserver& o) { o.NodeChanged(id); });
}

void PresentationTree::SetData(NodeId id, uint32_t data) {
    slot(id).node.data = data;
    if (slot(id).state == State::Attached)
        notify([&](TreeObserver& o) { o.NodeChanged(id); });
}

void PresentationTree::SetKind(NodeId id, NodeKind kind) {
    slot(id).node.kind = kind;
    if (slot(id).state == State::Attached)
        notify([&](TreeObserver& o) { o.NodeChanged(id); });
}

void PresentationTree::SetExpanded(NodeId id, bool expanded) {
    if (slot(id).expanded == expanded)
        return;
    slot(id).expanded = expanded;
    if (slot(id).state == State::Attached)
        notify([&](TreeObserver& o) { o.ExpandedChanged(id, expanded); });
}

NodeId PresentationTree::allocate(PresentationNode node, NodeId parent, State state) {
    if (slots_.size() >= kNoNode - 1)
        throw std::length_error("presentation tree is full");
    const NodeId id = static_cast<NodeId>(slots_.size());
    Slot& s = slots_.emplace_back();
    s.node = std::move(node);
    s.parent = parent;
    s.state = state;
    if (state == State::Attached)
        ++count_;
    return id;
}

void PresentationTree::renumberFrom(NodeId parent, uint32_t row) const {
    const auto& c = slot(parent).children;
    for (uint32_t r = row; r < c.size(); ++r)
        slots_[c[r]].row = r;
}

size_t PresentationTree::markSubtree(NodeId id, State state) {
    size_t n = 0;
    std::vector<NodeId> stack{id};
    while (!stack.empty()) {
        const NodeId top = stack.back();
        stack.pop_back();
        Slot& s = slots_[top];
        s.state = state;
        ++n;
        stack.insert(stack.end(), s.children.begin(), s.children.end());
    }
    return n;
}

NodeId PresentationTree::InsertRoot(PresentationNode node) {
    if (root_ != kNoNode)
        return kNoNode;
    notify([&](TreeObserver& o) { o.BeforeInsert(kNoNode, 0); });
    root_ = allocate(std::move(node), kNoNode, State::Attached);
    notify([&](TreeObserver& o) { o.AfterInsert(root_); });
    return root_;
}

NodeId PresentationTree::AppendChild(NodeId parent, PresentationNode node) {
    if (!IsValid(parent))
        return kNoNode;
    return InsertAt(parent, ChildCount(parent), std::move(node));
}

NodeId PresentationTree::InsertAfter(NodeId sibling, PresentationNode node) {
    if (!IsValid(sibling))
        return kNoNode;
    NodeId p = slot(sibling).parent;
    if (p == kNoNode)
        return kNoNode;
    return InsertAt(p, slot(sibling).row + 1, std::move(node));
}

NodeId PresentationTree::InsertAt(NodeId parent, uint32_t row, PresentationNode node) {
    if (!IsValid(parent))
        return kNoNode;
    if (row > ChildCount(parent))
        row = ChildCount(parent);
    notify([&](TreeObserver& o) { o.BeforeInsert(parent, row); });
    NodeId id = allocate(std::move(node), parent, State::Attached);
    auto& c = slot(parent).children;
    c.insert(c.begin() + row, id);
    renumberFrom(parent, row);
    notify([&](TreeObserver& o) { o.AfterInsert(id); });
    return id;
}

NodeId PresentationTree::CreateDetached(PresentationNode node) {
    return allocate(std::move(node), kNoNode, State::Detached);
}

NodeId PresentationTree::AppendDetachedChild(NodeId detachedParent, PresentationNode node) {
    if (!IsDetached(detachedParent))
        return kNoNode;
    const NodeId id = allocate(std::move(node), detachedParent, State::Detached);
    auto& c = slot(detachedParent).children;
    slot(id).row = static_cast<uint32_t>(c.size());
    c.push_back(id);
    return id;
}

bool PresentationTree::Detach(NodeId id) {
    if (!IsValid(id) || id == root_)
        return false;
    notify([&](TreeObserver& o) { o.BeforeRemove(id); });
    const NodeId p = slot(id).parent;
    auto& c = slot(p).children;
    const uint32_t r = slot(id).row;
    c.erase(c.begin() + r);
    renumberFrom(p, r);
    slot(id).parent = kNoNode;
    slot(id).row = 0;
    count_ -= markSubtree(id, State::Detached);
    notify([](TreeObserver& o) { o.AfterRemove(); });
    return true;
}

bool PresentationTree::Attach(NodeId id, NodeId parent, uint32_t row) {
    if (!IsDetached(id) || slot(id).parent != kNoNode || !IsValid(parent))
        return false;
    if (row > ChildCount(parent))
        row = ChildCount(parent);
    notify([&](TreeObserver& o) { o.BeforeInsert(parent, row); });
    auto& c = slot(parent).children;
    c.insert(c.begin() + row, id);
    renumberFrom(parent, row);
    slot(id).parent = parent;
    count_ += markSubtree(id, State::Attached);
    notify([&](TreeObserver& o) { o.AfterInsert(id); });
    return true;
}

void PresentationTree::Purge(NodeId id) {
    if (!IsDetached(id) || slot(id).parent != kNoNode)
        return;
    std::vector<NodeId> stack{id};
    while (!stack.empty()) {
        const NodeId n = stack.back();
        stack.pop_back();
        Slot& s = slots_[n];
        stack.insert(stack.end(), s.children.begin(), s.children.end());
        s.children = {};
        s.node.label = {};
        s.state = State::Free;
        s.parent = kNoNode;
    }
}

bool PresentationTree::Move(NodeId id, NodeId newParent, uint32_t newRow) {
    if (!IsValid(id) || !IsValid(newParent) || id == root_)
        return false;
    for (NodeId n = newParent; n != kNoNode; n = slot(n).parent)
        if (n == id)
            return false;
    const NodeId oldParent = slot(id).parent;
    const uint32_t oldRow = slot(id).row;
    const uint32_t limit = ChildCount(newParent) - (oldParent == newParent ? 1 : 0);
    if (newRow > limit || (oldParent == newParent && oldRow == newRow))
        return false;
    notify([&](TreeObserver& o) { o.BeforeMove(id, newParent, newRow); });
    auto& from = slot(oldParent).children;
    if (oldParent == newParent) {
        // One rotation of the rows between the old place and the new one.
        if (newRow < oldRow)
            std::rotate(from.begin() + newRow, from.begin() + oldRow, from.begin() + oldRow + 1);
        else
            std::rotate(from.begin() + oldRow, from.begin() + oldRow + 1,
                        from.begin() + newRow + 1);
        renumberFrom(oldParent, std::min(oldRow, newRow));
    } else {
        from.erase(from.begin() + oldRow);
        renumberFrom(oldParent, oldRow);
        auto& to = slot(newParent).children;
        to.insert(to.begin() + newRow, id);
        renumberFrom(newParent, newRow);
        slot(id).parent = newParent;
    }
    notify([&](TreeObserver& o) { o.AfterMove(id); });
    return true;
}

void PresentationTree::Remove(NodeId id) {
    if (!IsValid(id))
        return;
    if (id == root_) {
        Clear();
        return;
    }
    Detach(id);
    Purge(id);
}

void PresentationTree::Clear() {
    notify([](TreeObserver& o) { o.BeforeReset(); });
    slots_.clear();
    slots_.shrink_to_fit();
    root_ = kNoNode;
    count_ = 0;
    generation_ = NewGeneration();
    notify([](TreeObserver& o) { o.AfterReset(); });
}

void PresentationTree::Swap(PresentationTree& other) {
    if (&other == this)
        return;
    notify([](TreeObserver& o) { o.BeforeReset(); });
    std::swap(slots_, other.slots_);
    std::swap(root_, other.root_);
    std::swap(count_, other.count_);
    generation_ = NewGeneration();
    other.generation_ = NewGeneration();
    notify([](TreeObserver& o) { o.AfterReset(); });
}

void PresentationTree::Reserve(size_t n) {
    slots_.reserve(n);
    PreferLargePages(slots_.data() + slots_.size(),
                     (slots_.capacity() - slots_.size()) * sizeof(Slot));
}

void PresentationTree::ForEachInSubtree(NodeId id,
                                        const std::function<void(NodeId, uint32_t)>& fn) const {
    if (!IsValid(id) && !IsDetached(id))
        return;
    // Each stack entry: a node and the index of its next child to visit.
    struct Frame {
        NodeId node;
        uint32_t next;
    };
    std::vector<Frame> stack;
    fn(id, 0);
    stack.push_back({id, 0});
    while (!stack.empty()) {
        Frame& f = stack.back();
        const auto& c = slots_[f.node].children;
        if (f.next >= c.size()) {
            stack.pop_back();
            continue;
        }
        NodeId ch = c[f.next++];
        fn(ch, static_cast<uint32_t>(stack.size()));
        if (!slots_[ch].children.empty())
            stack.push_back({ch, 0});
    }
}

} // namespace kelvane
