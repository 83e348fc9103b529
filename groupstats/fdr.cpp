/*
 * Computes Benjamini-Hochberg q-values: the non-NaN p-values are ranked with a stable sort, then
 * scanned from the largest rank down, keeping a running minimum of p m / rank so that q never
 * falls as p rises.
 */
#include "fdr.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace groupstats {

std::vector<double> benjaminiHochberg(const std::vector<double>& p)
{
    std::vector<double> q(p.size(), std::numeric_limits<double>::quiet_NaN());
    std::vector<std::size_t> order;
    order.reserve(p.size());
    for (std::size_t i = 0; i < p.size(); ++i)
        if (!std::isnan(p[i]))
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return p[a] < p[b]; });
    const double m = static_cast<double>(order.size());
    // Starting the running minimum at 1.0 is what caps every q at 1.
    double running = 1.0;
    for (std::size_t k = order.size(); k-- > 0;) {
        running = std::min(running, p[order[k]] * m / static_cast<double>(k + 1));
        q[order[k]] = running;
    }
    return q;
}

} // namespace groupstats
