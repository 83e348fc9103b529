// End to end: demo data from the generator, the simulated host with the built plug-in,
// and the host's scripted tour (one subject added through the file dialogs, its regions
// chosen, a whole-run correlation, the results window, a graph measure and the CSV
// exports). The exported matrix is checked against a correlation computed here from the
// exported time series, and against the generator's noise-free ground truth.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <cmath>
#include <vector>

namespace {

using Table = std::vector<std::vector<double>>;

// Numbers of a CSV file, one row per line; header cells and row names are skipped.
Table readCsv(const QString& path, bool header)
{
    Table rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return rows;
    QTextStream in(&file);
    bool first = true;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty())
            continue;
        const QStringList cells = line.split(QLatin1Char(','));
        if (header && first) {
            first = false;
            continue;
        }
        std::vector<double> row;
        for (int i = header ? 1 : 0; i < cells.size(); ++i)
            row.push_back(cells[i].toDouble());
        rows.push_back(row);
    }
    return rows;
}

// Mean over the voxels (rows) of a region, per volume (column), in double.
std::vector<double> regionMean(const Table& voxels)
{
    std::vector<double> mean(voxels.empty() ? 0 : voxels.front().size(), 0.0);
    for (const auto& v : voxels)
        for (size_t t = 0; t < mean.size() && t < v.size(); ++t)
            mean[t] += v[t] / double(voxels.size());
    return mean;
}

