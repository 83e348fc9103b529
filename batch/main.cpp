// varnholt-batch BIDS_DIR OUTPUT_DIR participant|group [options]
#include "groupcommand.h"
#include "participantcommand.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <string>

namespace {

// Rebuilds the command line as one shell-quoted string for the levels to record. An argument with
// no space, tab, quote, backslash or dollar sign is written bare. Any other argument, or an empty
// one, goes inside single quotes, with each single quote becoming '\'' so a shell reads it back
// unchanged: it's becomes 'it'\''s'.
std::string joinArguments(int argc, char** argv)
{
    std::string line;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i)
            line += ' ';
        if (arg.find_first_of(" \t'\"\\$") == std::string::npos && !arg.empty())
            line += arg;
        else {
            line += '\'';
            for (char c : arg)
                line += c == '\'' ? std::string("'\\''") : std::string(1, c);
            line += '\'';
        }
    }
    return line;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        CLI::App app{"Connectivity matrices, spanning trees and graph measures from BIDS datasets, written as BIDS "
                     "derivatives",
                     "varnholt-batch"};
        app.set_version_flag("--version", std::string("varnholt-batch ") + VARNHOLT_VERSION);
        std::string bidsDir;
        std::string outputDir;
        app.add_option("BIDS_DIR", bidsDir, "BIDS dataset, raw or derivative (sub-*/[ses-*/]func/*_bold.nii[.gz])")
            ->required()
            ->check(CLI::ExistingDirectory);
        app.add_option("OUTPUT_DIR", outputDir, "Folder of the derivative dataset written")->required();
        // Exactly one of the participant or group subcommands must be given; parse reports
        // anything else as an error.
        app.require_subcommand(1);

        ParticipantOptions participant;
        CLI::App* participantCommand = addParticipantCommand(app, participant);
        GroupOptions group;
        CLI::App* groupCommand = addGroupCommand(app, group);

        try {
            app.parse(argc, argv);
        } catch (const CLI::CallForHelp&) {
            // The top-level help documents the options of every level, not only their names.
            std::cout << (app.get_subcommands().empty() ? app.help("", CLI::AppFormatMode::All) : app.help());
            return 0;
        } catch (const CLI::ParseError& e) {
            // app.exit prints the message and returns CLI11's code; any nonzero code becomes 2, so
            // usage errors stay apart from status 1 for a level that failed.
            const int status = app.exit(e);
            return status == 0 ? 0 : 2;
        }

        // Built only after a successful parse, from the raw argv including the program name.
        const std::string commandLine = joinArguments(argc, argv);
        if (*participantCommand)
            return runParticipantCommand(bidsDir, outputDir, participant, commandLine);
        if (*groupCommand)
            return runGroupCommand(bidsDir, outputDir, group, commandLine);
        // Neither subcommand set: usage status 2.
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "varnholt-batch: " << e.what() << "\n";
        return 1;
    }
}
