#pragma once
// Finding the BOLD runs of a BIDS dataset (raw or derivative) and the files that belong to
// each: its JSON sidecars (with BIDS inheritance), its events table and its confounds table.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// "key-value" pairs of a BIDS file name in the order they appear, and its suffix
// ("bold", "events", "timeseries").
struct BidsName
{
    std::vector<std::pair<std::string, std::string>> entities;
    std::string suffix;
    std::string extension; // ".nii.gz", ".json", ".tsv"

    std::string entity(const std::string& key) const; // empty when absent
};
// Parses "sub-01_task-rest_run-1_bold.nii.gz"; nullopt when a part is not "key-value".
std::optional<BidsName> parseBidsName(const std::string& fileName);

struct BoldRun
{
    std::filesystem::path bold; // absolute path of the NIfTI file
    std::string relativePath;   // of the NIfTI file, relative to the dataset root
    BidsName name;
    std::string stem;                            // file name without "_bold.nii[.gz]": the outputs' prefix
    std::filesystem::path outputFolder;          // "sub-<L>[/ses-<S>]/func", relative
    std::vector<std::filesystem::path> sidecars; // JSON files that apply, most general first
    std::filesystem::path events;                // empty when the run has none
    std::filesystem::path confounds;             // empty when the run has none

    std::string subject() const { return name.entity("sub"); }
    std::string task() const { return name.entity("task"); }
};

struct Discovery
{
    std::vector<BoldRun> runs;         // ordered by subject, then path
    std::vector<std::string> warnings; // files passed over, with the reason
};

// Every sub-<L>[/ses-<S>]/func/*_bold.nii[.gz] under `root`, limited to the given subject
// labels (without "sub-") and task labels when those lists are not empty. When x.nii and
// x.nii.gz lie side by side, x.nii.gz is the run and the other is passed over with a warning.
Discovery discoverRuns(const std::filesystem::path& root, const std::vector<std::string>& participants,
                       const std::vector<std::string>& tasks);

// Subject labels present in the dataset (folders sub-<L>), sorted.
std::vector<std::string> datasetSubjects(const std::filesystem::path& root);

// RepetitionTime in seconds from the run's sidecars (a closer sidecar overrides a more general
// one); nullopt when none states it. A sidecar that is not valid JSON, or a RepetitionTime that
// is not a positive number, is an error naming the file.
std::optional<double> sidecarRepetitionTime(const BoldRun& run);

// The dataset root's relative spelling of `path` when it lies inside the root, else `path`
// as given (absolute).
std::string pathRelativeTo(const std::filesystem::path& path, const std::filesystem::path& root);

} // namespace engine
