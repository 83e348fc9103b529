// The estimation pipeline wired into the real main dialog: the controls' settings reach
// the computation, results are listed, refusals, cancellation, dumps, "Compute All" and
// the group comparison. The numbers themselves are checked on the pipeline function.

#include "dialogfixture.h"

#include "connectivity/estimation.h"
#include "infra/registry.h"
#include "lumetra/lumetra.h"
#include "ui/connectivityobject.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QRadioButton>
#include <QSemaphore>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent>

#include <Eigen/Dense>

using namespace fixture;

// A Qt Test case class: every private slot is run as a test case, with init() before each one, so
// each test starts from a host reset to the temporary directory and builds its own DialogDriver
// around a fresh main dialog.
class TestPipeline : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests: writes the run, region and protocol fixture files that the tests
    // share, and points HOME at a folder with no settings.
    void initTestCase();
    // Runs before every test, so settings and state left by one test do not reach the next.
    void init();

    void computedSubjectIsListedWithItsSettings();
    void controlsReachTheComputation();
    void perIntervalMatricesFollowTheProtocol();
    void duplicateNameIsRefused();
    void cancelDiscardsTheResult();
    void dumpsOnlyWhenConfigured();
    void intervalsOutsideTheRunAreRefused();
    void removingAComputedSubjectKeepsItsResult();
    void newSubjectTakesNoNameInUse();
    void removalAsksWhenAComputedSubjectGoes_data();
    void removalAsksWhenAComputedSubjectGoes();
    void closingAsksWhenWorkWouldBeLost_data();
    void closingAsksWhenWorkWouldBeLost();
    void computeAllRunsEveryReadySubject();
    void groupComparisonThroughTheDialog();
    void resultsDialogOpensWhenAsked();
    void settingsChosenUnderAllReachUncomputedSubjects();

private:
    // Resolves a name inside the temporary directory, so every fixture file, home folder and dump
    // folder goes away with m_dir.
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Adds a subject, completes it and selects `regions` in its region dialog.
    void prepare(DialogDriver& d, const std::vector<int>& regions, const QString& vtc = QString()) const;
    // Picks the row's own profile first, so the Compute button acts on that one subject; with the
    // "All" profile at index 0 the same button reads "Compute All" and runs every ready subject.
    void compute(DialogDriver& d, int row) const
    {
        d.chooseProfileOf(row);
        d.button("btn_Compute")->click();
    }
    // Lists one item per result: the subject name as text and the result's index under
    // Qt::UserRole, as computedSubjectIsListedWithItsSettings checks.
    QListWidget* results(DialogDriver& d) const { return child<QListWidget>(d.dialog, "list_ConnObjs"); }

    // Created once for the whole run and removed when the test object is destroyed, together with
    // every file written into it.
    QTemporaryDir m_dir;
    // The HOME value found before initTestCase replaced it.
    QByteArray m_home;
};

void TestPipeline::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Keeps the HOME value from before the run.
    m_home = qgetenv("HOME");
    // A home without settings: no dumps, no log file.
    qputenv("HOME", path("home").toUtf8());
    // The plain run: 60 volumes (the refusal in intervalsOutsideTheRunAreRefused quotes that
    // count) and no protocol file.
    QVERIFY(write(path("run.vtc"), makeVtc(60, 6)));
    // Both runs name their protocol file, which is how the subject finds its intervals once
    // "cbox_UseProtocol" is checked.
    QVERIFY(write(path("linked.vtc"), makeVtc(60, 6, path("linked.prt"))));
    QVERIFY(write(path("overlong.vtc"), makeVtc(60, 6, path("overlong.prt"))));
    // Six regions, so region indexes 0 to 5 are valid in every selection below, and a result holds
    // six time courses and six region names.
    QVERIFY(write(path("regions.voi"), makeVoi(6)));
    // Intervals deliberately out of condition order: the result follows the starts.
    QVERIFY(write(path("linked.prt"), makePrt({{"Rest", {{1, 20}, {41, 60}}}, {"Task", {{21, 40}}}})));
    // The Task interval 41 to 75 runs past the 60-volume run, so intervalsOutsideTheRunAreRefused
    // expects a refusal that quotes both the interval and the run length.
    QVERIFY(write(path("overlong.prt"), makePrt({{"Rest", {{1, 20}}}, {"Task", {{41, 75}}}})));
}

void TestPipeline::init()
{
    // Resets the host to the temporary directory before each test, so results, subjects and
    // settings from one test never reach the next.
    resetHost(m_dir.path());
}

