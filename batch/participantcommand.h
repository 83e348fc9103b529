#pragma once
// The `participant` level of varnholt-batch: its options and what running it does.
#include "participant.h"

#include <CLI/App.hpp>

#include <filesystem>
#include <memory>
#include <string>

// Options of the participant level as the command line fills them.
struct ParticipantOptions
{
    std::vector<std::string> participants;
    std::vector<std::string> tasks;
    std::string atlas;
    std::string atlasLabels;
    std::string kind = "correlation";
    std::string estimator = "empirical";
    std::string values = "signed";
    std::vector<std::string> scopes;
    bool spanningTree = false;
    bool graphMeasures = false;
    std::vector<std::string> confounds;
    bool detrend = false;
    int threads = 1;
};

// Declares the subcommand and its options on `app`; `options` must outlive parsing.
CLI::App* addParticipantCommand(CLI::App& app, ParticipantOptions& options);

// Runs the level; returns the exit status (0 all runs written, 1 a run failed or nothing to do,
// 2 a bad argument found after parsing, such as an unknown participant label).
int runParticipantCommand(const std::filesystem::path& bidsDir, const std::filesystem::path& outputDir,
                          const ParticipantOptions& options, const std::string& commandLine);
