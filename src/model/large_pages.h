#pragma once
#include <cstddef>

namespace kelvane {

// Asks the system to back a large block of memory that is about to be filled for the first
// time with 2 MiB pages instead of 4 KiB ones. A document of a million nodes fills a few
// hundred megabytes of fresh memory when it is loaded, saved or published, and every first
// touch of a small page is a fault of its own: tens of thousands of them, which took about
// as long as the work itself. With large pages there are a few hundred.
//
// Only the whole large pages inside the block are affected, blocks under 8 MiB are left
// alone, and where the system offers no such pages nothing happens. A hint only: the
// memory and its contents stay as they are.
void PreferLargePages(void* data, size_t bytes);

} // namespace kelvane
