/*
 * Keeps an ordered tree in a vector of slots indexed by id, with child lists in one shared array
 * and label bytes in separate blocks. An insert makes room in the parent's list, tells the
 * observers, allocates a slot and links it; Detach and Attach relink a subtree and flip its state,
 * and Purge turns its storage into gaps. Packing moves lists and labels but leaves ids alone, so
 * ids may be held across calls while slot references and list iterators must be fetched again
 * after growth. Builder skips the insert path and writes finished child lists directly, so child
 * navigation works only after Finish.
 */
#include "model/presentation_tree.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>

namespace kelvane {

// The results are string literals with static storage, so callers may keep the pointer and must
// not free it.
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
// Relaxed order is enough because only uniqueness matters: fetch_add hands two threads different
// numbers, and no other data is published through the counter.
uint64_t NewGeneration() {
    return nextGeneration.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

PresentationTree::PresentationTree() : generation_(NewGeneration()) {}

// A null or already registered observer is ignored, so adding one twice does not make it hear each
// change twice.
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
    // The observers are called directly because muted_ is already 1 here and notify would stay
    // silent. Two nested mutes followed by two unmutes give one BeforeReset and one AfterReset.
    if (muted_++ == 0)
        for (TreeObserver* o : observers_)
            o->BeforeReset();
}

void PresentationTree::UnmuteNotices() {
    // A surplus unmute is ignored; otherwise the count would go negative and notify, which tests
    // for exactly 0, would fall silent.
    if (muted_ == 0)
        return;
    if (--muted_ == 0)
        for (TreeObserver* o : observers_)
            o->AfterReset();
}

NodeId PresentationTree::FirstChild(NodeId id) const {
    return Child(id, 0);
}

NodeId PresentationTree::LastChild(NodeId id) const {
    const Slot& s = slot(id);
    return s.childCount == 0 ? kNoNode : kids_[s.firstChild + s.childCount - 1];
}

NodeId PresentationTree::NextSibling(NodeId id) const {
    NodeId p = slot(id).parent;
    // Child answers kNoNode for a row past the end, so the last sibling needs no test of its own.
    return p == kNoNode ? kNoNode : Child(p, slot(id).row + 1);
}

NodeId PresentationTree::PrevSibling(NodeId id) const {
    NodeId p = slot(id).parent;
    // The root and the top of a detached subtree have no parent, hence no siblings.
    if (p == kNoNode)
        return kNoNode;
    uint32_t r = slot(id).row;
    return r > 0 ? kids_[slot(p).firstChild + r - 1] : kNoNode;
}

// Walks the parent links, so the cost is the depth itself. Inside a detached subtree the count
// stops at that subtree's top.
uint32_t PresentationTree::Depth(NodeId id) const {
    uint32_t d = 0;
    for (NodeId p = slot(id).parent; p != kNoNode; p = slot(p).parent)
        ++d;
    return d;
}

// --- Labels ---

void PresentationTree::LabelStore::newBlock(size_t bytes) {
    // Each block at least as large as everything stored so far, so that there are few.
    const size_t size = std::max({bytes, kMinBlock, std::min<size_t>(stored_, size_t{64} << 20)});
    // Earlier blocks stay allocated and unmoved, so stored label pointers remain good. Whatever
    // room was left in the previous block is abandoned and is not counted as garbage. With 1 MiB
    // stored, a 10-byte label that does not fit opens a 1 MiB block.
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    next_ = blocks_.back().get();
    end_ = next_ + size;
}

void PresentationTree::LabelStore::Reserve(size_t bytes) {
    if (static_cast<size_t>(end_ - next_) < bytes)
        newBlock(bytes);
}

const char* PresentationTree::LabelStore::StoreJoined(std::string_view first,
                                                      std::string_view middle,
                                                      std::string_view last) {
    const size_t size = first.size() + middle.size() + last.size();
    // An empty label takes no bytes and is held as a null pointer with size 0, which Label turns
    // into an empty view.
    if (size == 0)
        return nullptr;
    if (static_cast<size_t>(end_ - next_) < size)
        newBlock(size);
    char* at = next_;
    // The emptiness tests matter because an empty view may hold a null pointer, which memcpy must
    // not receive even for zero bytes. Pieces of 2, 1 and 3 bytes land at offsets 0, 2 and 3.
    if (!first.empty())
        std::memcpy(at, first.data(), first.size());
    if (!middle.empty())
        std::memcpy(at + first.size(), middle.data(), middle.size());
    if (!last.empty())
        std::memcpy(at + first.size() + middle.size(), last.data(), last.size());
    next_ += size;
    stored_ += size;
    return at;
}

// Relies on live() being the sum of labelSize over the slots not Free, which holds as long as
// every label given up goes through Release. Detached nodes keep their labels, so they are copied
// too.
void PresentationTree::LabelStore::Pack(std::vector<Slot>& slots) {
    const size_t size = live();
    auto block = std::make_unique_for_overwrite<char[]>(std::max<size_t>(size, 1));
    char* at = block.get();
    for (Slot& s : slots) {
        if (s.state == State::Free || s.labelSize == 0)
            continue;
        std::memcpy(at, s.label, s.labelSize);
        s.label = at;
        at += s.labelSize;
    }
    // The old blocks may go only now, since the loop above was still reading from them.
    blocks_.clear();
    blocks_.push_back(std::move(block));
    // The new block is exactly full, so next_ equals end_ and the next non-empty label opens a
    // fresh block.
    next_ = at;
    end_ = at;
    stored_ = size;
    garbage_ = 0;
}

void PresentationTree::LabelStore::Clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    next_ = end_ = nullptr;
    stored_ = garbage_ = 0;
}

