/*
 * Declares the participant subcommand on the CLI11 app and, once parsing has filled
 * ParticipantOptions, turns them into an engine::ParticipantRequest and runs it. String options
 * are checked against fixed sets at parse time, so the conversion can dereference the parsers'
 * results. The checks left for afterwards, an output folder equal to the dataset and an unknown
 * subject label, return 2. Warnings and progress share one ProgressLine, and the status is 0 only
 * when result.failures is empty.
 */
#include "participantcommand.h"

#include "bids.h"
#include "progressline.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>

CLI::App* addParticipantCommand(CLI::App& app, ParticipantOptions& o)
{
    CLI::App* sub = app.add_subcommand("participant", "Connectivity matrices of every selected BOLD run");
    // Labels are checked against the dataset in runParticipantCommand, with or without a "sub-"
    // prefix.
    sub->add_option("--participant-label", o.participants,
                    "Subjects to analyse, without \"sub-\" (default: every subject)")
        ->type_name("L");
    sub->add_option("--task", o.tasks, "Tasks to analyse (default: every task)")->type_name("T");
    sub->add_option("--atlas", o.atlas, "Integer label image, NIfTI-1 or -2, .nii or .nii.gz")
        ->required()
        ->check(CLI::ExistingFile)
        ->type_name("FILE");
    sub->add_option("--atlas-labels", o.atlasLabels,
                    "TSV with columns \"index\" and \"name\" (BIDS dseg.tsv); without it regions are named by label")
        ->check(CLI::ExistingFile)
        ->type_name("FILE");
    // capture_default_str shows the ParticipantOptions default in the help text.
    sub->add_option("--kind", o.kind, "What each matrix holds")
        ->check(CLI::IsMember({"correlation", "partial_correlation", "covariance", "precision"}))
        ->capture_default_str();
    sub->add_option("--estimator", o.estimator, "Empirical, or shrunk after Ledoit and Wolf")
        ->check(CLI::IsMember({"empirical", "ledoit-wolf"}))
        ->capture_default_str();
    sub->add_option("--values", o.values, "Value mode applied off the diagonal (NaN stays NaN)")
        ->check(CLI::IsMember({"signed", "absolute", "positive", "negative"}))
        ->capture_default_str();
    // Repeatable; duplicates are dropped when the request is built.
    sub->add_option("--by", o.scopes,
                    "Scope of a matrix: the whole run, each condition of the events table (its volumes joined), or "
                    "each event row; repeatable (default: run)")
        ->check(CLI::IsMember({"run", "condition", "interval"}))
        ->type_name("run|condition|interval");
    sub->add_flag("--spanning-tree", o.spanningTree, "Also write the maximum spanning tree of every matrix");
    sub->add_flag("--graph-measures", o.graphMeasures,
                  "Write the six node measures and global efficiency of every matrix (_graphmeasures.tsv)");
    // delimiter(',') splits one value "a,b" into two columns.
    sub->add_option("--confounds", o.confounds,
                    "Regress these columns of the run's confounds TSV (and a constant) out of the region series")
        ->delimiter(',')
        ->type_name("COL[,COL...]");
    sub->add_flag("--detrend", o.detrend, "Remove a linear trend (and a constant) from each region series");
    // The Range check keeps threads between 1 and 256.
    sub->add_option("--threads", o.threads, "Runs analysed at the same time")
        ->check(CLI::Range(1, 256))
        ->capture_default_str();
    return sub;
}

int runParticipantCommand(const std::filesystem::path& bidsDir, const std::filesystem::path& outputDir,
                          const ParticipantOptions& o, const std::string& commandLine)
{
    engine::ParticipantRequest request;
    request.bidsDir = bidsDir;
    request.outputDir = outputDir;
    request.tasks = o.tasks;
    request.atlas = o.atlas;
    request.atlasLabels = o.atlasLabels;
    request.threads = o.threads;
    request.commandLine = commandLine;
    // The checks above admit only these spellings, so every parse succeeds.
    request.settings.kind = *engine::parseKind(o.kind);
    request.settings.estimator = *engine::parseEstimator(o.estimator);
    request.settings.values = *engine::parseValueMode(o.values);
    // Without --by the settings keep their own default scopes; with it, the list is replaced by
    // the given scopes in first-seen order, so "--by run --by condition --by run" gives run,
    // condition.
    if (!o.scopes.empty()) {
        request.settings.scopes.clear();
        for (const auto& s : o.scopes)
            if (std::find(request.settings.scopes.begin(), request.settings.scopes.end(), *engine::parseScope(s)) ==
                request.settings.scopes.end())
                request.settings.scopes.push_back(*engine::parseScope(s));
    }
    request.settings.spanningTree = o.spanningTree;
    request.settings.graphMeasures = o.graphMeasures;
    request.settings.confounds = o.confounds;
    request.settings.detrend = o.detrend;

    std::error_code ec;
    // Both paths go through weakly_canonical, so "out/." and "out" compare equal; ec makes a
    // failed resolution report through it instead of throwing.
    if (std::filesystem::weakly_canonical(outputDir, ec) == std::filesystem::weakly_canonical(bidsDir, ec)) {
        std::cerr << "varnholt-batch: OUTPUT_DIR must not be the dataset itself (derivatives go in a folder of their "
                     "own, e.g. BIDS_DIR/derivatives/varnholt)\n";
        return 2;
    }
    const auto subjects = engine::datasetSubjects(bidsDir);
    // label is a copy so the prefix can be stripped: "sub-01" and "01" both become 01.
    for (std::string label : o.participants) {
        if (label.rfind("sub-", 0) == 0)
            label.erase(0, 4);
        // binary_search needs the list from datasetSubjects in sorted order.
        if (!std::binary_search(subjects.begin(), subjects.end(), label)) {
            std::cerr << "varnholt-batch: --participant-label " << label << ": no folder sub-" << label << " in "
                      << bidsDir.string() << "\n";
            return 2;
        }
        request.participants.push_back(label);
    }

    ProgressLine progress;
    engine::ParticipantLog log;
    // Both callbacks hold progress by reference, so log is only usable while this function runs;
    // warnings clear the progress line and print on their own line.
    log.warning = [&progress](const std::string& text) { progress.message("warning: " + text); };
    log.progress = [&progress](const engine::RunProgress& p) { progress.update(p); };
    engine::ParticipantResult result;
    // An exception ends the level with status 1; runs that fail one by one come back in
    // result.failures instead.
    try {
        result = engine::runParticipantLevel(request, log);
    } catch (const std::exception& e) {
        progress.message(std::string("error: ") + e.what());
        return 1;
    }
    // Clears the progress line so the summary lines below start on a clean line.
    progress.finish();
    for (const auto& failure : result.failures)
        std::cerr << "error: run " << failure.file << " failed: " << failure.reason << "\n";
    // With 10 runs and 2 failures this prints "8 of 10 runs written to" the output folder.
    std::cerr << "varnholt-batch: " << (result.runs - static_cast<int>(result.failures.size())) << " of " << result.runs
              << " runs written to " << outputDir.string() << "\n";
    return result.failures.empty() ? 0 : 1;
}
