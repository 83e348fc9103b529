// Finding runs and their files in BIDS layouts, events to volumes, and the TSV conventions.
#include "bids.h"
#include "derivativereader.h"
#include "derivativewriter.h"
#include "events.h"
#include "tsv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <fstream>

namespace fs = std::filesystem;

// Registers the range list with Qt's meta-type system so that
// `QTest::addColumn<QList<engine::VolumeRanges>>` and `QFETCH` can store and return it through
// `QVariant`.
Q_DECLARE_METATYPE(engine::VolumeRanges)

namespace {

// Creates every missing parent folder, then writes the given text, or an empty file when none is
// given, replacing any file already at that path; the tests use it both to lay out fake datasets
// and to write event tables and sidecars.
void touch(const fs::path& path, const std::string& content = {})
{
    fs::create_directories(path.parent_path());
    // The temporary stream is destroyed at the end of this statement, so the file is closed and
    // complete before any later read of it.
    std::ofstream(path) << content;
}

} // namespace

// Qt Test runs the private slots in declaration order, and each `_data` slot fills the rows that
// its namesake slot fetches with `QFETCH`, one run per row.
class TestBidsInput : public QObject
{
    Q_OBJECT

private slots:
    void discovery();
    void sidecarInheritance_data();
    void sidecarInheritance();
    void volumeSelection_data();
    void volumeSelection();
    void eventsRefused_data();
    void eventsRefused();
    void numbersRoundTrip_data();
    void numbersRoundTrip();
    void writeIsAtomic();
    void derivativesReadBack();
    void derivativesRefused_data();
    void derivativesRefused();
};

// Builds one tree that mixes preprocessed sessions, raw runs, non-run images, a derivatives folder
// and a misplaced file, then checks which files become runs, which events and confounds attach to
// each run, which warnings are raised and how the subject and task filters narrow the result.
void TestBidsInput::discovery()
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    // A derivative layout: sessions, space/desc entities, confounds without space.
    touch(root / "sub-01/ses-a/func/sub-01_ses-a_task-rest_space-MNI_desc-preproc_bold.nii.gz");
    touch(root / "sub-01/ses-a/func/sub-01_ses-a_task-rest_desc-confounds_timeseries.tsv", "a\n");
    touch(root / "sub-01/ses-b/func/sub-01_ses-b_task-rest_space-MNI_desc-preproc_bold.nii.gz");
    touch(root / "sub-01/ses-b/func/sub-01_ses-b_task-nback_space-MNI_desc-preproc_bold.nii.gz");
    touch(root / "sub-01/ses-b/func/sub-01_ses-b_task-nback_space-MNI_desc-preproc_boldref.nii.gz");
    touch(root / "sub-01/ses-b/func/sub-01_ses-b_task-nback_space-MNI_desc-brain_mask.nii.gz");
    touch(root / "sub-01/ses-b/func/sub-01_ses-b_task-nback_events.tsv", "onset\tduration\n");
    // Run 2 exists as both `.nii` and `.nii.gz`; the checks below expect the `.nii.gz` as its bold
    // file and a warning that names the plain `.nii`.
    touch(root / "sub-02/func/sub-02_task-rest_run-1_bold.nii");
    touch(root / "sub-02/func/sub-02_task-rest_run-2_bold.nii");
    touch(root / "sub-02/func/sub-02_task-rest_run-2_bold.nii.gz");
    touch(root / "sub-02/anat/sub-02_T1w.nii.gz");
    // The file names subject 04 but sits in `sub-03`, so it must be dropped with a warning rather
    // than become a run.
    touch(root / "sub-03/func/sub-04_task-rest_bold.nii.gz"); // in the wrong folder
    touch(root / "derivatives/x/sub-01/func/sub-01_task-rest_bold.nii.gz");
    // A dataset-wide events table for the nback task; the session's own table must still take
    // precedence over it.
    touch(root / "task-nback_events.tsv", "onset\tduration\n");

    // Empty subject and task lists mean no filtering.
    const engine::Discovery all = engine::discoverRuns(root, {}, {});
    QStringList stems;
    for (const auto& r : all.runs)
        stems << QString::fromStdString(r.stem);
    // The five runs are ses-a rest, ses-b rest, ses-b nback, and sub-02 runs 1 and 2.
    QCOMPARE(stems.size(), 5); // boldref, mask, anat, derivatives/ and the misplaced file are no runs
    QVERIFY(stems.contains("sub-01_ses-a_task-rest_space-MNI_desc-preproc"));
    QVERIFY(stems.contains("sub-01_ses-b_task-nback_space-MNI_desc-preproc"));
    QVERIFY(stems.contains("sub-02_task-rest_run-1"));
    QVERIFY(!stems.contains("sub-04_task-rest")); // subject entity disagrees with its folder

    for (const auto& r : all.runs) {
        const std::string stem = r.stem;
        if (stem == "sub-02_task-rest_run-2") {
            QCOMPARE(r.bold.filename().string(), std::string("sub-02_task-rest_run-2_bold.nii.gz"));
            // Output folders are relative to the root, so derivatives mirror the input layout.
            QCOMPARE(r.outputFolder.generic_string(), std::string("sub-02/func"));
        }
        if (stem == "sub-01_ses-a_task-rest_space-MNI_desc-preproc") {
            QCOMPARE(r.confounds.filename().string(),
                     std::string("sub-01_ses-a_task-rest_desc-confounds_timeseries.tsv"));
            QVERIFY(r.events.empty());
            QCOMPARE(r.outputFolder.generic_string(), std::string("sub-01/ses-a/func"));
        }
        if (stem == "sub-01_ses-b_task-nback_space-MNI_desc-preproc") {
            // The closer table wins over the dataset-wide one; raw events apply to the preprocessed run.
            QCOMPARE(r.events.filename().string(), std::string("sub-01_ses-b_task-nback_events.tsv"));
            // Confounds are matched within the run's own session; ses-a's table must not leak into
            // ses-b.
            QVERIFY(r.confounds.empty()); // ses-a's confounds are not this session's
        }
        // The nback events must not attach to a rest run, and this run has no confounds of its
        // own.
        if (stem == "sub-01_ses-b_task-rest_space-MNI_desc-preproc")
            QVERIFY(r.events.empty() && r.confounds.empty());
    }
    bool warnedBeside = false, warnedFolder = false;
    for (const auto& w : all.warnings) {
        // The trailing colon matters, because "…bold.nii.gz" also contains "…bold.nii"; with the
        // colon, only a warning about the plain `.nii` file matches.
        warnedBeside |= w.find("sub-02_task-rest_run-2_bold.nii:") != std::string::npos;
        warnedFolder |= w.find("sub-04_task-rest_bold.nii.gz") != std::string::npos;
    }
    QVERIFY(warnedBeside);
    QVERIFY(warnedFolder);

    // Subject labels are given without the `sub-` prefix: 02 has two runs, nback has one, and
    // subjects 01 and 02 with task rest give ses-a, ses-b and runs 1 and 2, four in all.
    QCOMPARE(int(engine::discoverRuns(root, {"02"}, {}).runs.size()), 2);
    QCOMPARE(int(engine::discoverRuns(root, {}, {"nback"}).runs.size()), 1);
    QCOMPARE(int(engine::discoverRuns(root, {"01", "02"}, {"rest"}).runs.size()), 4);
}

