/*
 * Splits [0, count) into contiguous chunks and runs the first on the calling thread and the rest
 * on new threads. It joins all of them, then rethrows the exception of the lowest-numbered chunk
 * that failed.
 */
#include "parallelfor.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace groupstats {

void parallelFor(int count, int threads, const std::function<void(int begin, int end)>& body)
{
    if (count <= 0)
        return;
    // There are never more chunks than items, so no chunk is empty; a thread count of 0 or less
    // runs serially.
    const int chunks = std::clamp(threads, 1, count);
    std::vector<std::thread> workers;
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(chunks));
    auto run = [&](int c) {
        // long long keeps count * c from overflowing int. For example, count 10 in 3 chunks gives
        // [0,3), [3,6) and [6,10).
        const int begin = static_cast<int>(static_cast<long long>(count) * c / chunks);
        const int end = static_cast<int>(static_cast<long long>(count) * (c + 1) / chunks);
        try {
            body(begin, end);
        } catch (...) {
            errors[static_cast<std::size_t>(c)] = std::current_exception();
        }
    };
    workers.reserve(static_cast<std::size_t>(chunks - 1));
    for (int c = 1; c < chunks; ++c)
        workers.emplace_back(run, c);
    run(0);
    for (auto& w : workers)
        w.join();
    for (const auto& e : errors)
        if (e)
            std::rethrow_exception(e);
}

} // namespace groupstats
