#include "model/presentation_tree.h"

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

PresentationTree::PresentationTree() = default;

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
    if (observer_)
        observer_->NodeChanged(id);
}

void PresentationTree::SetData(NodeId id, uint32_t data) {
    slot(id).node.data = data;
    if (observer_)
        observer_->NodeChanged(id);
}

void PresentationTree::SetKind(NodeId id, NodeKind kind) {
    slot(id).node.kind = kind;
    if (observer_)
        observer_->NodeChanged(id);
}

void PresentationTree::SetExpanded(NodeId id, bool expanded) {
    if (slot(id).expanded == expanded)
        return;
    slot(id).expanded = expanded;
    if (observer_)
        observer_->ExpandedChanged(id, expanded);
}

NodeId PresentationTree::allocate(PresentationNode node, NodeId parent) {
    NodeId id;
    if (!free_.empty()) {
        id = free_.back();
        free_.pop_back();
    } else {
        if (slots_.size() >= kNoNode - 1)
            throw std::length_error("presentation tree is full");
        id = static_cast<NodeId>(slots_.size());
        slots_.emplace_back();
    }
    Slot& s = slots_[id];
    s.node = std::move(node);
    s.parent = parent;
    s.children.clear();
    s.row = 0;
    s.expanded = false;
    s.used = true;
    ++count_;
    return id;
}

void PresentationTree::renumberFrom(NodeId parent, uint32_t row) const {
    const auto& c = slot(parent).children;
    for (uint32_t r = row; r < c.size(); ++r)
        slots_[c[r]].row = r;
}

NodeId PresentationTree::InsertRoot(PresentationNode node) {
    if (root_ != kNoNode)
        return kNoNode;
    if (observer_)
        observer_->BeforeInsert(kNoNode, 0);
    root_ = allocate(std::move(node), kNoNode);
    if (observer_)
        observer_->AfterInsert(root_);
    return root_;
}

NodeId PresentationTree::AppendChild(NodeId parent, PresentationNode node) {
    return InsertAt(parent, ChildCount(parent), std::move(node));
}

NodeId PresentationTree::InsertAfter(NodeId sibling, PresentationNode node) {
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
    if (observer_)
        observer_->BeforeInsert(parent, row);
    NodeId id = allocate(std::move(node), parent);
    auto& c = slot(parent).children;
    c.insert(c.begin() + row, id);
    renumberFrom(parent, row);
    if (observer_)
        observer_->AfterInsert(id);
    return id;
}

void PresentationTree::Remove(NodeId id) {
    if (!IsValid(id))
        return;
    if (observer_)
        observer_->BeforeRemove(id);
    NodeId p = slot(id).parent;
    if (p == kNoNode) {
        root_ = kNoNode;
    } else {
        auto& c = slot(p).children;
        uint32_t r = slot(id).row;
        c.erase(c.begin() + r);
        renumberFrom(p, r);
    }
    // Free the subtree iteratively.
    std::vector<NodeId> stack{id};
    while (!stack.empty()) {
        NodeId n = stack.back();
        stack.pop_back();
        Slot& s = slots_[n];
        for (NodeId ch : s.children)
            stack.push_back(ch);
        s.children = {};
        s.node.label = {};
        s.used = false;
        s.parent = kNoNode;
        free_.push_back(n);
        --count_;
    }
    if (observer_)
        observer_->AfterRemove();
}

void PresentationTree::Clear() {
    if (observer_)
        observer_->BeforeReset();
    slots_.clear();
    slots_.shrink_to_fit();
    free_.clear();
    free_.shrink_to_fit();
    root_ = kNoNode;
    count_ = 0;
    if (observer_)
        observer_->AfterReset();
}

void PresentationTree::Reserve(size_t n) {
    slots_.reserve(n);
    PreferLargePages(slots_.data() + slots_.size(),
                     (slots_.capacity() - slots_.size()) * sizeof(Slot));
}

void PresentationTree::ForEachInSubtree(NodeId id,
                                        const std::function<void(NodeId, uint32_t)>& fn) const {
    if (!IsValid(id))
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
