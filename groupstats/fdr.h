#pragma once
// Benjamini-Hochberg adjusted p-values (q-values).
#include <vector>

namespace groupstats {

// q_(i) = min over j >= i of p_(j) m / j, capped at 1, over the m finite p-values sorted ascending.
// A NaN p (an untestable feature) gets a NaN q and is not counted in m.
std::vector<double> benjaminiHochberg(const std::vector<double>& p);

} // namespace groupstats
