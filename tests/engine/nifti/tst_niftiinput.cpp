// NIfTI input of the engine against nibabel/numpy: headers, every stored datatype, scaling,
// both format versions, compressed files, atlases on another grid, non-finite samples, and
// the files it must refuse. The fixtures and their reference values are written by
// make_fixtures.py (Debian's python3 with nibabel) into a temporary folder.

#include "labelimage.h"
#include "niftiimage.h"
#include "regionaverages.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace engine;

namespace {

// Checks readNiftiHeader, NiftiReader, readLabelImage, presentLabels and regionAverages against
// values computed with nibabel and numpy. initTestCase runs make_fixtures.py once into a temporary
// folder and loads the reference.json it writes; the *_data slots take their row names from that
// JSON, so they rely on initTestCase having run first. Every test turns a fixture name into a path
// in that folder through file(). The reference writes NaN as null, and sameValue matches null only
// against NaN.
constexpr int kMissingLabel = 7; // lies in the atlas, but no voxel centre of the series maps to it

bool close(double actual, double expected, double relative)
{
    // The tolerance is relative above magnitude 1 and absolute below it: with 1e-12 and an
    // expected value of 2.0, a gap of 2e-12 is allowed.
    return std::abs(actual - expected) <= relative * std::max(1.0, std::abs(expected));
}

// Reference numbers come as JSON; null stands for NaN.
bool sameValue(double actual, const QJsonValue& expected, double relative)
{
    if (expected.isNull()) {
        return std::isnan(actual);
    }
    return close(actual, expected.toDouble(), relative);
}

} // namespace

class TestNiftiInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void headerFields_data();
    void headerFields();
    void regionAveragesMatchNumpy_data();
    void regionAveragesMatchNumpy();
    void compressedFileIsReadAsItselfBesideItsTwin();
    void repetitionTime_data();
    void repetitionTime();
    void labelsResampledThroughWorldSpace_data();
    void labelsResampledThroughWorldSpace();
    void refusedInputs_data();
    void refusedInputs();
    void regionAveragesRefuseBadArguments();

private:
    // Joins a fixture name onto the temporary folder that initTestCase filled.
    std::string file(const QString& name) const { return QDir(m_dir.path()).filePath(name).toStdString(); }
    QTemporaryDir m_dir;
    // Holds the parsed reference.json; it is filled in initTestCase and only read after that.
    QJsonObject m_reference;
};

void TestNiftiInput::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QProcess python;
    // The script receives the output folder as its only argument.
    python.start("/usr/bin/python3",
                 {QStringLiteral(VARNHOLT_SOURCE_DIR "/tests/engine/nifti/make_fixtures.py"), m_dir.path()});
    // The script gets at most 120000 ms, two minutes; a timeout, a crash or a non-zero exit code
    // fails the whole test case, with the script's stderr as the message.
    QVERIFY(python.waitForFinished(120000));
    QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0,
             python.readAllStandardError().constData());
    QFile json(m_dir.filePath("reference.json"));
    QVERIFY(json.open(QIODevice::ReadOnly));
    m_reference = QJsonDocument::fromJson(json.readAll()).object();
    // An empty object means the file held no JSON object, so no data rows could be built.
    QVERIFY(!m_reference.isEmpty());
}

void TestNiftiInput::headerFields_data()
{
    QTest::addColumn<QString>("name");
    const QJsonObject headers = m_reference.value("headers").toObject();
    // There is one row per file name listed under "headers".
    for (const QString& name : headers.keys()) {
        QTest::newRow(qPrintable(name)) << name;
    }
}