void TestPipeline::prepare(DialogDriver& d, const std::vector<int>& regions, const QString& vtc) const
{
    // The new subject is the last row; later calls address it by that row.
    d.addSubject();
    const int row = d.model()->numberOfSubjects() - 1;
    // Column 2 takes the run and column 3 the region file; the region dialog reads the chosen
    // region file, so both columns are filled before the profile is picked and regions are
    // selected.
    d.choose(row, 2, vtc.isEmpty() ? path("run.vtc") : vtc);
    d.choose(row, 3, path("regions.voi"));
    d.chooseProfileOf(row);
    // Regions are kept in the given order: {3, 0, 4} reaches the settings as {3, 0, 4}.
    d.selectRegions(regions);
}

// Answers the next message box with `button`, recording its text; with a timeout, a box
// that does not come is no failure (the text stays empty).
static void answerNextBox(QMessageBox::StandardButton button, QString* text = nullptr, int timeoutMs = 30000)
{
    // The answer runs inside the nested event loop of the dialog call that follows; a box that
    // lacks the wanted button is rejected so it never stays open and blocks the test.
    answerNextModal<QMessageBox>(
        [=](QMessageBox* box) {
            if (text)
                *text = box->text();
            if (QAbstractButton* b = box->button(button))
                b->click();
            else
                box->reject();
        },
        timeoutMs);
}

// What the pipeline function gives for this subject as it stands.
static ConnectivityResult direct(const Subject* subject)
{
    // Recomputes from the subject's current input and settings through the pipeline function
    // alone, so a dialog result can be compared with it entry by entry.
    return estimation::computeConnectivity(subject->pipelineInput(), subject->connectivitySettings());
}

static bool sameMatrices(const MatrixList& a, const MatrixList& b)
{
    // Sizes and shapes are checked before values because Eigen's comparison operators need
    // matrices of equal dimensions.
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k) {
        // NaN-free fixture: plain comparison is exact.
        if (a[k].rows() != b[k].rows() || a[k].cols() != b[k].cols() || a[k] != b[k])
            return false;
    }
    return true;
}

void TestPipeline::computedSubjectIsListedWithItsSettings()
{
    DialogDriver d;
    // With "Show results" off no results window opens after a computation;
    // resultsDialogOpensWhenAsked covers the checked case.
    child<QCheckBox>(d.dialog, "chkBox_ShowResults")->setChecked(false);
    prepare(d, {3, 0, 4});
    compute(d, 0);

    QCOMPARE(d.dialog->connectivityObjects().size(), 1);
    QCOMPARE(results(d)->count(), 1);
    QCOMPARE(results(d)->item(0)->text(), QStringLiteral("Subject 1"));
    // UserRole holds the index of the result in connectivityObjects(), here the first.
    QCOMPARE(results(d)->item(0)->data(Qt::UserRole).toInt(), 0);
    const ConnectivityObject* object = d.dialog->connectivityObjects().at(0);
    QCOMPARE(object->subjectName(), QStringLiteral("Subject 1"));
    QCOMPARE(object->result().settings.selectedRegions, (std::vector<int>{3, 0, 4}));
    QCOMPARE(object->result().files.vtc, path("run.vtc"));
    QCOMPARE(object->regionNames().size(), 3);
    QVERIFY(sameMatrices(object->connectivityMatrix(), direct(d.model()->subject(0)).matrices));
    // Three selected regions give a 3 by 3 matrix.
    QCOMPARE(object->connectivityMatrix()[0].rows(), Eigen::Index(3));
    QVERIFY(object->hasMST());
    // Without a protocol the whole run gives a single matrix, and so a single spanning tree, since
    // tree computation is on by default.
    QCOMPARE(int(object->mst().size()), 1);

    auto* tabs = child<QTabWidget>(d.dialog, "tabWidget");
    // Tab 2 is enabled only once a result exists; cancelDiscardsTheResult checks it stays disabled
    // when nothing was computed.
    QVERIFY(tabs->isTabEnabled(2));
    QVERIFY(d.model()->subject(0)->hasComputedConnectivity());
    // With its subject computed, Compute is disabled; the comparison controls stay disabled
    // because no two results are selected.
    QVERIFY(!d.button("btn_Compute")->isEnabled());
    QVERIFY(!d.button("btn_ComputeGraphDistance")->isEnabled());
    QVERIFY(!child<QComboBox>(d.dialog, "cbox_GraphDistance")->isEnabled());
}

