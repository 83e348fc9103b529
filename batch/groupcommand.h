#pragma once
// The `group` level of varnholt-batch: inference between groups of participants on the
// participant level's matrices (edge-wise tests with false discovery rate, network-based
// statistic, PERMANOVA on spectral distances, graph-measure tests, tangent space).
#include <CLI/App.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct GroupOptions
{
    std::string participants; // empty: BIDS_DIR/participants.tsv
    std::string groupColumn;
    std::vector<std::string> contrast;
    std::string measure = "PearsonCorrelation";
    std::string scope = "run";
    double nbsThreshold = 3.0;
    std::string tail = "both";
    int permutations = 5000;
    std::uint64_t seed = 0;
    bool seedGiven = false;
    double fdr = 0.05;
    bool tangent = false;
    int threads = 1;
};

// Declares the subcommand and its options on `app`; `options` must outlive parsing.
CLI::App* addGroupCommand(CLI::App& app, GroupOptions& options);

// Runs the level; returns the exit status: 0 written, 2 an unusable design or argument (unknown
// column, empty group, group of one), 1 a subject's files cannot be used or an output cannot be
// written. Nothing is written unless everything was computed.
int runGroupCommand(const std::filesystem::path& bidsDir, const std::filesystem::path& outputDir,
                    const GroupOptions& options, const std::string& commandLine);
