#pragma once
// Events tables to the volume selections that are estimated: the whole run, one selection per
// condition (its events' volumes joined) and one per event row.
#include "settings.h"

#include <string>
#include <utility>
#include <vector>

namespace engine {

struct Event
{
    double onset = 0;      // seconds
    double duration = 0;   // seconds
    std::string trialType; // "n/a" when the table has no trial_type or the cell is missing
};

// Reads `onset`, `duration` and (optional) `trial_type`; a missing column, a missing or
// non-numeric onset or duration, or a negative duration is an error naming the file and row.
// Rows come back in onset order (a stable sort, so equal onsets keep the table's order).
std::vector<Event> readEvents(const std::string& path);

// Volumes [start, end), counted from 0.
using VolumeRanges = std::vector<std::pair<int, int>>;

struct Selection
{
    Scope scope = Scope::Run;
    std::string condition; // trial_type for condition and interval scopes
    std::string label;     // "run", the condition in letters and digits, or "interval<k>"
    VolumeRanges ranges;   // sorted, disjoint
    int volumeCount() const;
};

// Volume k (acquired from k * tr) belongs to an event when onset <= k * tr < onset + duration.
// For each requested scope in order: Run gives one selection; Condition one per trial_type in
// order of first onset (events of trial_type "n/a" belong to none); Interval one per event row
// in onset order, labelled interval1, interval2, ... An event that ends after the run's last
// volume (onset + duration > volumes * tr) is an error: the table does not belong to this run.
// Condition names that collide once reduced to letters and digits are an error too.
std::vector<Selection> selectVolumes(const std::vector<Event>& events, double tr, int volumes,
                                     const std::vector<Scope>& scopes, const std::string& eventsPath);

// The condition name reduced to ASCII letters and digits ("go-left" -> "goleft").
std::string scopeLabel(const std::string& condition);

} // namespace engine