void TestPipeline::controlsReachTheComputation()
{
    DialogDriver d;
    child<QCheckBox>(d.dialog, "chkBox_ShowResults")->setChecked(false);
    prepare(d, {0, 1, 2, 5});
    // The profile chosen by prepare is still current, so these controls change this subject's
    // settings and the Compute button is clicked directly.
    child<QRadioButton>(d.dialog, "rbtn_PartialCorrelation")->click();
    child<QRadioButton>(d.dialog, "rbtn_NegativeMtx")->click();
    // Computing the tree is on by default, so one click turns it off.
    child<QCheckBox>(d.dialog, "chkBox_ComputeMST")->click();
    d.button("btn_Compute")->click();

    const ConnectivityObject* object = d.dialog->connectivityObjects().at(0);
    const ConnectivitySettings& used = object->result().settings;
    QCOMPARE(used.measure, PartialCorrelation);
    QCOMPARE(used.values, Negative);
    QVERIFY(!used.computeMst);
    QVERIFY(!used.perInterval);
    QVERIFY(!object->hasMST());
    // The dialog result matches the pipeline function run with the subject's stored settings,
    // which shows the controls reached the computation.
    QVERIFY(sameMatrices(object->connectivityMatrix(), direct(d.model()->subject(0)).matrices));
}

void TestPipeline::perIntervalMatricesFollowTheProtocol()
{
    DialogDriver d;
    child<QCheckBox>(d.dialog, "chkBox_ShowResults")->setChecked(false);
    // Checked before the subject is added, so the subject takes the protocol and useProto() is
    // true below.
    child<QCheckBox>(d.dialog, "cbox_UseProtocol")->setChecked(true);
    prepare(d, {1, 4}, path("linked.vtc"));
    d.button("btn_Compute")->click();

    const ConnectivityObject* object = d.dialog->connectivityObjects().at(0);
    // linked.prt holds three intervals (Rest 1 to 20, Task 21 to 40, Rest 41 to 60), one matrix
    // each.
    QCOMPARE(int(object->connectivityMatrix().size()), 3);
    QVERIFY(sameMatrices(object->connectivityMatrix(), direct(d.model()->subject(0)).matrices));
    QVERIFY(object->usesProtocol());
    QCOMPARE(object->conditions().values(), (QStringList{"Rest", "Task", "Rest"}));
    // Conditions are keyed by onset volume, so the map order is by start, even though the protocol
    // lists Rest's two intervals before Task.
    QCOMPARE(object->conditions().keys(), (QList<int>{1, 21, 41}));
    QVERIFY(d.model()->subject(0)->useProto());
}

void TestPipeline::duplicateNameIsRefused()
{
    DialogDriver d;
    child<QCheckBox>(d.dialog, "chkBox_ShowResults")->setChecked(false);
    prepare(d, {0, 1});
    d.button("btn_Compute")->click();
    d.addSubject();
    // The new row is renamed to the name the first result already holds, so computing it must be
    // refused.
    QVERIFY(d.model()->setData(d.model()->index(1, 0), QStringLiteral("Subject 1")));
    d.choose(1, 2, path("run.vtc"));
    d.choose(1, 3, path("regions.voi"));
    d.chooseProfileOf(1);
    d.selectRegions({2, 3});
    BoxSeen seen;
    // Armed before the click because the message box opens a nested event loop inside click().
    dismissNextBox(&seen);
    d.button("btn_Compute")->click();
    QCOMPARE(seen.title, QStringLiteral("Cannot continue..."));
    QCOMPARE(seen.text, QStringLiteral("Duplicate subject name found. Aborting."));
    QCOMPARE(d.dialog->connectivityObjects().size(), 1);
    QCOMPARE(results(d)->count(), 1);
    // The refusal leaves the first result alone and gives the second row no result.
    QVERIFY(!d.model()->subject(1)->hasComputedConnectivity());
}

void TestPipeline::cancelDiscardsTheResult()
{
    DialogDriver d;
    child<QCheckBox>(d.dialog, "chkBox_ShowResults")->setChecked(false);
    prepare(d, {0, 1, 2});

    // Hold the pool's only thread so that the estimation waits while the user cancels.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore hold;
    // The blocker waits on the semaphore until release() after the click has returned.
    QFuture<void> blocker = QtConcurrent::run(pool, [&hold] { hold.acquire(); });

    QString label;
    bool wasModal = false;
    answerNextModal<QProgressDialog>([&](QProgressDialog* progress) {
        label = progress->labelText();
        wasModal = progress->isModal() && progress->parentWidget() == d.dialog;
        // The progress dialog's only push button is its cancel button.
        progress->findChild<QPushButton*>()->click();
    });
    d.button("btn_Compute")->click();
    // Releasing the thread only after the cancel lets the queued estimation run out, and waiting
    // on the blocker before restoring the count keeps later tests from sharing a one-thread pool.
    hold.release();
    blocker.waitForFinished();
    pool->setMaxThreadCount(threads);

    QCOMPARE(label, QStringLiteral("Processing..."));
    QVERIFY(wasModal);
    QCOMPARE(d.dialog->connectivityObjects().size(), 0);
    QCOMPARE(results(d)->count(), 0);
    QVERIFY(!d.model()->subject(0)->hasComputedConnectivity());
    QVERIFY(!child<QTabWidget>(d.dialog, "tabWidget")->isTabEnabled(2));
    // The dialog stays usable: the same subject computes afterwards.
    d.button("btn_Compute")->click();
    QCOMPARE(d.dialog->connectivityObjects().size(), 1);
}