// Each column holds the JSON text of one sidecar level; an empty string means that file is not
// written at all.
void TestBidsInput::sidecarInheritance_data()
{
    QTest::addColumn<QString>("rootSidecar");
    QTest::addColumn<QString>("subjectSidecar");
    QTest::addColumn<QString>("runSidecar");
    QTest::addColumn<double>("expected"); // NaN: none stated
    const QString tr2 = R"({"RepetitionTime": 2.0})", tr15 = R"({"RepetitionTime": 1.5})",
                  other = R"({"TaskName": "rest"})";
    QTest::newRow("dataset-wide only") << tr2 << ""
                                       << "" << 2.0;
    QTest::newRow("run overrides the dataset") << tr2 << "" << tr15 << 1.5;
    QTest::newRow("subject level overrides the dataset") << tr2 << tr15 << "" << 1.5;
    QTest::newRow("closer sidecar without the field keeps it") << tr2 << "" << other << 2.0;
    // The root sidecar exists but has no RepetitionTime, so no value may be reported.
    QTest::newRow("none") << other << ""
                          << "" << double(NAN);
}

void TestBidsInput::sidecarInheritance()
{
    QFETCH(QString, rootSidecar);
    QFETCH(QString, subjectSidecar);
    QFETCH(QString, runSidecar);
    QFETCH(double, expected);
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    touch(root / "sub-01/func/sub-01_task-rest_run-1_bold.nii.gz");
    touch(root / "task-rest_bold.json", rootSidecar.toStdString());
    // A root sidecar for another task with a clashing value; the expected values show that only
    // sidecars for the run's own task apply.
    touch(root / "task-other_bold.json", R"({"RepetitionTime": 9.0})"); // another task's
    if (!subjectSidecar.isEmpty())
        touch(root / "sub-01/sub-01_task-rest_bold.json", subjectSidecar.toStdString());
    if (!runSidecar.isEmpty())
        touch(root / "sub-01/func/sub-01_task-rest_run-1_bold.json", runSidecar.toStdString());
    const auto runs = engine::discoverRuns(root, {}, {}).runs;
    QCOMPARE(int(runs.size()), 1);
    const auto tr = engine::sidecarRepetitionTime(runs[0]);
    // NaN never compares equal, so the "none" row checks that the optional is empty; for the other
    // rows `value_or(-1)` turns a missing value into a failed comparison.
    if (std::isnan(expected))
        QVERIFY(!tr);
    else
        QCOMPARE(tr.value_or(-1), expected);
}