void TestNiftiInput::headerFields()
{
    QFETCH(QString, name);
    const QJsonObject expected = m_reference.value("headers").toObject().value(name).toObject();
    const NiftiHeader h = readNiftiHeader(file(name));
    QCOMPARE(h.version, expected.value("version").toInt());
    QCOMPARE(h.datatype, expected.value("datatype").toInt());
    const QJsonArray dim = expected.value("dim").toArray();
    // The rank must equal the length of nibabel's dim list, and dimensions past the rank must read
    // as 1; for example, a 3D image must have dim[3] == 1.
    QCOMPARE(h.rank, dim.size());
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(h.dim[i], i < dim.size() ? dim[i].toInt() : 1);
    }
    const QJsonArray affine = expected.value("affine").toArray();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const double want = affine[r].toArray()[c].toDouble();
            // Each of the 16 voxel-to-world entries must match nibabel's affine to within 1e-6.
            QVERIFY2(close(h.voxelToWorld(r, c), want, 1e-6),
                     qPrintable(
                         QString("affine (%1,%2): %3, nibabel %4").arg(r).arg(c).arg(h.voxelToWorld(r, c)).arg(want)));
        }
    }
}

void TestNiftiInput::regionAveragesMatchNumpy_data()
{
    QTest::addColumn<QString>("name");
    const QJsonObject averages = m_reference.value("averages").toObject();
    for (const QString& name : averages.keys()) {
        QTest::newRow(qPrintable(name)) << name;
    }
}

void TestNiftiInput::regionAveragesMatchNumpy()
{
    QFETCH(QString, name);
    const QJsonObject expected = m_reference.value("averages").toObject().value(name).toObject();
    NiftiReader reader(file(name));
    // The atlas is resampled onto the grid of the series' header before averaging.
    const LabelImage labels = readLabelImage(file(expected.value("atlas").toString()), reader.header());
    std::vector<int32_t> labelIds;
    for (const QJsonValue& v : expected.value("labels").toArray()) {
        labelIds.push_back(v.toInt());
    }

    // The first volume, voxel by voxel, scaling applied.
    QVERIFY(reader.nextVolume());
    std::vector<double> volume;
    reader.volume(volume);
    const QJsonArray voxels = m_reference.value("volumes").toObject().value(name).toArray();
    // Files without a "volumes" entry skip the voxel check; their averages are still compared.
    QVERIFY(voxels.isEmpty() || static_cast<int>(volume.size()) == voxels.size());
    for (int i = 0; i < voxels.size(); ++i) {
        QVERIFY2(
            sameValue(volume[size_t(i)], voxels[i], 1e-12),
            qPrintable(QString("voxel %1: %2, nibabel %3").arg(i).arg(volume[size_t(i)]).arg(voxels[i].toDouble())));
    }

    // Read twice: the second pass starts over from the first volume (rewinding a gzip stream).
    const RegionAverages first = regionAverages(reader, labels, labelIds);
    const RegionAverages r = regionAverages(reader, labels, labelIds);
    const QJsonArray series = expected.value("series").toArray();
    const QJsonArray counts = expected.value("voxelCounts").toArray();
    const QJsonArray nonFinite = expected.value("nonFinite").toArray();
    QCOMPARE(r.series.cols(), Eigen::Index(labelIds.size()));
    QCOMPARE(r.series.rows(), Eigen::Index(series[0].toArray().size()));
    for (size_t c = 0; c < labelIds.size(); ++c) {
        QCOMPARE(r.voxelCounts[c], int64_t(counts[int(c)].toInt()));
        QCOMPARE(r.nonFiniteSamples[c], int64_t(nonFinite[int(c)].toInt()));
        // A label counts as missing exactly when the reference gives it zero voxels.
        QCOMPARE(bool(r.missing[c]), counts[int(c)].toInt() == 0);
        // Labels the fixtures keep off the grid: one inside the atlas, others in no image at all.
        if (expected.value("offGrid").toArray().contains(labelIds[c])) {
            QVERIFY2(r.missing[c] && std::isnan(r.series(0, Eigen::Index(c))),
                     qPrintable(QString::number(labelIds[c])));
        }
        const QJsonArray column = series[int(c)].toArray();
        for (int t = 0; t < column.size(); ++t) {
            const double v = r.series(t, Eigen::Index(c));
            QVERIFY2(sameValue(v, column[t], 1e-10), qPrintable(QString("label %1, volume %2: %3, numpy %4")
                                                                    .arg(labelIds[c])
                                                                    .arg(t)
                                                                    .arg(v, 0, 'g', 17)
                                                                    .arg(column[t].toDouble(), 0, 'g', 17)));
            // The two passes must agree bit for bit, with NaN in the same places.
            QVERIFY((std::isnan(v) && std::isnan(first.series(t, Eigen::Index(c)))) ||
                    v == first.series(t, Eigen::Index(c)));
        }
    }
}

