// varnholt-demodata <outdir>: writes the demo data set for the host (see docs/file-formats.md).
// varnholt-demodata --bids <dir>: writes the BIDS demo dataset for the headless engine.

#include "demobids.h"
#include "demodata.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QTextStream out(stdout);
    const bool bids = argc == 3 && QByteArray(argv[1]) == "--bids";
    if (argc != 2 && !bids) {
        err << "usage: varnholt-demodata <outdir>\n"
               "       varnholt-demodata --bids <dir>\n";
        return 2;
    }
    if (bids) {
        demodata::BidsResult result;
        std::string error;
        if (!demodata::generateBids(argv[2], &result, &error)) {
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
    if (!demodata::generate(QString::fromLocal8Bit(argv[1]), &result, &error)) {
        err << "varnholt-demodata: " << error << "\n";
        return 1;
    }
    out << "demo data: " << result.vmr << ", " << result.protocol;
    for (const demodata::SubjectFiles& s : result.subjects)
        out << ", " << s.vtc << ", " << s.voi;
    out << "\n";
    return 0;
}