// Each expected range is a half-open pair of volume indices, first to one past the last. With TR
// 2, the event at 2 s lasting 4 s covers volume 1 at 2 s and volume 2 at 4 s; volume 3 at 6 s
// starts exactly at the event's end and is excluded, giving {1, 3}.
void TestBidsInput::volumeSelection_data()
{
    QTest::addColumn<QString>("events");
    QTest::addColumn<int>("scope");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<engine::VolumeRanges>>("ranges");
    using R = engine::VolumeRanges;
    // TR 2 s, 10 volumes (20 s).
    QTest::newRow("onset on a volume counts, onset+duration does not")
        << "onset\tduration\ttrial_type\n2\t4\ta\n"
        << int(engine::Scope::Interval) << QStringList{"interval1"} << QList<R>{R{{1, 3}}};
    // Onset 2.5 s rounds up to volume 2 at 4 s, and the end at 6.5 s still takes volume 3 at 6 s,
    // giving {2, 4}.
    QTest::newRow("onset between volumes starts at the next")
        << "onset\tduration\ttrial_type\n2.5\t4\ta\n"
        << int(engine::Scope::Interval) << QStringList{"interval1"} << QList<R>{R{{2, 4}}};
    // Interval labels follow onset order, not row order: the row at 0 s becomes interval1 with {0,
    // 2}, and the row at 10 s lasting 2 s becomes interval2 with {5, 6}.
    QTest::newRow("rows in onset order") << "onset\tduration\ttrial_type\n10\t2\tb\n0\t4\ta\n"
                                         << int(engine::Scope::Interval) << QStringList{"interval1", "interval2"}
                                         << QList<R>{R{{0, 2}}, R{{5, 6}}};
    // The go-left events give {0, 2}, {1, 3} and {6, 8}; the overlapping pair merges into {0, 3},
    // so no volume is counted twice. The label drops the hyphen, and stop from 6 s to 8 s gives
    // {3, 4}.
    QTest::newRow("condition joins its events, overlaps once")
        << "onset\tduration\ttrial_type\n0\t4\tgo-left\n2\t4\tgo-left\n12\t4\tgo-left\n6\t2\tstop\n"
        << int(engine::Scope::Condition) << QStringList{"goleft", "stop"} << QList<R>{R{{0, 3}, {6, 8}}, R{{3, 4}}};
    QTest::newRow("n/a trial_type belongs to no condition")
        << "onset\tduration\ttrial_type\n0\t4\tn/a\n4\t4\ta\n"
        << int(engine::Scope::Condition) << QStringList{"a"} << QList<R>{R{{2, 4}}};
    // Without a trial_type column, condition scope yields no selections at all, not an empty one.
    QTest::newRow("no trial_type column") << "onset\tduration\n0\t4\n"
                                          << int(engine::Scope::Condition) << QStringList{} << QList<R>{};
    // The event ends at 20 s, exactly the run's length of 10 volumes at 2 s each, so it is
    // accepted and takes the last two volumes.
    QTest::newRow("event ending at the run's end")
        << "onset\tduration\ttrial_type\n16\t4\ta\n"
        << int(engine::Scope::Interval) << QStringList{"interval1"} << QList<R>{R{{8, 10}}};
    // The interval is still reported under its label, but with no volumes in it.
    QTest::newRow("zero duration selects nothing")
        << "onset\tduration\ttrial_type\n4\t0\ta\n"
        << int(engine::Scope::Interval) << QStringList{"interval1"} << QList<R>{R{}};
    // Run scope ignores the events and takes every volume.
    QTest::newRow("run") << "onset\tduration\n"
                         << int(engine::Scope::Run) << QStringList{"run"} << QList<R>{R{{0, 10}}};
}