// Does not pack, even when the garbage calls for it; SetLabel and Purge do that once the slots are
// consistent. If storing throws, the slot still has its old label.
void PresentationTree::setLabelText(Slot& s, std::string_view label) {
    if (label.size() > std::numeric_limits<uint32_t>::max())
        throw std::length_error("the label is too long");
    // The new text is stored before the old one is given up: label may be a view of it.
    const char* stored = labels_.Store(label);
    labels_.Release(s.labelSize);
    s.label = stored;
    s.labelSize = static_cast<uint32_t>(label.size());
}

// --- Lists of children ---

namespace {
// Gaps in the lists of children are packed away once there are more of them than this and
// than entries in use.
constexpr size_t kPackLists = 4096;
} // namespace

// Ensures room only; childCount and the entries in use stay the same. Room at least doubles, so
// repeated appends seldom move the list: a full list of 4 that needs a fifth entry gets room for
// 8, and an empty one starts with 4.
void PresentationTree::growList(NodeId parent, uint32_t more) {
    Slot& s = slot(parent);
    const uint64_t need = uint64_t{s.childCount} + more;
    if (need <= s.childRoom)
        return;
    const uint64_t room = std::max<uint64_t>({need, uint64_t{s.childRoom} * 2, 4});
    if (room > std::numeric_limits<uint32_t>::max())
        throw std::length_error("presentation tree is full");
    // A list whose room ends exactly at the end of kids_ has nothing behind it to overwrite, so it
    // is extended without a copy and without leaving a gap.
    if (s.childRoom > 0 && s.firstChild + uint64_t{s.childRoom} == kids_.size()) {
        // The last list grows where it is.
        if (kids_.size() + (room - s.childRoom) > std::numeric_limits<uint32_t>::max())
            throw std::length_error("presentation tree is full");
        kids_.resize(kids_.size() + (room - s.childRoom), kNoNode);
        s.childRoom = static_cast<uint32_t>(room);
        return;
    }
    // Offsets into kids_ are 32-bit. Packing first may win back enough gaps to fit before the tree
    // is declared full.
    if (kids_.size() + room > std::numeric_limits<uint32_t>::max()) {
        packLists();
        if (kids_.size() + room > std::numeric_limits<uint32_t>::max())
            throw std::length_error("presentation tree is full");
    }
    const size_t at = kids_.size();
    kids_.resize(at + room, kNoNode);
    Slot& t = slot(parent);
    std::copy_n(kids_.begin() + t.firstChild, t.childCount, kids_.begin() + at);
    // The whole old room becomes a gap, not just its used entries, because packLists also carries
    // over whole rooms.
    kidsGarbage_ += t.childRoom;
    t.firstChild = static_cast<uint32_t>(at);
    t.childRoom = static_cast<uint32_t>(room);
    if (kidsGarbage_ > kPackLists && kidsGarbage_ > kids_.size() - kidsGarbage_)
        packLists();
}

