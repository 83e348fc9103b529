#pragma once
// Tab-separated tables as BIDS writes them: a header line, UTF-8, "n/a" for a missing value.
#include <string>
#include <vector>

namespace engine {

struct TsvTable
{
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows; // every row has header.size() cells

    // Index of the named column, or -1.
    int column(const std::string& name) const;
};

// Reads a table; a row with a different number of cells than the header, an empty file or an
// unreadable file is an error (std::runtime_error naming the file and the line).
TsvTable readTsv(const std::string& path);

// A cell as a number: "n/a" (and an empty cell) is NaN; anything else that is not a whole
// number is an error naming `what`.
double parseCell(const std::string& cell, const std::string& what);

// 9 significant digits (a float reads back exactly, a double to 1e-9 relative), "n/a" for
// NaN and infinities, independent of the C locale.
std::string formatNumber(double value);

} // namespace engine
