/*
 * Lists the visible nodes in pre-order with an explicit stack; a collapsed node is listed itself,
 * but nothing below it.
 */
#include "support/shown_by_walk.h"

namespace kelvane::test {

std::vector<NodeId> ShownByWalk(const PresentationTree& t) {
    std::vector<NodeId> rows;
    if (t.Empty())
        return rows;
    std::vector<NodeId> stack{t.Root()};
    while (!stack.empty()) {
        const NodeId n = stack.back();
        stack.pop_back();
        rows.push_back(n);
        // Children are pushed last to first, so child 0 is popped next. With no children the
        // unsigned counter stops at once.
        if (t.IsExpanded(n))
            for (uint32_t i = t.ChildCount(n); i-- > 0;)
                stack.push_back(t.Child(n, i));
    }
    return rows;
}

} // namespace kelvane::test