// Links the child into the list and sets its row, but leaves its parent field to the caller.
// Inserting at row 1 of A B C gives A X B C, and rows 1 to 3 are rewritten.
void PresentationTree::insertChild(NodeId parent, uint32_t row, NodeId child) {
    growList(parent, 1);
    Slot& s = slot(parent);
    auto first = kids_.begin() + s.firstChild;
    // Copies from the back because source and target overlap; going forwards would overwrite
    // entries not yet moved.
    std::copy_backward(first + row, first + s.childCount, first + s.childCount + 1);
    first[row] = child;
    ++s.childCount;
    renumberFrom(parent, row);
}

// The list keeps its room, so nothing is added to kidsGarbage_ and a later insert can reuse the
// entry.
void PresentationTree::eraseChild(NodeId parent, uint32_t row) {
    Slot& s = slot(parent);
    auto first = kids_.begin() + s.firstChild;
    std::copy(first + row + 1, first + s.childCount, first + row);
    --s.childCount;
    renumberFrom(parent, row);
}

void PresentationTree::releaseList(Slot& s) {
    kidsGarbage_ += s.childRoom;
    // A room of 0 makes packLists skip the slot, so the released entries are dropped at the next
    // packing.
    s.firstChild = s.childCount = s.childRoom = 0;
}

void PresentationTree::packLists() {
    // Each list keeps its room; only the gaps between lists go.
    std::vector<NodeId> packed;
    packed.reserve(kids_.size() - kidsGarbage_);
    for (Slot& s : slots_) {
        if (s.childRoom == 0)
            continue;
        const size_t at = packed.size();
        // Offsets are read from the old kids_ while packed fills up, so kids_ must not be replaced
        // before the loop is done. Spare entries are copied along with used ones.
        packed.insert(packed.end(), kids_.begin() + s.firstChild,
                      kids_.begin() + s.firstChild + s.childRoom);
        s.firstChild = static_cast<uint32_t>(at);
    }
    kids_ = std::move(packed);
    kidsGarbage_ = 0;
}

void PresentationTree::packIfWasteful() {
    // With 10000 entries of which 6000 are gaps, 6000 exceeds both 4096 and the 4000 in use, so
    // the lists are packed. With 20000 entries the same gaps stay.
    if (kidsGarbage_ > kPackLists && kidsGarbage_ > kids_.size() - kidsGarbage_)
        packLists();
    if (labels_.WantsPacking())
        labels_.Pack(slots_);
}

// Restores the rule that a node's row equals its index in its parent's list. Rows before the given
// one are taken to be right already.
void PresentationTree::renumberFrom(NodeId parent, uint32_t row) {
    const Slot& p = slot(parent);
    const NodeId* c = kids_.data() + p.firstChild;
    for (uint32_t r = row; r < p.childCount; ++r)
        slots_[c[r]].row = r;
}

// --- Node data ---

void PresentationTree::SetLabel(NodeId id, std::string_view label) {
    setLabelText(slot(id), label);
    // Packing comes before the notice, so an observer that reads the label gets a pointer into the
    // final block.
    if (labels_.WantsPacking())
        labels_.Pack(slots_);
    // Detached nodes change silently, since observers were told they left the tree.
    if (slot(id).state == State::Attached)
        notify([&](TreeObserver& o) { o.NodeChanged(id); });
}

void PresentationTree::SetData(NodeId id, uint32_t data) {
    slot(id).data = data;
    if (slot(id).state == State::Attached)
        notify([&](TreeObserver& o) { o.NodeChanged(id); });
}

void PresentationTree::SetKind(NodeId id, NodeKind kind) {
    slot(id).kind = kind;
    if (slot(id).state == State::Attached)
        notify([&](TreeObserver& o) { o.NodeChanged(id); });
}

