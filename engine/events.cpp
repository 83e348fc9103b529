/*
 * Reads an events table into onset-sorted Event records and turns them into the volume selections
 * of one run. selectVolumes first rejects any event that ends past the run. It then builds, for
 * each requested scope in order, either one whole-run Selection, one Selection per trial_type with
 * its events' ranges merged, or one Selection per event. volumesOf maps seconds to half-open
 * volume ranges, and merged sorts and joins them, so the ranges of every condition and interval
 * selection are ascending and disjoint.
 */
#include "events.h"

#include "tsv.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>

namespace engine {
namespace {

// Default stream formatting (six significant digits), used only in error messages.
std::string seconds(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// Volumes k with onset <= k * tr < onset + duration, clipped to the run.
std::pair<int, int> volumesOf(const Event& event, double tr, int volumes)
{
    // Relative slack so that an onset written as 12.0 for k * tr = 12.000000000001 still counts.
    const double eps = 1e-9;
    // first is the smallest k with k * tr >= onset, and end the smallest with k * tr >= onset +
    // duration, so the end is excluded. Example: tr 2, onset 3, duration 4 give first = ceil(1.5)
    // = 2 and end = ceil(3.5) = 4, which are volumes 2 and 3.
    const int first = std::max(0, static_cast<int>(std::ceil(event.onset / tr - eps)));
    const int end = std::min(volumes, static_cast<int>(std::ceil((event.onset + event.duration) / tr - eps)));
    // A zero-duration event, or one clipped away entirely, gives an empty range with end equal to
    // first.
    return {first, std::max(first, end)};
}

VolumeRanges merged(std::vector<std::pair<int, int>> ranges)
{
    // Sorting by start lets each range merge only with the last one kept, and empty ranges are
    // dropped. Touching ranges join too: {4,6}, {0,2}, {2,3} become {0,3}, {4,6}.
    std::sort(ranges.begin(), ranges.end());
    VolumeRanges out;
    for (const auto& r : ranges) {
        if (r.first >= r.second)
            continue;
        if (!out.empty() && r.first <= out.back().second)
            out.back().second = std::max(out.back().second, r.second);
        else
            out.push_back(r);
    }
    return out;
}

} // namespace

int Selection::volumeCount() const
{
    int n = 0;
    for (const auto& r : ranges)
        n += r.second - r.first;
    return n;
}

std::vector<Event> readEvents(const std::string& path)
{
    const TsvTable table = readTsv(path);
    // A negative index means the header lacks that column; trial_type may be absent, onset and
    // duration may not.
    const int onset = table.column("onset");
    const int duration = table.column("duration");
    const int trialType = table.column("trial_type");
    if (onset < 0 || duration < 0)
        throw std::runtime_error(path + ": the columns \"onset\" and \"duration\" are required");
    std::vector<Event> events;
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const auto& row = table.rows[i];
        // Rows are numbered from 1 in messages.
        const std::string where = path + " row " + std::to_string(i + 1);
        Event e;
        e.onset = parseCell(row[onset], where + " onset");
        e.duration = parseCell(row[duration], where + " duration");
        if (!std::isfinite(e.onset) || !std::isfinite(e.duration))
            throw std::runtime_error(where + ": onset and duration must be numbers");
        if (e.duration < 0)
            throw std::runtime_error(where + ": negative duration");
        // A missing column or an empty cell both become "n/a", which selectVolumes assigns to no
        // condition.
        e.trialType = trialType >= 0 && !row[trialType].empty() ? row[trialType] : "n/a";
        events.push_back(std::move(e));
    }
    // Equal onsets keep the table's order, which fixes the interval numbering.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.onset < b.onset; });
    return events;
}

std::string scopeLabel(const std::string& condition)
{
    std::string label;
    for (char c : condition)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            label += c;
    return label;
}

std::vector<Selection> selectVolumes(const std::vector<Event>& events, double tr, int volumes,
                                     const std::vector<Scope>& scopes, const std::string& eventsPath)
{
    const double runEnd = volumes * tr;
    for (const Event& e : events)
        if (e.onset + e.duration > runEnd * (1 + 1e-9))
            throw std::runtime_error(eventsPath + ": the event at " + seconds(e.onset) + " s lasting " +
                                     seconds(e.duration) + " s ends after the run (" + std::to_string(volumes) +
                                     " volumes of " + seconds(tr) + " s = " + seconds(runEnd) + " s)");

    std::vector<Selection> out;
    for (Scope scope : scopes) {
        if (scope == Scope::Run) {
            Selection s;
            s.scope = Scope::Run;
            s.label = "run";
            // A run of zero volumes still yields a Run selection, with no ranges.
            if (volumes > 0)
                s.ranges = {{0, volumes}};
            out.push_back(std::move(s));
        } else if (scope == Scope::Condition) {
            std::vector<std::string> order;
            // The map gathers each trial_type's ranges, while `order` records first appearance,
            // which is onset order because the events are sorted.
            std::map<std::string, std::vector<std::pair<int, int>>> volumesOfCondition;
            for (const Event& e : events) {
                if (e.trialType == "n/a")
                    continue;
                auto [it, inserted] = volumesOfCondition.try_emplace(e.trialType);
                if (inserted)
                    order.push_back(e.trialType);
                it->second.push_back(volumesOf(e, tr, volumes));
            }
            std::map<std::string, std::string> conditionOfLabel;
            for (const std::string& condition : order) {
                Selection s;
                s.scope = Scope::Condition;
                s.condition = condition;
                s.label = scopeLabel(condition);
                if (s.label.empty())
                    throw std::runtime_error(eventsPath + ": the trial_type \"" + condition +
                                             "\" has no letter or digit to name its outputs");
                // Two trial_types reducing to one label, such as "go-left" and "go_left" both
                // becoming "goleft", are rejected here.
                auto [it, inserted] = conditionOfLabel.emplace(s.label, condition);
                if (!inserted)
                    throw std::runtime_error(eventsPath + ": the trial_types \"" + it->second + "\" and \"" +
                                             condition + "\" would both be written as \"" + s.label + "\"");
                s.ranges = merged(volumesOfCondition[condition]);
                out.push_back(std::move(s));
            }
        } else {
            for (std::size_t i = 0; i < events.size(); ++i) {
                Selection s;
                s.scope = Scope::Interval;
                s.condition = events[i].trialType;
                // The index counts every event, including "n/a" ones, so intervalk is the k-th row
                // in onset order.
                s.label = "interval" + std::to_string(i + 1);
                s.ranges = merged({volumesOf(events[i], tr, volumes)});
                out.push_back(std::move(s));
            }
        }
    }
    return out;
}

} // namespace engine