// Points the settings at a fresh dump folder; returns the dump directory in use.
static QString enableDumps(const QString& home, const QString& output)
{
    // The output folder must exist before the dump directory inside it is used.
    QDir().mkpath(output);
    // Written into the settings file the registry reads for this home, so a new dialog finds
    // dumping on.
    QSettings ini(Registry::settingsFilePath(home), QSettings::IniFormat);
    ini.setValue("lumetra/dump_all", true);
    ini.setValue("lumetra/dump_output_dir", output);
    ini.sync();
    // The dump folder is named from the registry's start stamp, so the test computes the same path
    // the registry will use; the check in dumpsOnlyWhenConfigured compares the two.
    return output + "/dump_" + Registry::startStamp();
}

void TestPipeline::dumpsOnlyWhenConfigured()
{
    {
        DialogDriver d;
        child<QCheckBox>(d.dialog, "chkBox_ShowResults")->setChecked(false);
        // The home set in initTestCase has no settings file, so dumping is off and the computation
        // writes nothing.
        QVERIFY(!Registry::instance().lumetra_dump_all());
        prepare(d, {0, 1});
        d.button("btn_Compute")->click();
        QCOMPARE(d.dialog->connectivityObjects().size(), 1);
    }

    const QString home = path("dumphome");
    const QByteArray previous = qgetenv("HOME");
    // Later dialogs read their settings from this home, where enableDumps writes the ini.
    qputenv("HOME", home.toUtf8());
    struct Case
    {
        bool mst;
        QString output;
    } cases[] = {{true, path("dumps_with_tree")}, {false, path("dumps_without_tree")}};
    for (const Case& c : cases) {
        const QString folder = enableDumps(home, c.output);
        DialogDriver d;
        QCOMPARE(Registry::instance().lumetra_dump_edir(), QDir(folder).absolutePath());
        child<QCheckBox>(d.dialog, "chkBox_ShowResults")->setChecked(false);
        child<QCheckBox>(d.dialog, "cbox_UseProtocol")->setChecked(true);
        prepare(d, {0, 1, 2}, path("linked.vtc"));
        if (!c.mst)
            child<QCheckBox>(d.dialog, "chkBox_ComputeMST")->click();
        d.button("btn_Compute")->click();
        // One time-course file, and for each of the three intervals of linked.prt a matrix and two
        // treatment passes, plus a tree file when trees are computed: ten files without trees,
        // thirteen with.
        QStringList expected{"connectivity_ts.csv"};
        for (int i = 0; i < 3; ++i) {
            expected << QString("correlation_mtx_%1.csv").arg(i)
                     << QString("correlation_mtx_%1_treatment_pass_1.csv").arg(i)
                     << QString("correlation_mtx_%1_treatment_pass_2.csv").arg(i);
            if (c.mst)
                expected << QString("correlation_mtx_%1_mst.csv").arg(i);
        }
        // Sorted to match the name-sorted directory listing.
        expected.sort();
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
        // The time courses: one line per selected region.
        QFile ts(folder + "/connectivity_ts.csv");
        QVERIFY(ts.open(QIODevice::ReadOnly));
        // Three regions selected, so three newline-ended lines.
        QCOMPARE(ts.readAll().count('\n'), 3);
    }
    qputenv("HOME", previous);
    // HOME is restored and the registry reloaded so later tests do not see the dump settings.
    Registry::instance().load();
}

void TestPipeline::intervalsOutsideTheRunAreRefused()
{
    DialogDriver d;
    child<QCheckBox>(d.dialog, "chkBox_ShowResults")->setChecked(false);
    // Without the protocol the run's intervals are not read and no refusal would come.
    child<QCheckBox>(d.dialog, "cbox_UseProtocol")->setChecked(true);
    prepare(d, {0, 1}, path("overlong.vtc"));
    BoxSeen seen;
    dismissNextBox(&seen);
    d.button("btn_Compute")->click();
    QCOMPARE(seen.title, QStringLiteral("Error"));
    QVERIFY2(seen.text.contains("Interval 41 to 75 of condition \"Task\"") && seen.text.contains("60 volumes"),
             qPrintable(seen.text));
    QCOMPARE(d.dialog->connectivityObjects().size(), 0);
    QCOMPARE(results(d)->count(), 0);
    QVERIFY(!d.model()->subject(0)->hasComputedConnectivity());
}