void TestBidsInput::volumeSelection()
{
    QFETCH(QString, events);
    QFETCH(int, scope);
    QFETCH(QStringList, labels);
    QFETCH(QList<engine::VolumeRanges>, ranges);
    QTemporaryDir dir;
    const std::string path = dir.filePath("events.tsv").toStdString();
    touch(path, events.toStdString());
    // The arguments are the parsed events, a TR of 2 s, a run of 10 volumes, the requested scopes
    // (cast back from the stored int) and the path that error messages name.
    const auto selections =
        engine::selectVolumes(engine::readEvents(path), 2.0, 10, {static_cast<engine::Scope>(scope)}, path);
    QStringList got;
    QList<engine::VolumeRanges> gotRanges;
    for (const auto& s : selections) {
        got << QString::fromStdString(s.label);
        gotRanges << s.ranges;
    }
    QCOMPARE(got, labels);
    QCOMPARE(gotRanges, ranges);
}

// Each row pairs a bad table with a fragment that the error text must contain.
void TestBidsInput::eventsRefused_data()
{
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("message");
    // Onset 18 s plus 4 s ends at 22 s, past the run's 20 s.
    QTest::newRow("ends after the run") << "onset\tduration\n18\t4\n"
                                        << "ends after the run";
    QTest::newRow("starts after the run") << "onset\tduration\n30\t1\n"
                                          << "ends after the run";
    QTest::newRow("no onset column") << "start\tduration\n0\t1\n"
                                     << "\"onset\" and \"duration\"";
    QTest::newRow("onset not a number") << "onset\tduration\nsoon\t1\n"
                                        << "is not a number";
    QTest::newRow("missing duration") << "onset\tduration\n1\tn/a\n"
                                      << "must be numbers";
    QTest::newRow("negative duration") << "onset\tduration\n1\t-2\n"
                                       << "negative duration";
    QTest::newRow("ragged row") << "onset\tduration\n1\t2\t3\n"
                                << "has 3 cells";
    // The two trial types differ only in punctuation and would map to the same written label, so
    // the file is refused rather than having one condition silently overwrite the other.
    QTest::newRow("names collide") << "onset\tduration\ttrial_type\n0\t2\tgo-left\n4\t2\tgo_left\n"
                                   << "would both be written as";
}

void TestBidsInput::eventsRefused()
{
    QFETCH(QString, events);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const std::string path = dir.filePath("events.tsv").toStdString();
    touch(path, events.toStdString());
    try {
        // Both condition and interval scopes are requested, so that checks tied to either scope
        // take part.
        engine::selectVolumes(engine::readEvents(path), 2.0, 10, {engine::Scope::Condition, engine::Scope::Interval},
                              path);
        QFAIL("accepted");
    } catch (const std::runtime_error& e) {
        QVERIFY2(QString(e.what()).contains(message), e.what());
        // Every refusal must also name the file it came from.
        QVERIFY2(QString(e.what()).contains("events.tsv"), e.what());
    }
}

// The rows show nine significant digits, no trailing zeros for whole numbers, exponent form for
// tiny values, and "n/a" for any non-finite value.
void TestBidsInput::numbersRoundTrip_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("nine digits") << 0.123456789123 << "0.123456789";
    QTest::newRow("negative") << -1234.56789012 << "-1234.56789";
    QTest::newRow("small") << 1.5e-12 << "1.5e-12";
    QTest::newRow("whole") << 3.0 << "3";
    QTest::newRow("NaN") << double(NAN) << "n/a";
    QTest::newRow("infinity") << double(INFINITY) << "n/a";
}

void TestBidsInput::numbersRoundTrip()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(engine::formatNumber(value)), text);
    // Reading the formatted text back must land within 5e-9 of the value's magnitude:
    // 0.123456789123 comes back as 0.123456789, a difference of about 1.2e-10, well below 6.2e-10.
    // A non-finite value returns as NaN.
    const double back = engine::parseCell(text.toStdString(), "cell");
    if (std::isfinite(value))
        QVERIFY(std::abs(back - value) <= 5e-9 * std::abs(value));
    else
        QVERIFY(std::isnan(back));
}

void TestBidsInput::writeIsAtomic()
{
    QTemporaryDir dir;
    // Neither `a` nor `b` exists yet, so the write must create them.
    const fs::path target = fs::path(dir.path().toStdString()) / "a/b/x.tsv";
    engine::writeFileAtomically(target, "first\n");
    engine::writeFileAtomically(target, "second\n");
    QFile f(QString::fromStdString(target.string()));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("second\n"));
    // Listing hidden files as well proves that no temporary file is left beside the target after
    // the replacement.
    QCOMPARE(QDir(QString::fromStdString(target.parent_path().string())).entryList(QDir::Files | QDir::Hidden),
             QStringList{"x.tsv"});
    // A folder that cannot be created is an error, not a silent loss.
    engine::writeFileAtomically(fs::path(dir.path().toStdString()) / "file", "x");
    QVERIFY_EXCEPTION_THROWN(engine::writeFileAtomically(fs::path(dir.path().toStdString()) / "file/y.tsv", "x"),
                             std::runtime_error);
}

