#pragma once
// Runs body(begin, end) over [0, count) in `threads` contiguous chunks, one std::thread per chunk
// beyond the first (which runs on the calling thread). The body must only write to its own range.
#include <functional>

namespace groupstats {

void parallelFor(int count, int threads, const std::function<void(int begin, int end)>& body);

} // namespace groupstats