double pearson(const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t n = a.size();
    double ma = 0, mb = 0;
    for (size_t t = 0; t < n; ++t) {
        ma += a[t];
        mb += b[t];
    }
    ma /= double(n);
    mb /= double(n);
    double sab = 0, saa = 0, sbb = 0;
    for (size_t t = 0; t < n; ++t) {
        sab += (a[t] - ma) * (b[t] - mb);
        saa += (a[t] - ma) * (a[t] - ma);
        sbb += (b[t] - mb) * (b[t] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

} // namespace

class tst_EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tourPasses();
    void screenshotsShowWindows();
    void timeSeriesExportHoldsEveryRegion();
    void connectivityMatchesIndependentCorrelation();
    void connectivityRecoversGroundTruth();

private:
    QString exported(const QString& name) const { return m_dir.path() + QStringLiteral("/out/exports/") + name; }

    QTemporaryDir m_dir;
    QString m_stdout, m_stderr;
    int m_exitCode = -1;
    // The regions the tour selects: every region with voxels, in file order.
    const QStringList m_regions{QStringLiteral("Visual L"),   QStringLiteral("Visual R"),
                                QStringLiteral("Motor L"),    QStringLiteral("Motor R"),
                                QStringLiteral("Prefrontal"), QStringLiteral("Parietal edge"),
                                QStringLiteral("Thalamus")};
};

void tst_EndToEnd::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString data = m_dir.path() + QStringLiteral("/data");
    QProcess generator;
    generator.start(QStringLiteral(DEMODATA_PATH), {data});
    QVERIFY(generator.waitForFinished(120000));
    QCOMPARE(generator.exitCode(), 0);

    // Its own home, so that no settings file of the user's switches on logging or dumps.
    QDir().mkpath(m_dir.path() + QStringLiteral("/home"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.path() + QStringLiteral("/home"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A loaded machine: let the tour wait longer for each window.
    env.insert(QStringLiteral("VARNHOLT_TOUR_TIMEOUT_SCALE"), QStringLiteral("3"));

    QProcess host;
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(MORVANE_SIM_PATH),
               {QStringLiteral("--open"), data + QStringLiteral("/anatomy.vmr"), QStringLiteral("--load-plugin"),
                QStringLiteral(VARNHOLT_PLUGIN_PATH), QStringLiteral("--execute"), QStringLiteral("--tour"),
                m_dir.path() + QStringLiteral("/out"), QStringLiteral("--tour-short")});
    QVERIFY(host.waitForStarted(60000));
    const bool finished = host.waitForFinished(330000);
    if (!finished)
        host.kill();
    m_stdout = QString::fromLocal8Bit(host.readAllStandardOutput());
    m_stderr = QString::fromLocal8Bit(host.readAllStandardError());
    m_exitCode = finished && host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
    if (m_exitCode != 0)
        qWarning("tour output:\n%s\n%s", qPrintable(m_stdout), qPrintable(m_stderr.right(4000)));
}

void tst_EndToEnd::tourPasses()
{
    QVERIFY2(m_stdout.contains(QLatin1String("tour: done")), qPrintable(m_stdout));
    QCOMPARE(m_exitCode, 0);
}

void tst_EndToEnd::screenshotsShowWindows()
{
    const QStringList expected{QStringLiteral("main_data_subjects"), QStringLiteral("select_vois"),
                               QStringLiteral("results_anna_graph_analysis"), QStringLiteral("plot_anna_degree"),
                               QStringLiteral("results_anna_data")};
    const QStringList files = QDir(m_dir.path() + QStringLiteral("/out")).entryList({QStringLiteral("*.png")});
    for (const QString& name : expected) {
        const QStringList matching = files.filter(QRegularExpression(QStringLiteral("^\\d+_%1\\.png$").arg(name)));
        QVERIFY2(matching.size() == 1, qPrintable(name));
        const QImage image(m_dir.path() + QStringLiteral("/out/") + matching.first());
        QVERIFY2(!image.isNull() && image.width() > 100 && image.height() > 100, qPrintable(name));
        // A drawn window has text and frames in many shades; a blank grab has one or two.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                colours.insert(image.pixel(x, y));
        QVERIFY2(colours.size() > 20, qPrintable(QStringLiteral("%1: %2 colours").arg(name).arg(colours.size())));
    }
}

void tst_EndToEnd::timeSeriesExportHoldsEveryRegion()
{
    for (const QString& region : m_regions) {
        const Table voxels = readCsv(exported(QStringLiteral("anna_timeseries_%1.csv").arg(region)), false);
        QVERIFY2(!voxels.empty(), qPrintable(region));
        for (const auto& v : voxels)
            QCOMPARE(int(v.size()), 240);
    }
    // The region without voxels is written too, as one row of zeros.
    const Table empty = readCsv(exported(QStringLiteral("anna_timeseries_Empty probe (empty).csv")), false);
    QCOMPARE(int(empty.size()), 1);
    for (double x : empty.front())
        QCOMPARE(x, 0.0);
}

void tst_EndToEnd::connectivityMatchesIndependentCorrelation()
{
    const Table matrix = readCsv(exported(QStringLiteral("anna_connectivity.csv")), false);
    const int n = m_regions.size();
    QCOMPARE(int(matrix.size()), n);
    std::vector<std::vector<double>> means;
    for (const QString& region : m_regions)
        means.push_back(regionMean(readCsv(exported(QStringLiteral("anna_timeseries_%1.csv").arg(region)), false)));
    for (int i = 0; i < n; ++i) {
        QCOMPARE(int(matrix[i].size()), n);
        QCOMPARE(matrix[i][i], 0.0); // no self-connections after treatment
        for (int j = 0; j < n; ++j) {
            if (i == j)
                continue;
            // "Absolute" values of the Pearson correlation of the averaged regions.
            const double expected = std::fabs(pearson(means[i], means[j]));
            QVERIFY2(std::fabs(matrix[i][j] - expected) < 1e-4,
                     qPrintable(QStringLiteral("(%1, %2): %3 vs %4").arg(i).arg(j).arg(matrix[i][j]).arg(expected)));
        }
    }
}

void tst_EndToEnd::connectivityRecoversGroundTruth()
{
    const Table matrix = readCsv(exported(QStringLiteral("anna_connectivity.csv")), false);
    const Table truth = readCsv(m_dir.path() + QStringLiteral("/data/subject1_truth.csv"), true);
    const int n = m_regions.size();
    QCOMPARE(int(matrix.size()), n);
    QCOMPARE(int(truth.size()), n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (i == j)
                continue;
            QVERIFY2(std::fabs(matrix[i][j] - std::fabs(truth[i][j])) < 0.05,
                     qPrintable(
                         QStringLiteral("(%1, %2): %3 vs truth %4").arg(i).arg(j).arg(matrix[i][j]).arg(truth[i][j])));
        }
    }
}

QTEST_GUILESS_MAIN(tst_EndToEnd)
#include "tst_endtoend.moc"
