// The order in which stored entries go into the stream: ascending key under HeadwordLess.
#pragma once

#include <cstdint>
#include <vector>

#include "sort/EntryStore.h"

namespace quillory {

// Entry indices of `store` by ascending key. The keys must hold no 0x00, as the stream's
// keys never do, and be unique under the ordering.
std::vector<std::uint32_t> SortedOrder(const EntryStore& store, bool ignoreCase);

}  // namespace quillory