void TestPipeline::removingAComputedSubjectKeepsItsResult()
{
    DialogDriver d;
    child<QCheckBox>(d.dialog, "chkBox_ShowResults")->setChecked(false);
    prepare(d, {0, 1, 2});
    d.button("btn_Compute")->click();
    prepare(d, {3, 4, 5});
    d.button("btn_Compute")->click();
    QCOMPARE(d.dialog->connectivityObjects().size(), 2);

    d.table()->setCurrentIndex(d.model()->index(0, 0));
    answerNextBox(QMessageBox::Yes);
    d.button("btn_RemoveSubject")->click();
    // Each added row grows the subject list, so any record that moved would leave the result
    // pointing at freed memory.
    for (int i = 0; i < 40; ++i)
        d.addSubject(); // would move records held by value
    // The result holds what it shows; the subject is gone (the sanitizer build checks
    // for freed memory).
    const ConnectivityObject* first = d.dialog->connectivityObjects().at(0);
    QCOMPARE(first->subjectName(), QStringLiteral("Subject 1"));
    // Six time courses and six names although three regions were selected: the result keeps every
    // region of the region file.
    QCOMPARE(int(first->timeSeries().size()), 6);
    QCOMPARE(first->allRegionNames().size(), 6);
    QCOMPARE(first->result().files.voi, path("regions.voi"));
    // After the removal the second result belongs to the first remaining row.
    QCOMPARE(d.dialog->connectivityObjects().at(1)->subjectName(), d.model()->subject(0)->name());

    results(d)->item(0)->setSelected(true);
    results(d)->item(1)->setSelected(true);
    // The comparison runs on a result whose subject is gone, so it must use what the result holds.
    d.button("btn_ComputeGraphDistance")->click();
    QVERIFY(
        child<QPlainTextEdit>(d.dialog, "plain_GraphResults")->toPlainText().contains("Computing distance score..."));
}

void TestPipeline::newSubjectTakesNoNameInUse()
{
    DialogDriver d;
    child<QCheckBox>(d.dialog, "chkBox_ShowResults")->setChecked(false);
    prepare(d, {0, 1});
    // Rows: Subject 1 and Subject 2 computed, then Subject 3 added without a result.
    compute(d, 0);
    prepare(d, {2, 3});
    compute(d, 1);
    d.addSubject();

    // The last row goes; its name stays with the result, so neither the next row nor the
    // one after may take it.
    d.table()->setCurrentIndex(d.model()->index(1, 0));
    answerNextBox(QMessageBox::Yes);
    d.button("btn_RemoveSubject")->click();
    d.table()->setCurrentIndex(d.model()->index(0, 0));
    answerNextBox(QMessageBox::Yes);
    d.button("btn_RemoveSubject")->click();
    QCOMPARE(d.model()->numberOfSubjects(), 1);
    prepare(d, {0, 1});
    // Names 1 and 2 belong to results and 3 to the remaining row, so the next new subject takes 4.
    QCOMPARE(d.model()->subject(1)->name(), QStringLiteral("Subject 4"));
    d.addSubject();
    QCOMPARE(d.model()->subject(2)->name(), QStringLiteral("Subject 5"));

    // The new subject computes: its name clashes with no result.
    compute(d, 1);
    QCOMPARE(d.dialog->connectivityObjects().size(), 3);
    QCOMPARE(d.dialog->connectivityObjects().at(2)->subjectName(), QStringLiteral("Subject 4"));
}

void TestPipeline::removalAsksWhenAComputedSubjectGoes_data()
{
    // all picks "Remove all" over removing one row; row is the row removed; answer the button
    // pressed; question the expected text, empty when no box may come; remaining the row count
    // after.
    QTest::addColumn<bool>("all");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("remaining");
    // Both texts name only Subject 1 because it is the only subject with a result; the first
    // counts one row, the second both.
    const QString one = "Remove 1 subject? \"Subject 1\" has a result; the results stay in the list.";
    const QString two = "Remove 2 subjects? \"Subject 1\" has a result; the results stay in the list.";
    // Row 1 is the added subject without a result, so it goes without a question.
    QTest::newRow("uncomputed one: no question") << false << 1 << int(QMessageBox::Yes) << QString() << 1;
    QTest::newRow("computed one, removed") << false << 0 << int(QMessageBox::Yes) << one << 1;
    QTest::newRow("computed one, kept") << false << 0 << int(QMessageBox::Cancel) << one << 2;
    QTest::newRow("all, removed") << true << -1 << int(QMessageBox::Yes) << two << 0;
    QTest::newRow("all, kept") << true << -1 << int(QMessageBox::Cancel) << two << 2;
}