void TestNiftiInput::compressedFileIsReadAsItselfBesideItsTwin()
{
    // twin.nii holds other values (2x + 7) under the same stem; asking for the .gz reads the .gz.
    QVERIFY(QFile::exists(m_dir.filePath("twin.nii")));
    NiftiReader reader(file("twin.nii.gz"));
    QVERIFY(reader.nextVolume());
    std::vector<double> volume;
    reader.volume(volume);
    const QJsonArray voxels = m_reference.value("volumes").toObject().value("twin.nii.gz").toArray();
    for (int i = 0; i < voxels.size(); ++i) {
        QVERIFY2(sameValue(volume[size_t(i)], voxels[i], 1e-12), qPrintable(QString("voxel %1").arg(i)));
    }
}

void TestNiftiInput::repetitionTime_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("seconds"); // negative: none
    QTest::addColumn<int>("source");
    // AffineSource is compared as an int because the data column holds int.
    QTest::newRow("seconds, sform") << "bold_float32_v1.nii" << 2.0 << int(AffineSource::Sform);
    QTest::newRow("NIfTI-2 seconds") << "bold_int16_scaled_v2.nii.gz" << 2.0 << int(AffineSource::Sform);
    // A time step stored in milliseconds must come back as seconds, for example 1.5.
    QTest::newRow("milliseconds, qform only") << "qform_msec.nii" << 1.5 << int(AffineSource::Qform);
    // With the time unit unknown, no repetition time may be reported.
    QTest::newRow("unit unknown is no time step") << "time_unit_unknown.nii" << -1.0 << int(AffineSource::Sform);
    QTest::newRow("no orientation") << "noorient_bold_grid.nii" << -1.0 << int(AffineSource::None);
}

void TestNiftiInput::repetitionTime()
{
    QFETCH(QString, name);
    QFETCH(double, seconds);
    QFETCH(int, source);
    const NiftiHeader h = readNiftiHeader(file(name));
    const std::optional<double> tr = h.repetitionTimeSeconds();
    if (seconds < 0) {
        QVERIFY(!tr.has_value());
    } else {
        QVERIFY(tr.has_value());
        QVERIFY(close(*tr, seconds, 1e-12));
    }
    QCOMPARE(int(h.affineSource), source);
}

void TestNiftiInput::labelsResampledThroughWorldSpace_data()
{
    QTest::addColumn<QString>("atlas");
    QTest::addColumn<QString>("expected"); // key of reference "resampled"
    QTest::newRow("2 mm sform atlas onto 3 mm") << "atlas_2mm.nii.gz"
                                                << "atlas_2mm.nii.gz";
    QTest::newRow("labels stored as float") << "atlas_float_labels.nii"
                                            << "atlas_2mm.nii.gz";
    QTest::newRow("qform atlas, centres half way") << "atlas_2mm_qform_aligned.nii"
                                                   << "atlas_2mm_qform_aligned.nii";
    QTest::newRow("same grid without orientation") << "noorient_bold_grid.nii"
                                                   << "atlas_2mm.nii.gz";
}

void TestNiftiInput::labelsResampledThroughWorldSpace()
{
    QFETCH(QString, atlas);
    QFETCH(QString, expected);
    const NiftiHeader bold = readNiftiHeader(file("bold_float32_v1.nii"));
    // Every atlas is resampled onto the grid of bold_float32_v1.nii; the rows differ in how the
    // atlas stores labels or places itself in world space.
    const LabelImage labels = readLabelImage(file(atlas), bold);
    const QJsonArray want = m_reference.value("resampled").toObject().value(expected).toArray();
    QCOMPARE(labels.dim[0], bold.dim[0]);
    QCOMPARE(static_cast<int>(labels.labels.size()), want.size());
    int wrong = 0;
    int firstWrong = -1;
    for (int i = 0; i < want.size(); ++i) {
        // Counts all mismatched voxels and keeps the first index, so one message describes the
        // whole comparison.
        if (labels.labels[size_t(i)] != want[i].toInt()) {
            ++wrong;
            firstWrong = firstWrong < 0 ? i : firstWrong;
        }
    }
    QVERIFY2(wrong == 0, qPrintable(QString("%1 voxels differ, first at %2").arg(wrong).arg(firstWrong)));
    const std::vector<int32_t> present = presentLabels(labels);
    // kMissingLabel must vanish after resampling, leaving exactly six labels present.
    QVERIFY(std::find(present.begin(), present.end(), kMissingLabel) == present.end());
    QCOMPARE(present.size(), size_t(6));
}

