/*
 * Reads tab-separated tables into a header and rows of string cells, and converts single cells to
 * and from numbers. readTsv takes the first line as the header and requires every later non-empty
 * line to have the same number of cells. parseCell turns one cell into a double, reading an empty
 * cell or "n/a" as NaN. formatNumber writes any non-finite value as "n/a", so a NaN written out
 * reads back as NaN.
 */
#include "tsv.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace engine {
namespace {

// Every tab ends a cell: "a\t\tb" gives three cells with an empty middle one, a trailing tab adds
// an empty last cell, and an empty line gives one empty cell.
std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return cells;
        start = tab + 1;
    }
}

} // namespace

// A repeated header name always resolves to its first position.
int TsvTable::column(const std::string& name) const
{
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] == name)
            return static_cast<int>(i);
    return -1;
}

TsvTable readTsv(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(path + ": cannot be opened");
    TsvTable table;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // getline removes only the newline, so with CRLF endings a carriage return would otherwise
        // stay in the last cell.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3); // a byte-order mark some spreadsheet programs write
        if (table.header.empty()) {
            if (line.empty())
                throw std::runtime_error(path + ": the header line is empty");
            table.header = splitTabs(line);
            continue;
        }
        // Blank lines after the header are skipped wherever they occur, yet `number` still counts
        // them, so error messages give the file's own line numbers.
        if (line.empty())
            continue; // a trailing blank line
        auto cells = splitTabs(line);
        if (cells.size() != table.header.size())
            throw std::runtime_error(path + ": line " + std::to_string(number) + " has " +
                                     std::to_string(cells.size()) + " cells, the header " +
                                     std::to_string(table.header.size()));
        table.rows.push_back(std::move(cells));
    }
    // getline sets failbit at a normal end of file, so only badbit marks a real read error.
    if (in.bad())
        throw std::runtime_error(path + ": read error");
    if (table.header.empty())
        throw std::runtime_error(path + ": the file is empty");
    return table;
}

double parseCell(const std::string& cell, const std::string& what)
{
    if (cell.empty() || cell == "n/a")
        return std::nan("");
    double value = 0;
    const char* first = cell.data();
    const char* last = first + cell.size();
    // from_chars rejects a leading '+', so it is skipped; a lone "+" leaves nothing to parse and
    // throws.
    if (*first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    // Trailing text such as "1.5s" or a space leaves end short of last, and an out-of-range value
    // sets ec, so both throw.
    if (ec != std::errc() || end != last)
        throw std::runtime_error(what + ": \"" + cell + "\" is not a number");
    return value;
}

std::string formatNumber(double value)
{
    if (!std::isfinite(value))
        return "n/a";
    char buffer[32];
    // General format with nine significant digits, for example 0.1 gives "0.1" and 1234567890
    // gives "1.23456789e+09".
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
    if (ec != std::errc())
        return "n/a";
    return std::string(buffer, end);
}

} // namespace engine
