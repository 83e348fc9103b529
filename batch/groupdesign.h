#pragma once
// Who belongs to which group: a column of the participants table, and the two groups compared.
#include <filesystem>
#include <string>
#include <vector>

struct GroupDesign
{
    std::vector<std::string> subjects;   // labels without "sub-", in the table's order, each with a group
    std::vector<int> group;              // per subject, an index into groupNames
    std::vector<std::string> groupNames; // sorted
    int contrastA = 0;                   // the two groups of the two-sample tests (A - B)
    int contrastB = 1;
    std::vector<std::string> unassigned; // subjects whose group is "n/a" or empty: left out

    std::vector<int> members(int g) const; // positions in `subjects`
};

// Reads `participants` (column participant_id, "sub-" optional) and the column `groupColumn`.
// `contrast` is empty (the two values, when there are exactly two) or the names of two groups.
// Every group needs two or more subjects. Throws DesignError with a message naming the file, the
// column or the group.
GroupDesign readDesign(const std::filesystem::path& participants, const std::string& groupColumn,
                       const std::vector<std::string>& contrast);
