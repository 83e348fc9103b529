// varnholt-demodata <outdir>: writes the demo data set for the host (see docs/file-formats.md).
// varnholt-demodata --bids <dir>: writes the BIDS demo dataset for the headless engine.
// varnholt-demodata --help: prints the usage.

#include "demobids.h"
#include "demodata.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QTextStream out(stdout);
    QStringList arguments = app.arguments();
    // Drops the program name, since parseCommandLine takes only the words after it.
    arguments.removeFirst();
    const demodata::Command command = demodata::parseCommandLine(arguments);
    // Help and Invalid end here: help goes to stdout with exit code 0, a refused command line goes
    // to stderr with the usage and exit code 2, so a caller can tell a usage mistake (2) from a
    // failed write (1).
    switch (command.kind) {
    case demodata::Command::Help: out << demodata::usage(); return 0;
    case demodata::Command::Invalid:
        err << "varnholt-demodata: " << command.problem << "\n" << demodata::usage();
        return 2;
    case demodata::Command::Demo:
    case demodata::Command::Bids: break;
    }
    if (command.kind == demodata::Command::Bids) {
        demodata::BidsResult result;
        std::string error;
        // The folder is turned into the file system's local 8-bit encoding with QFile::encodeName,
        // because generateBids takes its path as a std::string rather than a QString.
        if (!demodata::generateBids(QFile::encodeName(command.dir).toStdString(), &result, &error)) {
            err << "varnholt-demodata: " << QString::fromStdString(error) << "\n";
            return 1;
        }
        out << "BIDS demo: " << QString::fromStdString(result.bids) << " (" << result.runs.size() << " runs), atlas "
            << QString::fromStdString(result.atlas) << ", labels " << QString::fromStdString(result.labels)
            << ", ground truth " << QString::fromStdString(result.truth) << "\n";
        return 0;
    }
    demodata::Result result;
    QString error;
    if (!demodata::generate(command.dir, &result, &error)) {
        err << "varnholt-demodata: " << error << "\n";
        return 1;
    }
    // On success the anatomical and protocol paths come first, then each subject's VTC and VOI
    // paths, all on one line.
    out << "demo data: " << result.vmr << ", " << result.protocol;
    for (const demodata::SubjectFiles& s : result.subjects)
        out << ", " << s.vtc << ", " << s.voi;
    out << "\n";
    return 0;
}