void PresentationTree::SetExpanded(NodeId id, bool expanded) {
    // Setting the same value again sends no notice, unlike SetLabel, SetData and SetKind.
    if (slot(id).expanded == expanded)
        return;
    slot(id).expanded = expanded;
    if (slot(id).state == State::Attached)
        notify([&](TreeObserver& o) { o.ExpandedChanged(id, expanded); });
}

// --- Structure ---

NodeId PresentationTree::allocate(NodeKind kind, uint32_t data, std::string_view label,
                                  NodeId parent, State state) {
    // Keeps ids below kNoNode, so a real node can never be taken for the "none" value.
    if (slots_.size() >= kNoNode - 1)
        throw std::length_error("presentation tree is full");
    // The id is the next index and Free slots are not reused. The new node records its parent but
    // is not yet in that parent's list; insertChild does that.
    const NodeId id = static_cast<NodeId>(slots_.size());
    Slot& s = slots_.emplace_back();
    setLabelText(s, label);
    s.kind = kind;
    s.data = data;
    s.parent = parent;
    s.state = state;
    if (state == State::Attached)
        ++count_;
    return id;
}

// Uses its own stack rather than recursion, so a very deep tree cannot exhaust the call stack.
// Callers add the returned number to count_ or subtract it.
size_t PresentationTree::markSubtree(NodeId id, State state) {
    size_t n = 0;
    std::vector<NodeId> stack{id};
    while (!stack.empty()) {
        const NodeId top = stack.back();
        stack.pop_back();
        Slot& s = slots_[top];
        s.state = state;
        ++n;
        stack.insert(stack.end(), kids_.begin() + s.firstChild,
                     kids_.begin() + s.firstChild + s.childCount);
    }
    return n;
}

NodeId PresentationTree::InsertRoot(PresentationNode node) {
    if (root_ != kNoNode)
        return kNoNode;
    notify([&](TreeObserver& o) { o.BeforeInsert(kNoNode, 0); });
    root_ = allocate(node.kind, node.data, node.label, kNoNode, State::Attached);
    notify([&](TreeObserver& o) { o.AfterInsert(root_); });
    return root_;
}

NodeId PresentationTree::AppendChild(NodeId parent, PresentationNode node) {
    // The check must come first because ChildCount indexes the slots without testing the id.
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
    // Room first, so that a full tree is refused before anyone hears of the insert.
    growList(parent, 1);
    notify([&](TreeObserver& o) { o.BeforeInsert(parent, row); });
    NodeId id = allocate(node.kind, node.data, node.label, parent, State::Attached);
    // The growList call inside finds the room made above and does nothing, so the row announced to
    // observers still fits.
    insertChild(parent, row, id);
    notify([&](TreeObserver& o) { o.AfterInsert(id); });
    return id;
}

NodeId PresentationTree::CreateDetached(PresentationNode node) {
    // Without a parent the node counts as the top of a detached subtree, which is what Attach and
    // Purge require. It is left out of NodeCount until attached.
    return allocate(node.kind, node.data, node.label, kNoNode, State::Detached);
}

NodeId PresentationTree::AppendDetachedChild(NodeId detachedParent, PresentationNode node) {
    if (!IsDetached(detachedParent))
        return kNoNode;
    growList(detachedParent, 1);
    const NodeId id = allocate(node.kind, node.data, node.label, detachedParent, State::Detached);
    insertChild(detachedParent, ChildCount(detachedParent), id);
    return id;
}

bool PresentationTree::Detach(NodeId id) {
    if (!IsValid(id) || id == root_)
        return false;
    // Sent while the node is still linked, so observers can read its parent and row.
    notify([&](TreeObserver& o) { o.BeforeRemove(id); });
    const NodeId p = slot(id).parent;
    eraseChild(p, slot(id).row);
    // The missing parent marks this node as the subtree's top. Nodes below keep their parents and
    // rows, so Attach needs to relink only this one.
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
    growList(parent, 1);
    notify([&](TreeObserver& o) { o.BeforeInsert(parent, row); });
    insertChild(parent, row, id);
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
        // The children must be pushed before releaseList, which resets the list's offset and
        // count.
        stack.insert(stack.end(), kids_.begin() + s.firstChild,
                     kids_.begin() + s.firstChild + s.childCount);
        releaseList(s);
        labels_.Release(s.labelSize);
        s.label = nullptr;
        s.labelSize = 0;
        s.state = State::Free;
        s.parent = kNoNode;
    }
    packIfWasteful();
}