void TestPipeline::removalAsksWhenAComputedSubjectGoes()
{
    QFETCH(bool, all);
    QFETCH(int, row);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(int, remaining);

    DialogDriver d;
    child<QCheckBox>(d.dialog, "chkBox_ShowResults")->setChecked(false);
    prepare(d, {0, 1});
    compute(d, 0);
    d.addSubject();

    QString asked;
    const bool expectBox = !question.isEmpty();
    // When no box is expected the answerer gives up after 300 ms and the recorded text stays
    // empty.
    answerNextBox(QMessageBox::StandardButton(answer), &asked, expectBox ? 30000 : 300);
    if (all) {
        d.button("btn_RemoveAll")->click();
    } else {
        d.table()->setCurrentIndex(d.model()->index(row, 0));
        d.button("btn_RemoveSubject")->click();
    }
    if (!expectBox)
        QTest::qWait(400);
    QCOMPARE(asked, question);
    QCOMPARE(d.model()->numberOfSubjects(), remaining);
    // The result stays whatever happens to the rows.
    QCOMPARE(d.dialog->connectivityObjects().size(), 1);
}

void TestPipeline::closingAsksWhenWorkWouldBeLost_data()
{
    QTest::addColumn<int>("subjects");
    QTest::addColumn<bool>("computeFirst");
    QTest::addColumn<bool>("removeComputed");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("closed");
    // subjects is the row count before closing, computeFirst adds a computed Subject 1,
    // removeComputed removes it again, how picks the Close button, Escape or a window close, and
    // closed tells whether the dialog is gone after the answer.
    const int discard = QMessageBox::Discard, cancel = QMessageBox::Cancel;
    QTest::newRow("empty, Close") << 0 << false << false << "button" << discard << QString() << true;
    QTest::newRow("empty, Esc") << 0 << false << false << "escape" << discard << QString() << true;
    QTest::newRow("subjects, Esc, kept") << 2 << false << false << "escape" << cancel << "Discard 2 subjects?" << false;
    QTest::newRow("subjects, Close, discarded")
        << 2 << false << false << "button" << discard << "Discard 2 subjects?" << true;
    QTest::newRow("subjects and result, window, kept")
        << 3 << true << false << "window" << cancel << "Discard 3 subjects and 1 result?" << false;
    QTest::newRow("subjects and result, window, discarded")
        << 3 << true << false << "window" << discard << "Discard 3 subjects and 1 result?" << true;
    QTest::newRow("only a result, Esc, discarded")
        << 1 << true << true << "escape" << discard << "Discard 1 result?" << true;
    QTest::newRow("one subject, Close, kept")
        << 1 << false << false << "button" << cancel << "Discard 1 subject?" << false;
}

void TestPipeline::closingAsksWhenWorkWouldBeLost()
{
    QFETCH(int, subjects);
    QFETCH(bool, computeFirst);
    QFETCH(bool, removeComputed);
    QFETCH(QString, how);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(bool, closed);

    DialogDriver d;
    child<QCheckBox>(d.dialog, "chkBox_ShowResults")->setChecked(false);
    if (computeFirst) {
        prepare(d, {0, 1});
        compute(d, 0);
    }
    // Fills up to the wanted count after the optional computed subject.
    while (d.model()->numberOfSubjects() < subjects)
        d.addSubject();
    if (removeComputed) {
        d.table()->setCurrentIndex(d.model()->index(0, 0));
        answerNextBox(QMessageBox::Yes);
        d.button("btn_RemoveSubject")->click();
    }

    QString asked;
    const bool expectBox = !question.isEmpty();
    answerNextBox(QMessageBox::StandardButton(answer), &asked, expectBox ? 30000 : 300);
    if (how == "button")
        d.button("btn_CloseDialog")->click();
    else if (how == "escape")
        QTest::keyClick(d.dialog, Qt::Key_Escape);
    else
        d.dialog->close();
    if (!expectBox)
        QTest::qWait(400);
    QCOMPARE(asked, question);
    // A closed dialog may be deleted or only hidden; either counts as gone.
    const bool gone = d.dialog.isNull() || !d.dialog->isVisible();
    QCOMPARE(gone, closed);
    if (!closed) {
        // A kept dialog loses nothing: its rows, less the one removed, and its result.
        QCOMPARE(d.model()->numberOfSubjects(), subjects - (removeComputed ? 1 : 0));
        QCOMPARE(d.dialog->connectivityObjects().size(), computeFirst ? 1 : 0);
    }
}

