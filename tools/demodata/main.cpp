// varnholt-demodata <outdir>: writes the demo data set (see docs/file-formats.md).

#include "demodata.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QTextStream out(stdout);
    if (argc != 2) {
        err << "usage: varnholt-demodata <outdir>\n";
        return 2;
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