bool PresentationTree::Move(NodeId id, NodeId newParent, uint32_t newRow) {
    if (!IsValid(id) || !IsValid(newParent) || id == root_)
        return false;
    // Climbs from the new parent to the root. Meeting id on the way, newParent itself included,
    // means the move would make a cycle.
    for (NodeId n = newParent; n != kNoNode; n = slot(n).parent)
        if (n == id)
            return false;
    const NodeId oldParent = slot(id).parent;
    const uint32_t oldRow = slot(id).row;
    // Within one parent the node is not counted: among 4 children the last allowed row is 3. Under
    // another parent with 4 children, row 4 appends.
    const uint32_t limit = ChildCount(newParent) - (oldParent == newParent ? 1 : 0);
    if (newRow > limit || (oldParent == newParent && oldRow == newRow))
        return false;
    // Growing before the notice means that a full tree throws while nothing has been announced or
    // unlinked.
    if (oldParent != newParent)
        growList(newParent, 1);
    notify([&](TreeObserver& o) { o.BeforeMove(id, newParent, newRow); });
    if (oldParent == newParent) {
        // One rotation of the rows between the old place and the new one.
        auto from = kids_.begin() + slot(oldParent).firstChild;
        // Moving row 3 of A B C D to row 1 gives A D B C; the other branch, moving row 0 to row 3,
        // gives B C D A.
        if (newRow < oldRow)
            std::rotate(from + newRow, from + oldRow, from + oldRow + 1);
        else
            std::rotate(from + oldRow, from + oldRow + 1, from + newRow + 1);
        renumberFrom(oldParent, std::min(oldRow, newRow));
    } else {
        eraseChild(oldParent, oldRow);
        insertChild(newParent, newRow, id);
        slot(id).parent = newParent;
    }
    notify([&](TreeObserver& o) { o.AfterMove(id); });
    return true;
}

void PresentationTree::Remove(NodeId id) {
    if (!IsValid(id))
        return;
    // Detach refuses the root, so removing it becomes a full reset, which also drops detached
    // subtrees and changes the generation.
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
    kids_.clear();
    kids_.shrink_to_fit();
    kidsGarbage_ = 0;
    labels_.Clear();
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
    std::swap(kids_, other.kids_);
    std::swap(kidsGarbage_, other.kidsGarbage_);
    std::swap(labels_, other.labels_);
    std::swap(root_, other.root_);
    std::swap(count_, other.count_);
    // Both trees now hold ids from elsewhere, so each needs a new number. The observer lists and
    // mute counts are not exchanged.
    generation_ = NewGeneration();
    other.generation_ = NewGeneration();
    notify([](TreeObserver& o) { o.AfterReset(); });
}

void PresentationTree::Reserve(size_t n) {
    slots_.reserve(n);
}

// --- Building in pre-order ---

std::unique_ptr<Prefault> PresentationTree::ReserveAhead(size_t nodes, size_t labelBytes,
                                                         size_t ahead, bool paced) {
    slots_.reserve(slots_.size() + nodes);
    kids_.reserve(kids_.size() + nodes);
    labels_.Reserve(labelBytes);
    // The share of each block the first `ahead` nodes are likely to fill.
    const double share = nodes == 0 ? 0.0 : std::min(1.0, static_cast<double>(ahead) / nodes);
    auto part = [share](void* data, size_t bytes) {
        // With nodes 4000 and ahead 1000 the share is 0.25, so a quarter of each block's free
        // bytes is handed over. The blocks are raw addresses of spare capacity, so a reallocation
        // would leave them pointing at freed memory.
        return Prefault::Block{data, static_cast<size_t>(static_cast<double>(bytes) * share)};
    };
    auto room = [&part](auto& v) {
        return part(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(v[0]));
    };
    const Prefault::Block labels = labels_.Room();
    return std::make_unique<Prefault>(
        std::vector<Prefault::Block>{room(slots_), room(kids_), part(labels.data, labels.bytes)},
        paced ? ahead : 0);
}