void TestPipeline::computeAllRunsEveryReadySubject()
{
    DialogDriver d;
    child<QCheckBox>(d.dialog, "chkBox_ShowResults")->setChecked(false);
    prepare(d, {0, 1, 2});
    // Set while Subject 1 is the chosen profile, so only that subject takes "Positive".
    child<QRadioButton>(d.dialog, "rbtn_PositiveMtx")->click();
    // One region is too few for a computation, so Subject 2 is not ready.
    prepare(d, {3}); // too few regions
    d.selectRegions({3});
    prepare(d, {2, 5});
    // Subject 4 gets no files, so it is not ready either.
    d.addSubject(); // incomplete
    // Profile 0 is the "All" entry, which turns Compute into "Compute All".
    d.profiles()->setCurrentIndex(0);
    QCOMPARE(d.button("btn_Compute")->text(), QStringLiteral("Compute All"));

    BoxSeen seen;
    dismissNextBox(&seen);
    d.button("btn_Compute")->click();
    QCOMPARE(d.dialog->connectivityObjects().size(), 2);
    QCOMPARE(results(d)->item(0)->text(), QStringLiteral("Subject 1"));
    QCOMPARE(results(d)->item(1)->text(), QStringLiteral("Subject 3"));
    // Subject 3's result is the second object, so its list item carries index 1.
    QCOMPARE(results(d)->item(1)->data(Qt::UserRole).toInt(), 1);
    // The box names the subjects that were skipped, and not those computed.
    QVERIFY(seen.text.contains("Subject 2") && seen.text.contains("Subject 4"));
    QVERIFY(!seen.text.contains("Subject 1") && !seen.text.contains("Subject 3"));
    // Each subject with its own settings: Subject 1 used "Positive".
    QCOMPARE(d.model()->subject(0)->matrixValues(), Positive);
    // Subject 3 selected two regions, so its matrix is 2 by 2.
    QCOMPARE(d.dialog->connectivityObjects().at(1)->connectivityMatrix()[0].rows(), Eigen::Index(2));

    // A second run finds nothing new to compute.
    dismissNextBox(&seen);
    d.button("btn_Compute")->click();
    QCOMPARE(d.dialog->connectivityObjects().size(), 2);
    // Both ready subjects have results, so the second run skips Subject 1 and reports it.
    QVERIFY(seen.text.contains("Subject 1"));
}

void TestPipeline::groupComparisonThroughTheDialog()
{
    DialogDriver d;
    child<QCheckBox>(d.dialog, "chkBox_ShowResults")->setChecked(false);
    prepare(d, {0, 1, 2, 3});
    d.button("btn_Compute")->click();
    prepare(d, {1, 2, 3, 4});
    d.button("btn_Compute")->click();
    prepare(d, {0, 5});
    // The third result, with two regions, is computed without a spanning tree.
    child<QCheckBox>(d.dialog, "chkBox_ComputeMST")->click();
    d.button("btn_Compute")->click();

    QListWidget* list = results(d);
    auto* compare = d.button("btn_ComputeGraphDistance");
    auto* metric = child<QComboBox>(d.dialog, "cbox_GraphDistance");
    list->item(0)->setSelected(true);
    QVERIFY(d.button("btn_OpenSubject")->isEnabled());
    QVERIFY(d.button("btn_ReleaseSubject")->isEnabled());
    QVERIFY(d.button("btn_ReleaseAllSubjects")->isEnabled());
    // Opening and releasing need one selected result; comparing needs two.
    QVERIFY(!compare->isEnabled());
    QVERIFY(!metric->isEnabled());
    list->item(1)->setSelected(true);
    QVERIFY(compare->isEnabled());
    QVERIFY(metric->isEnabled());

    auto* text = child<QPlainTextEdit>(d.dialog, "plain_GraphResults");
    compare->click();
    const QStringList equal = text->toPlainText().split('\n');
    // The first two results are 4 by 4 each, so no padding remark comes before these lines.
    QCOMPARE(equal.value(0), QStringLiteral("Will full the full-weighted connectivity matrices."));
    QCOMPARE(equal.value(1), QStringLiteral("Computing distance score..."));
    const QStringList row0 = equal.value(2).split('\t');
    const QStringList row1 = equal.value(3).split('\t');
    // Each table line holds one value per selected result followed by a tab, so two results split
    // into three fields, the last empty.
    QCOMPARE(row0.size(), 3); // two values, each followed by a tab
    // The diagonal is each result against itself, which gives 0.
    QCOMPARE(row1.value(0), QStringLiteral("0"));
    Matrix a = d.dialog->connectivityObjects().at(0)->connectivityMatrix()[0];
    Matrix b = d.dialog->connectivityObjects().at(1)->connectivityMatrix()[0];
    // The table prints distances with six significant digits, so the expected value is formatted
    // the same way.
    QCOMPARE(row0.value(1), QString::number(lumetra::distances::spectral_euclidean(a, b, 4), 'g', 6));

    // Unequal sizes with the filter, where the third result has no tree: abort remark, no table.
    list->item(2)->setSelected(true);
    child<QCheckBox>(d.dialog, "cbox_grp_useFilteredMatrix")->setChecked(true);
    compare->click();
    const QString all = text->toPlainText();
    QVERIFY(all.startsWith(equal.mid(0, 4).join('\n'))); // earlier output stays
    QVERIFY(all.contains("Group matrix sizes do not match. They will be padded with zeros.\n"
                         "Will use the MST-filtered connectivity matrices.\n"
                         "Subject is missing MST configuraiton. Aborting comparison."));
    // An aborted comparison adds no table line, so the output does not end in a table's tab.
    QVERIFY(!all.trimmed().endsWith('\t'));

    // With nothing selected every result and comparison control is disabled again.
    list->clearSelection();
    for (const char* name : {"btn_OpenSubject", "btn_ReleaseSubject", "btn_ReleaseAllSubjects",
                             "btn_ComputeGraphDistance", "cbox_GraphDistance"})
        QVERIFY2(!child<QWidget>(d.dialog, name)->isEnabled(), name);
}