void TestNiftiInput::refusedInputs_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("asLabels");
    QTest::addColumn<QString>("reason");
    QTest::newRow("truncated .nii") << "truncated.nii" << false << "truncated";
    QTest::newRow("header only") << "header_only.nii" << false << "truncated header";
    QTest::newRow("empty file") << "empty.nii" << false << "not a NIfTI file";
    QTest::newRow("truncated .nii.gz") << "truncated.nii.gz" << false << "truncated";
    QTest::newRow("corrupt .nii.gz") << "corrupt.nii.gz" << false << "corrupt";
    QTest::newRow("gzip checksum wrong") << "wrong_checksum.nii.gz" << false << "corrupt";
    QTest::newRow("gzip trailer cut off") << "no_trailer.nii.gz" << false << "truncated";
    QTest::newRow("magic overwritten") << "bad_magic.nii" << false << "magic missing";
    QTest::newRow("five dimensions") << "five_d.nii" << false << "expected a 3D image or a 4D series";
    QTest::newRow("complex data") << "complex.nii" << false << "unsupported datatype";
    QTest::newRow("missing file") << "no_such_file.nii" << false << "cannot open";
    QTest::newRow("intensities as atlas") << "atlas_not_integer.nii" << true << "not a label image";
    QTest::newRow("4D atlas") << "atlas_4d.nii" << true << "a label image has one";
    QTest::newRow("other grid, no world space") << "noorient_atlas_grid.nii" << true << "neither sform nor qform";
}

void TestNiftiInput::refusedInputs()
{
    QFETCH(QString, name);
    QFETCH(bool, asLabels);
    QFETCH(QString, reason);
    const std::string path = file(name);
    try {
        if (asLabels) {
            // Labels are refused while being read onto the bold grid; series are read through
            // every volume, because some faults, such as truncation, only show up partway through
            // the data.
            readLabelImage(path, readNiftiHeader(file("bold_float32_v1.nii")));
        } else {
            NiftiReader reader(path);
            while (reader.nextVolume()) {
            }
        }
        // Getting here means no NiftiError was thrown, so the file was accepted.
        QFAIL("accepted");
    } catch (const NiftiError& e) {
        const QString message = QString::fromStdString(e.what());
        // The message must begin with the file's path and contain the expected reason.
        QVERIFY2(message.startsWith(QString::fromStdString(path)), qPrintable("file not named: " + message));
        QVERIFY2(message.contains(reason), qPrintable(message));
    }
}

void TestNiftiInput::regionAveragesRefuseBadArguments()
{
    NiftiReader reader(file("bold_float32_v1.nii"));
    const LabelImage labels = readLabelImage(file("atlas_2mm.nii.gz"), reader.header());
    // A repeated label id, here 1 in {1, 2, 1}, must throw std::invalid_argument.
    QVERIFY_EXCEPTION_THROWN(regionAverages(reader, labels, {1, 2, 1}), std::invalid_argument);
    // A label image read without a target header has not been resampled onto the series grid, so
    // regionAverages must refuse it too.
    const LabelImage unresampled = readLabelImage(file("atlas_2mm.nii.gz"));
    QVERIFY_EXCEPTION_THROWN(regionAverages(reader, unresampled, {1, 2}), std::invalid_argument);
}

QTEST_GUILESS_MAIN(TestNiftiInput)
#include "tst_niftiinput.moc"