// The report interval is clamped: 100 nodes give 1, 100000 give 390, and 10 million give the upper
// limit of 4096.
PresentationTree::Builder::Builder(PresentationTree& tree, size_t nodes, size_t labelBytes)
    : tree_(tree), prefault_(tree_.ReserveAhead(nodes, labelBytes, nodes, true)),
      reportEvery_(std::clamp<size_t>(nodes / kReports, 1, kMaxReportEvery)) {}

PresentationTree::Builder::~Builder() {
    // Dropped first because it refers to the tree's reserved room, which Finish may reallocate and
    // Clear frees.
    prefault_.reset();
    try {
        Finish();
    } catch (...) {
        // No room left to write the lists: an empty tree rather than a broken one.
        tree_.Clear();
    }
}

NodeId PresentationTree::Builder::AddJoined(uint32_t depth, NodeKind kind, uint32_t data,
                                            std::string_view first, std::string_view middle,
                                            std::string_view last, bool expanded) {
    // A depth beyond path_.size() would skip a level and leave the node without a parent.
    if (depth > path_.size() || (depth == 0 && tree_.root_ != kNoNode))
        return kNoNode;
    // Most nodes left here are leaves, whose lists are empty.
    while (path_.size() > depth) {
        // Depths 0, 1, 2, 1 make nodes 0 to 3. When node 3 arrives, leaf 2 is popped and node 1 is
        // closed, writing list 2 to kids_. Node 3 then gets row 1 under node 0, and Finish appends
        // list 1, 3.
        if (path_.back().start == pending_.size())
            path_.pop_back();
        else
            close();
    }
    const size_t labelSize = first.size() + middle.size() + last.size();
    if (labelSize > std::numeric_limits<uint32_t>::max())
        throw std::length_error("the label is too long");
    if (tree_.slots_.size() >= kNoNode - 1)
        throw std::length_error("presentation tree is full");
    const NodeId id = static_cast<NodeId>(tree_.slots_.size());
    if (--untilReport_ == 0) {
        untilReport_ = reportEvery_;
        prefault_->Reached(id);
    }
    Slot& s = tree_.slots_.emplace_back();
    s.label = tree_.labels_.StoreJoined(first, middle, last);
    s.labelSize = static_cast<uint32_t>(labelSize);
    s.data = data;
    s.kind = kind;
    s.state = State::Attached;
    s.expanded = expanded;
    ++tree_.count_;
    if (depth == 0) {
        tree_.root_ = id;
    } else {
        // After the loop above, the path holds exactly depth entries, so its last one is the
        // parent.
        const Open& parent = path_.back();
        s.parent = parent.node;
        s.row = static_cast<uint32_t>(pending_.size() - parent.start);
        pending_.push_back(id);
    }
    // Taken after the node itself was added to pending_, so start points to where its own children
    // will begin.
    path_.push_back({id, pending_.size()});
    return id;
}

// Writes the list of children of the deepest node on the path and leaves it.
void PresentationTree::Builder::close() {
    const Open& open = path_.back();
    const size_t n = pending_.size() - open.start;
    if (n > 0) {
        // The tree was empty and every node is in one list at most, so the offsets fit.
        Slot& s = tree_.slot(open.node);
        s.firstChild = static_cast<uint32_t>(tree_.kids_.size());
        // Room equals count, with no spare, so the first later insert under this node makes
        // growList enlarge or move the list.
        s.childCount = s.childRoom = static_cast<uint32_t>(n);
        tree_.kids_.insert(tree_.kids_.end(), pending_.begin() + static_cast<ptrdiff_t>(open.start),
                           pending_.end());
        // Cuts off the written children, so the parent's own children are again at the end of
        // pending_.
        pending_.resize(open.start);
    }
    path_.pop_back();
}

// Closes from the deepest node up to the root. A second call finds the path empty and does
// nothing, so the destructor may run it after an explicit call.
void PresentationTree::Builder::Finish() {
    while (!path_.empty())
        close();
}

} // namespace kelvane