void TestPipeline::resultsDialogOpensWhenAsked()
{
    DialogDriver d;
    // The checkbox is checked by default, so a computation opens its results window.
    QVERIFY(child<QCheckBox>(d.dialog, "chkBox_ShowResults")->isChecked());
    const int before = QApplication::topLevelWidgets().size();
    prepare(d, {0, 1, 2});
    d.button("btn_Compute")->click();
    // The window may appear only after queued events, so the count is polled.
    QTRY_VERIFY(QApplication::topLevelWidgets().size() > before);
    bool shown = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        shown = shown || (w->inherits("ConnectivityObjectUI") && w->isVisible());
    QVERIFY(shown);
}

void TestPipeline::settingsChosenUnderAllReachUncomputedSubjects()
{
    DialogDriver d;
    child<QCheckBox>(d.dialog, "chkBox_ShowResults")->setChecked(false);
    prepare(d, {0, 1, 2});
    // Subject 1 takes the defaults: Correlation, Absolute values and a spanning tree.
    d.button("btn_Compute")->click(); // Subject 1: computed with the defaults
    prepare(d, {1, 3});
    prepare(d, {2, 4, 5});

    // Profile 0 is the "All" entry; the control changes below apply to it and to every uncomputed
    // subject.
    d.profiles()->setCurrentIndex(0);
    QCOMPARE(d.button("btn_Compute")->text(), QStringLiteral("Compute All"));
    child<QRadioButton>(d.dialog, "rbtn_PartialCorrelation")->click();
    child<QRadioButton>(d.dialog, "rbtn_PositiveMtx")->click();
    child<QCheckBox>(d.dialog, "chkBox_ComputeMST")->click();

    // A computed subject keeps the settings of its result; the others take the change.
    QCOMPARE(d.model()->subject(0)->connectivityType(), Correlation);
    QCOMPARE(d.model()->subject(0)->matrixValues(), Absolute);
    for (int row : {1, 2}) {
        const Subject* subject = d.model()->subject(row);
        QCOMPARE(subject->connectivityType(), PartialCorrelation);
        QCOMPARE(subject->matrixValues(), Positive);
        // The click turned the tree off for the uncomputed subjects as well.
        QVERIFY(!subject->computeMst());
    }
    // The "All" record keeps what the controls showed.
    d.chooseProfileOf(1);
    d.profiles()->setCurrentIndex(0);
    QVERIFY(child<QRadioButton>(d.dialog, "rbtn_PartialCorrelation")->isChecked());
    QVERIFY(child<QRadioButton>(d.dialog, "rbtn_PositiveMtx")->isChecked());
    QVERIFY(!child<QCheckBox>(d.dialog, "chkBox_ComputeMST")->isChecked());

    // "Compute All" computes what the controls show.
    BoxSeen seen;
    dismissNextBox(&seen);
    // Subject 1 already has a result, so only Subjects 2 and 3 are computed and the box names
    // Subject 1 as skipped.
    d.button("btn_Compute")->click();
    QCOMPARE(d.dialog->connectivityObjects().size(), 3);
    for (int k : {1, 2}) {
        const ConnectivityObject* object = d.dialog->connectivityObjects().at(k);
        QCOMPARE(object->result().settings.measure, PartialCorrelation);
        QCOMPARE(object->result().settings.values, Positive);
        QVERIFY(!object->hasMST());
    }
    QVERIFY(seen.text.contains("Subject 1"));

    // The profile record lives as long as the library: leave it as it was found.
    Subject::AllSubjects() = Subject();
}

// Creates the application, runs every private slot as a test and returns the failure count.
QTEST_MAIN(TestPipeline)
#include "tst_pipeline.moc"
