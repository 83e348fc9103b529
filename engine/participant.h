#pragma once
// The participant level: every selected BOLD run of a BIDS dataset through region averages,
// optional cleaning, the estimates of each scope, trees and graph measures, into a derivative
// dataset. Runs are independent tasks on a pool of threads; one failing run is reported and
// the others complete.
#include "atlas.h"
#include "bids.h"
#include "settings.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace engine {

struct ParticipantRequest
{
    std::filesystem::path bidsDir;
    std::filesystem::path outputDir;
    std::vector<std::string> participants; // without "sub-"; empty: every subject
    std::vector<std::string> tasks;        // empty: every task
    std::filesystem::path atlas;
    std::filesystem::path atlasLabels; // empty: regions named by their labels
    Settings settings;
    int threads = 1;
    std::string commandLine; // recorded in every sidecar
};

struct RunFailure
{
    std::string file;   // the run's BOLD file, relative to the dataset
    std::string reason; // what went wrong, naming the file at fault
};

struct ParticipantResult
{
    int runs = 0;                     // runs attempted
    std::vector<RunFailure> failures; // in the order of the runs
    std::vector<std::string> written; // output files, relative to the output folder
};

// What a run is doing now, for a progress display.
struct RunProgress
{
    std::string run;  // the run's file stem ("sub-01_task-rest_run-1")
    std::string step; // "region averages 40/150", "estimating", "writing"
    double elapsedSeconds = 0;
    int runsDone = 0;
    int runsTotal = 0;
};

// Calls arrive one at a time (the runner serialises them), from any of its threads.
struct ParticipantLog
{
    std::function<void(const std::string&)> warning;
    std::function<void(const RunProgress&)> progress;
};

// Runs the participant level. Problems with the request as a whole (unreadable atlas, no run
// found) throw std::runtime_error before any run starts; problems of one run end up in
// `failures`. dataset_description.json is written first.
ParticipantResult runParticipantLevel(const ParticipantRequest& request, const ParticipantLog& log);

} // namespace engine