// Writes a relmat with its sidecar, a timeseries table without a sidecar and a stray text file,
// then checks what `findRelmats` reports and what the readers return.
void TestBidsInput::derivativesReadBack()
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path folder = root / "sub-01/ses-a/func";
    Eigen::MatrixXd m(2, 2);
    // The NaN on the diagonal must survive the write and come back as NaN.
    m << 1, -0.25, -0.25, NAN;
    const std::string name =
        "sub-01_ses-a_task-rest_space-MNI_desc-preproc_seg-X_meas-Covariance_desc-interval3MST_relmat";
    engine::writeFileAtomically(folder / (name + ".tsv"), engine::relmatTsv({"A", "B"}, m));
    engine::writeJsonAtomically(folder / (name + ".json"), {{"Measure", "Covariance"}});
    engine::writeFileAtomically(folder / "sub-01_ses-a_task-rest_seg-X_timeseries.tsv", "A\tB\n1\tn/a\n");
    // This file has the relmat suffix but not the table extension, so it must not be found;
    // exactly one file is expected.
    touch(root / "sub-02/func/notes_relmat.txt");

    const auto found = engine::findRelmats(root);
    QCOMPARE(int(found.size()), 1);
    QCOMPARE(found[0].subject, std::string("01"));
    QCOMPARE(found[0].measure, std::string("Covariance"));
    // The name has two desc entities, and the scope comes from the last one; the test also expects
    // this file to be flagged as a spanning tree.
    QCOMPARE(found[0].scope, std::string("interval3MST")); // the last desc, not the input's "preproc"
    QVERIFY(found[0].spanningTree);
    const engine::Relmat r = engine::readRelmat(found[0].path);
    QCOMPARE(r.names, std::vector<std::string>({"A", "B"}));
    QCOMPARE(r.matrix(0, 1), -0.25);
    QVERIFY(std::isnan(r.matrix(1, 1)));
    QCOMPARE(r.sidecar["Measure"].get<std::string>(), std::string("Covariance"));
    const engine::Timeseries t = engine::readTimeseries(folder / "sub-01_ses-a_task-rest_seg-X_timeseries.tsv");
    QCOMPARE(t.series.rows(), Eigen::Index(1));
    QVERIFY(std::isnan(t.series(0, 1)));
    QVERIFY(t.sidecar.is_object() && t.sidecar.empty()); // no sidecar: an empty object
}

// Each row gives a relmat table, its JSON sidecar and a fragment the error must contain.
void TestBidsInput::derivativesRefused_data()
{
    QTest::addColumn<QString>("tsv");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("message");
    QTest::newRow("not square") << "A\tB\n1\t2\n"
                                << "{}"
                                << "a relmat is square";
    QTest::newRow("not a number") << "A\n1x\n"
                                  << "{}"
                                  << "is not a number";
    // The second line has one cell under a two-column header.
    QTest::newRow("ragged") << "A\tB\n1\n2\t3\n"
                            << "{}"
                            << "has 1 cells";
    QTest::newRow("empty file") << ""
                                << "{}"
                                << "empty";
    // The sidecar is cut off mid-object, so its JSON parse fails.
    QTest::newRow("sidecar not JSON") << "A\n1\n"
                                      << "{\"Measure\": "
                                      << "not valid JSON";
}

void TestBidsInput::derivativesRefused()
{
    QFETCH(QString, tsv);
    QFETCH(QString, json);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const fs::path path = fs::path(dir.path().toStdString()) / "x_relmat.tsv";
    touch(path, tsv.toStdString());
    // The sidecar is written with the same stem as the table, `x_relmat.json` beside
    // `x_relmat.tsv`.
    touch(fs::path(path).replace_extension(".json"), json.toStdString());
    try {
        engine::readRelmat(path);
        QFAIL("accepted");
    } catch (const std::runtime_error& e) {
        QVERIFY2(QString(e.what()).contains(message), e.what());
        // The error must name the file that was refused.
        QVERIFY2(QString(e.what()).contains("x_relmat"), e.what());
    }
}

QTEST_GUILESS_MAIN(TestBidsInput)
#include "tst_bidsinput.moc"
