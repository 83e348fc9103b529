/*
 * Builds the GroupDesign from the participants table. It strips an optional sub- from each id,
 * rejects empty or duplicate ids, and sets aside rows whose group is empty or n/a. Each remaining
 * subject gets the index of its value among the sorted distinct values. It then resolves the
 * contrast and requires at least two groups of at least two members each, reporting each problem
 * as a DesignError that names the file, column or group.
 */
#include "groupdesign.h"

#include "grouperrors.h"

#include "tsv.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

// Joins with a comma and a space: a, b, c from three items, and an empty string from none.
std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

} // namespace

std::vector<int> GroupDesign::members(int g) const
{
    std::vector<int> rows;
    // Scans all subjects, so the positions come back in table order.
    for (std::size_t i = 0; i < group.size(); ++i)
        if (group[i] == g)
            rows.push_back(static_cast<int>(i));
    return rows;
}

GroupDesign readDesign(const std::filesystem::path& participants, const std::string& groupColumn,
                       const std::vector<std::string>& contrast)
{
    const std::string file = participants.string();
    engine::TsvTable table;
    // A read failure is rethrown as DesignError, so an unusable table exits with status 2.
    try {
        table = engine::readTsv(file);
    } catch (const std::exception& e) {
        throw DesignError(std::string("participants table ") + e.what());
    }
    const int idColumn = table.column("participant_id");
    if (idColumn < 0)
        throw DesignError(file + ": no column participant_id");
    const int column = table.column(groupColumn);
    if (column < 0)
        throw DesignError(file + ": unknown column \"" + groupColumn + "\" (columns: " + joined(table.header) + ")");

    GroupDesign design;
    std::set<std::string> seen;
    std::vector<std::string> values;
    for (const auto& row : table.rows) {
        std::string id = row[static_cast<std::size_t>(idColumn)];
        // rfind at position 0 tests for a prefix, so sub-01 and 01 both become 01. The same
        // subject written both ways is therefore caught as a duplicate.
        if (id.rfind("sub-", 0) == 0)
            id.erase(0, 4);
        if (id.empty())
            throw DesignError(file + ": a row without participant_id");
        if (!seen.insert(id).second)
            throw DesignError(file + ": participant sub-" + id + " is listed twice");
        const std::string& value = row[static_cast<std::size_t>(column)];
        if (value.empty() || value == "n/a") {
            design.unassigned.push_back(id);
            continue;
        }
        design.subjects.push_back(id);
        values.push_back(value);
    }
    // Sorting makes the indices and the default contrast alphabetical: values B, A, B, A give
    // names A, B and indices 1, 0, 1, 0.
    design.groupNames = values;
    std::sort(design.groupNames.begin(), design.groupNames.end());
    design.groupNames.erase(std::unique(design.groupNames.begin(), design.groupNames.end()), design.groupNames.end());
    if (design.groupNames.size() < 2)
        throw DesignError(file + ": column \"" + groupColumn + "\" has " +
                          (design.groupNames.empty() ? std::string("no value")
                                                     : "the single value \"" + design.groupNames.front() + "\"") +
                          "; the group level compares two or more groups");
    // Returns groupNames.size() for an unknown name; the contrast check below reports that as an
    // empty group.
    auto indexOf = [&](const std::string& name) {
        return static_cast<int>(std::find(design.groupNames.begin(), design.groupNames.end(), name) -
                                design.groupNames.begin());
    };
    for (const auto& v : values)
        design.group.push_back(indexOf(v));

    if (contrast.empty()) {
        // Without --contrast, the defaults 0 and 1 from GroupDesign are kept, which is allowed
        // only with exactly two groups.
        if (design.groupNames.size() != 2)
            throw DesignError(file + ": column \"" + groupColumn + "\" has " +
                              std::to_string(design.groupNames.size()) + " groups (" + joined(design.groupNames) +
                              "); name the two compared with --contrast A,B");
    } else {
        if (contrast.size() != 2 || contrast[0] == contrast[1])
            throw DesignError("--contrast needs two different groups, as A,B");
        for (const auto& name : contrast)
            if (indexOf(name) == static_cast<int>(design.groupNames.size()))
                throw DesignError("--contrast: group \"" + name + "\" is empty: no participant of " + file + " has " +
                                  groupColumn + " = " + name + " (groups: " + joined(design.groupNames) + ")");
        design.contrastA = indexOf(contrast[0]);
        design.contrastB = indexOf(contrast[1]);
    }
    // Checked for every group, since PERMANOVA uses all of them. rows is never empty here, because
    // each name came from some subject's value, so rows[0] exists.
    for (int g = 0; g < static_cast<int>(design.groupNames.size()); ++g) {
        const std::vector<int> rows = design.members(g);
        if (rows.size() < 2)
            throw DesignError(file + ": group \"" + design.groupNames[static_cast<std::size_t>(g)] +
                              "\" has a single participant (sub-" + design.subjects[static_cast<std::size_t>(rows[0])] +
                              "); every group needs at least two");
    }
    return design;
}
