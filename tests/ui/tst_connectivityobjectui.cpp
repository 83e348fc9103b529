// The results dialog driven as a user would: its tabs, the graph-features table with
// compute and inspect, the size question, and the CSV exports read back from disk.

#include "resultsfixture.h"
#include "ui/connectivityobject.h"
#include "ui/connectivityobjectui.h"
#include "ui/graphfeaturesmodel.h"
#include "widgets/lineplot.h"
#include "widgets/qxtspanslider.h"
#include "widgets/timeserieslineplot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtTest>

#include <cmath>
#include <limits>
#include <map>

using namespace fixture;
using Results = std::vector<std::vector<float>>;
// Drives the connectivity results dialog through its widgets as a user would and checks what it
// shows, stores and writes. Each test builds a Session of subject, connectivity result and dialog
// with makeSession, presses the compute and inspect buttons that sit in the graph-features table,
// and reads the outcome back from the table's model or from the plot windows the dialog parents.
// Stored measures are compared, within a fixed tolerance, with values derived by hand for three
// small four-node graphs. Export tests answer the dialog's file and message boxes through an
// ExportDriver, then list and parse the files written into a fresh temporary folder.
Q_DECLARE_METATYPE(Eigen::MatrixXf)
Q_DECLARE_METATYPE(std::vector<float>)

namespace {

// A subject, its result and the result's dialog; destroyed in reverse order.
struct Session
{
    // Declaration order sets destruction order: dialog first, then object, then subject, so each
    // goes before whatever was handed to it through its constructor or setSubject.
    std::unique_ptr<Subject> subject;
    std::unique_ptr<ConnectivityObject> object;
    std::unique_ptr<ConnectivityObjectUI> dialog;

    // Looked up by object name on every call; the model, button and stored-value helpers all reach
    // the table through it.
    QTableView* features() const { return dialog->findChild<QTableView*>(QStringLiteral("tblView_GraphFeatures")); }
    // dynamic_cast gives null if the view holds a model of another class, which graphFeaturesTable
    // checks with QVERIFY(model).
    GraphFeaturesModel* model() const { return dynamic_cast<GraphFeaturesModel*>(features()->model()); }
    // Buttons are put into cells as index widgets, not item data; throughout the tests column 3 is
    // compute and column 4 is inspect, and null comes back for heading rows and for cells without
    // a button.
    QPushButton* button(int row, int column) const
    {
        return qobject_cast<QPushButton*>(features()->indexWidget(model()->index(row, column)));
    }
    // Reads what the last compute left in the model, keyed by the measure's index rather than its
    // row. An invalid QVariant means nothing was computed (sizeQuestion relies on this); whole-run
    // global efficiency is a float, and every other outcome is a Results with one vector per
    // matrix.
    QVariant stored(const QString& measure) const
    {
        return model()->fetchComputeResult(model()->measureIndexByName(measure));
    }
};

// The three graphs of a three-interval result, in onset order (Rest, Task, Rest).
std::vector<Eigen::MatrixXf> threeGraphs()
{
    // Positions 0, 1 and 2 are the graph indices used by expectedNodeMeasures and
    // ExpectedGlobalEfficiency; a whole-run session holds path4 alone and is checked against index
    // 1.
    return {complete4(0.5f), path4(), star4()};
}

// `matrices` for a subject with `regions` regions; with a protocol, the subject uses it.
Session makeSession(bool withProtocol, std::vector<Eigen::MatrixXf> matrices, int regions = 4)
{
    // Built in dependency order: the subject has its protocol before the object takes it, the
    // object holds its matrices before the dialog is made, and the dialog is created last on the
    // prepared object.
    Session s;
    // Callers keep regions equal to the matrices' row count, as undefinedMeasuresReadNotANumber
    // does with matrix.rows().
    s.subject = makeSubject(regions);
    // Setting the protocol and turning it on puts the result in protocol mode: series are named
    // after the intervals' conditions, and global efficiency gets no Result number but an inspect
    // button.
    if (withProtocol) {
        s.subject->setProtocol(threeIntervalProtocol());
        s.subject->setUseProto(true);
    }
    // No Qt parent; the Session's unique_ptr is the only owner.
    s.object = std::make_unique<ConnectivityObject>(s.subject->name(), nullptr);
    s.object->setSubject(s.subject.get());
    // Passed as given: protocol sessions are handed one matrix per interval in onset order, and an
    // empty vector gives a result with no matrices, as computeWithoutMatrices uses.
    s.object->prepare(matrices);
    s.dialog = std::make_unique<ConnectivityObjectUI>(s.object.get(), nullptr);
    return s;
}

// Hand-derived measures of threeGraphs(), per graph and node.
// complete4(0.5): every triangle closed, all distances 2. path4: no triangles, distances
// |i - j|. star4: no triangles, centre-leaf distance 4, leaf-leaf 8. Eigenvector of P4:
// sin(k pi / 5) normalised; of the star: centre sqrt(3) : leaves 1, normalised.
const std::map<QString, Results>& expectedNodeMeasures()
{
    // Built on first call and kept for the whole run; at() throws on a name not listed, so only
    // the six node measures may be looked up. Each value is three vectors indexed as in
    // threeGraphs, one number per node. For nodal_ge of path4 node 0 the distances 1, 2, 3 give (1
    // + 1/2 + 1/3) / 3 = 11/18; for the star's centre three leaves at distance 4 give (3/4) / 3 =
    // 1/4, and a leaf gets (1/4 + 1/8 + 1/8) / 3 = 1/6.
    static const std::map<QString, Results> expected = {
        {"clustering_coeff", {{0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"local_efficiency", {{0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"degree", {{3, 3, 3, 3}, {1, 2, 2, 1}, {1, 1, 3, 1}}},
        {"eigenvector_centrality",
         {{0.5f, 0.5f, 0.5f, 0.5f},
          {0.371748f, 0.601501f, 0.601501f, 0.371748f},
          {0.408248f, 0.408248f, 0.707107f, 0.408248f}}},
        {"strength", {{1.5f, 1.5f, 1.5f, 1.5f}, {1, 2, 2, 1}, {0.25f, 0.25f, 0.75f, 0.25f}}},
        {"nodal_ge",
         {{0.5f, 0.5f, 0.5f, 0.5f},
          {11.0f / 18, 5.0f / 6, 5.0f / 6, 11.0f / 18},
          {1.0f / 6, 1.0f / 6, 0.25f, 1.0f / 6}}},
    };
    return expected;
}
// Global efficiency: 0.5; (1 + 1/2 + 1/3 + 1 + 1/2 + 1) / 6 = 13/18; (3/4 + 3/8) / 6 = 0.1875.
const std::vector<float> ExpectedGlobalEfficiency = {0.5f, 13.0f / 18, 0.1875f};

// Absolute tolerance of 1e-4 for every comparison of computed measures. NaN is never near
// anything, because the comparison with NaN is false, so undefined values are checked with
// std::isnan instead.
bool near(float a, float b)
{
    return std::abs(a - b) <= 1e-4f;
}

// Joins values for failure messages with six significant digits, so 11/18 and 5/6 print as
// "0.611111, 0.833333".
QString describe(const std::vector<float>& values)
{
    QStringList parts;
    for (float v : values)
        parts << QString::number(v, 'g', 6);
    return parts.join(QStringLiteral(", "));
}

// Answers every file dialog with `file` (relative to `dir`, or cancels when empty) and
// every message box with OK, recording what it saw.
struct ExportDriver
{
    // Folder the file dialog is moved to before the name is typed, so a relative name lands inside
    // the test's fresh folder.
    QString dir;
    // Name typed into the dialog, subfolders allowed, as in "missing/conn.csv"; left empty, each
    // file dialog is rejected, which exportCancelledWritesNothing uses as the user cancelling.
    QString file;
    // Titles and texts of each message box in arrival order, so a test can check that none
    // appeared or that exactly one warning or question did.
    QStringList messageTitles;
    QStringList messageTexts;
    // caption through acceptMode record how the code under test set up the last file dialog, read
    // before any answer is given.
    QString caption;
    QStringList nameFilters;
    QString defaultSuffix;
    // Starts as ExistingFile, a mode the exports are not expected to use, so the AnyFile check in
    // exportConnectivityMatrix shows the dialog's own setting.
    QFileDialog::FileMode fileMode = QFileDialog::ExistingFile;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptSave;
    QMessageBox::StandardButton answer = QMessageBox::Ok; // pressed on a box that offers it
    // Counts file dialogs only; each export test expects exactly one.
    int dialogs = 0;

    // A member, so it lives exactly as long as the driver; tests declare the driver before the
    // click that opens the dialogs.
    ModalAnswerer answerer{[this](QWidget* modal) {
        if (auto* fd = qobject_cast<QFileDialog*>(modal)) {
            // Counted before anything else, so a dialog that opens again after being answered
            // still counts and the guard below can stop it.
            ++dialogs;
            caption = fd->windowTitle();
            nameFilters = fd->nameFilters();
            defaultSuffix = fd->defaultSuffix();
            fileMode = fd->fileMode();
            acceptMode = fd->acceptMode();
            // A dialog still open after an answer did not take it: give up rather than hang.
            if (file.isEmpty() || dialogs > 3) {
                // Rejecting hands back no name to the code that opened the dialog, which is how
                // the exports see a cancel.
                fd->reject();
                return;
            }
            // Directory first, then name, so a relative name resolves against dir.
            fd->setDirectory(dir);
            // Typed as a user would: selectFile() leaves a focused name field alone.
            auto* nameField = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // When no line edit by that name exists, selectFile is the only way left to pass the
            // name.
            if (nameField)
                nameField->setText(file);
            else
                fd->selectFile(file);
            // Accepting returns the typed name to the code that opened the dialog as the chosen
            // path.
            static_cast<QDialog*>(fd)->accept();
        } else if (auto* mb = qobject_cast<QMessageBox*>(modal)) {
            // Recorded before answering, since the click closes the box.
            messageTitles << mb->windowTitle();
            messageTexts << mb->text();
            // Overwrite tests set answer to Yes or No; boxes without that button, such as an error
            // offering only Ok, fall back to Ok, and a box with neither is rejected so nothing
            // stays open.
            if (QAbstractButton* pressed = mb->button(answer))
                pressed->click();
            else
                mb->button(QMessageBox::Ok) ? mb->button(QMessageBox::Ok)->click() : mb->reject();
        } else {
            // Any other modal is closed unanswered so it cannot hold up the click the test is
            // waiting on.
            modal->close();
        }
    }};
};

// Plain file names directly inside one folder, sorted by name, without subfolders or the . and ..
// entries; callers sort their expectations the same way and walk subfolders themselves.
QStringList filesIn(const QString& dir)
{
    QStringList files = QDir(dir).entryList(QDir::Files, QDir::Name);
    return files;
}

} // namespace

// Each private slot is one QtTest case; a slot ending in _data supplies rows for the slot of the
// same name without that suffix, which then runs once per row.
class TestConnectivityObjectUI : public QObject
{
    Q_OBJECT

private slots:
    // All exports write below m_tmp through freshDir, so the whole run stops here if the temporary
    // folder could not be made.
    void initTestCase() { QVERIFY(m_tmp.isValid()); }

    // Pins the dialog's defaults widget by widget, so renaming, moving or reconfiguring a widget
    // fails here first: tab names and captions, which pages are usable, the info labels' style,
    // connectogram and filter defaults, the Data page buttons, metadata labels and the busy bar.
    void tabsAndInitialState()
    {
        Session s = makeSession(false, {path4()});
        ConnectivityObjectUI* d = s.dialog.get();
        // What the dialog comes up with when created without a parent.
        QCOMPARE(d->windowTitle(), QStringLiteral("Dialog"));
        QCOMPARE(d->size(), QSize(641, 640));
        QVERIFY(d->parentConnectivityObject() == s.object.get());

        // Opens on page 0, Visualization.
        auto* tabs = d->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
        QVERIFY(tabs);
        QCOMPARE(tabs->currentIndex(), 0);
        const QStringList names = {"tab_Visualization", "tab_GraphFeatures", "tab_Nodes", "tab_Filter", "tab",
                                   "tab_Metadata"};
        // Compared verbatim, spelling included, since these are the texts users see.
        const QStringList captions = {"Visualization", "Graph Analysis", "Nodes", "Fliter", "Data", "Metadata"};
        QCOMPARE(tabs->count(), 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(tabs->widget(i)->objectName(), names[i]);
            QCOMPARE(tabs->tabText(i), captions[i]);
        }
        // Pages not in service stay visible but greyed out; the others are usable.
        QVERIFY(!tabs->widget(2)->isEnabled());
        QVERIFY(!tabs->widget(3)->isEnabled());
        for (int i : {0, 1, 4, 5})
            QVERIFY2(tabs->widget(i)->isEnabled(), qPrintable(names[i]));

        // Info labels: pale yellow, black, padded, word-wrapped rich text.
        for (const char* name : {"label_15", "label_16", "label_10", "label_6", "label", "label_4"}) {
            auto* label = d->findChild<QLabel*>(QLatin1String(name));
            QVERIFY2(label, name);
            QVERIFY2(label->wordWrap(), name);
            QCOMPARE(label->textFormat(), Qt::RichText);
            const QString style = label->styleSheet();
            // Substring checks, so more style rules can be added without breaking the test.
            QVERIFY2(style.contains("#feffbb") && style.contains("black") && style.contains("5px"), name);
        }
        QVERIFY(d->findChild<QLabel*>("label_15")->text().contains("<b>Connectivity matrix</b>"));
        QVERIFY(d->findChild<QLabel*>("label_16")->text().contains("Visualize the connections in an intuitive"));
        QCOMPARE(d->findChild<QLabel*>("label_15")->minimumWidth(), 350);

        // Connectogram options: disabled until the connectogram opens, defaults as documented.
        auto* group = d->findChild<QGroupBox*>("groupbox_CircularPlot");
        QVERIFY(group && !group->isEnabled());
        QCOMPARE(group->title(), QStringLiteral("Nodes && Edges"));
        // These are the texts the dialog starts with; once the display-range slot runs they are
        // rewritten in the shorter form displayRangeLabels expects, "0" and "1".
        QCOMPARE(d->findChild<QLabel*>("lbl_Spanner_Low")->text(), QStringLiteral("0.0"));
        QCOMPARE(d->findChild<QLabel*>("lbl_Spanner_Upper")->text(), QStringLiteral("1.0"));
        auto* spanner = d->findChild<QxtSpanSlider*>("widget_CircPlot_Spanner");
        QVERIFY(spanner);
        // Integer range 0 to 1000: one step per thousandth of the 0 to 1 range the labels show.
        QCOMPARE(spanner->minimum(), 0);
        QCOMPARE(spanner->maximum(), 1000);
        QCOMPARE(spanner->lowerValue(), 0);
        QCOMPARE(spanner->upperValue(), 1000);
        QCOMPARE(spanner->orientation(), Qt::Horizontal);
        QCOMPARE(d->findChild<QLabel*>("lbl_Spanner_Low")->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        QVERIFY(d->findChild<QCheckBox*>("chkBox_CircPlot_ShowLabels")->isChecked());
        QVERIFY(d->findChild<QCheckBox*>("chkBox_CircPlot_ConnWeights")->isChecked());
        QVERIFY(!d->findChild<QCheckBox*>("chkBox_CircPlot_ConnColors")->isChecked());
        auto* nodes = d->findChild<QSpinBox*>("sBox_CircPlot_NodesSize");
        QCOMPARE(nodes->minimum(), 1);
        QCOMPARE(nodes->maximum(), 99);
        QCOMPARE(nodes->value(), 10);
        auto* multiplier = d->findChild<QDoubleSpinBox*>("sBox_CircPlot_ThicknessMultiplier");
        QCOMPARE(multiplier->minimum(), 0.01);
        QCOMPARE(multiplier->maximum(), 10.0);
        QCOMPARE(multiplier->singleStep(), 0.1);
        QCOMPARE(multiplier->decimals(), 2);
        QCOMPARE(multiplier->value(), 5.0);
        auto* thickness = d->findChild<QDoubleSpinBox*>("dsBox_CircPlot_EdgesThickness");
        QCOMPARE(thickness->decimals(), 1);
        QCOMPARE(thickness->minimum(), 1.0);
        QCOMPARE(thickness->maximum(), 10.0);
        QCOMPARE(thickness->singleStep(), 0.5);
        QCOMPARE(thickness->value(), 1.0);
        // Changing options while no connectogram exists is harmless.
        group->setEnabled(true);
        nodes->setValue(20);
        multiplier->setValue(2.5);
        thickness->setValue(3.0);
        d->findChild<QCheckBox*>("chkBox_CircPlot_ConnColors")->setChecked(true);
        d->findChild<QCheckBox*>("chkBox_CircPlot_ShowLabels")->setChecked(false);
        d->findChild<QCheckBox*>("chkBox_CircPlot_ConnWeights")->setChecked(false);

        // Graph analysis page.
        auto* filtered = d->findChild<QCheckBox*>("ckBox_UseFilteredMatrix");
        QCOMPARE(filtered->text(), QStringLiteral("Use filtered matrix"));
        // Disabled in a session where no filter has been applied.
        QVERIFY(!filtered->isEnabled());

        // Filter page.
        auto* within = d->findChild<QGroupBox*>("groupBox");
        // Both filter modes start unchecked, so no filtering is active at first.
        QVERIFY(within->isCheckable() && !within->isChecked());
        QCOMPARE(within->title(), QStringLiteral("W&ithin Range"));
        auto* low = d->findChild<QDoubleSpinBox*>("sBox_FilterRange_LowBound");
        QCOMPARE(low->maximum(), 0.99);
        QCOMPARE(low->value(), 0.0);
        auto* up = d->findChild<QDoubleSpinBox*>("sBox_FilterRange_UpperBound");
        QCOMPARE(up->maximum(), 1.0);
        QCOMPARE(up->value(), 1.0);
        auto* percentage = d->findChild<QGroupBox*>("groupBox_2");
        QVERIFY(percentage->isCheckable() && !percentage->isChecked());
        auto* perc = d->findChild<QSpinBox*>("sBox_FilterPerc_Perc");
        QCOMPARE(perc->minimum(), 1);
        QCOMPARE(perc->maximum(), 100);
        QCOMPARE(perc->singleStep(), 5);
        QCOMPARE(perc->value(), 85);
        QCOMPARE(perc->suffix(), QStringLiteral("%"));

        // Data page: three "select..." rows, the tree export disabled.
        for (const char* name : {"btn_exportFMRITS", "btn_exportConnectivityMatrix", "btn_exportMSTMatrix"})
            QCOMPARE(d->findChild<QPushButton*>(name)->text(), QStringLiteral("select..."));
        QVERIFY(d->findChild<QPushButton*>("btn_exportFMRITS")->isEnabled());
        QVERIFY(d->findChild<QPushButton*>("btn_exportConnectivityMatrix")->isEnabled());
        // Disabled; treeExportWritesNothing calls its slot directly instead.
        QVERIFY(!d->findChild<QPushButton*>("btn_exportMSTMatrix")->isEnabled());

        // Metadata: the subject's VTC and VOI; the protocol stays unnamed.
        QCOMPARE(d->findChild<QLabel*>("lbl_VTC_filename")->text(), QStringLiteral("/data/run1.vtc"));
        QCOMPARE(d->findChild<QLabel*>("lbl_VOI_filename")->text(), QStringLiteral("/data/regions.voi"));
        // Empty here without a protocol, and also with a protocol and a PRT path set, as
        // protocolFileStaysUnnamed shows.
        QCOMPARE(d->findChild<QLabel*>("lbl_PRT_filename")->text(), QString());

        // Busy bar hidden; "Close" closes.
        auto* busy = d->findChild<QProgressBar*>("pb_ComputingGraphFeature");
        // Minimum and maximum both 0 make the bar an indeterminate busy indicator; it is hidden
        // while nothing is computing.
        QVERIFY(busy->isHidden());
        QCOMPARE(busy->minimum(), 0);
        QCOMPARE(busy->maximum(), 0);
        QCOMPARE(busy->minimumWidth(), 200);
        QCOMPARE(busy->maximumWidth(), 200);
        // Shown and exposed first, since a mouse click only reaches a visible widget.
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        // pushButton is the Close button; clicking it hides the dialog.
        QTest::mouseClick(d->findChild<QPushButton*>("pushButton"), Qt::LeftButton);
        QVERIFY(!d->isVisible());
    }

    // The PRT path is set after the session's dialog exists, so a new dialog is built to read the
    // label after setPRT.
    void protocolFileStaysUnnamed()
    {
        Session s = makeSession(true, threeGraphs());
        s.subject->setPRT(QStringLiteral("run1.prt"));
        // On the stack, so it is destroyed at the end of the test, before the Session's dialog,
        // object and subject.
        ConnectivityObjectUI dialog(s.object.get(), nullptr);
        QCOMPARE(dialog.findChild<QLabel*>("lbl_PRT_filename")->text(), QString());
    }

    // Slider positions are thousandths: 250 and 750 read 0.25 and 0.75, 1 and 999 read 0.001 and
    // 0.999, and the ends 0 and 1000 read "0" and "1" without a decimal point.
    void displayRangeLabels_data()
    {
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("upper");
        QTest::addColumn<QString>("lowerText");
        QTest::addColumn<QString>("upperText");
        QTest::newRow("ends") << 0 << 1000 << "0"
                              << "1";
        QTest::newRow("quarter") << 250 << 750 << "0.25"
                                 << "0.75";
        QTest::newRow("thousandths") << 1 << 999 << "0.001"
                                     << "0.999";
    }

    void displayRangeLabels()
    {
        QFETCH(int, lower);
        QFETCH(int, upper);
        Session s = makeSession(false, {path4()});
        // Calls the slot directly with integer positions rather than moving the slider, so only
        // the label formatting is tested.
        s.dialog->circularPlot_displayRangeChanged(lower, upper);
        // QTEST compares with the current row's column of that name.
        QTEST(s.dialog->findChild<QLabel*>("lbl_Spanner_Low")->text(), "lowerText");
        QTEST(s.dialog->findChild<QLabel*>("lbl_Spanner_Upper")->text(), "upperText");
    }

    void graphFeaturesTable_data()
    {
        QTest::addColumn<bool>("withProtocol");
        QTest::newRow("no protocol") << false;
        QTest::newRow("three intervals") << true;
    }

    // Checks the table's fixed layout in both modes: 11 rows of four headings and seven measures,
    // five columns with the first hidden, which rows get which buttons, and the Result column
    // before anything is computed.
    void graphFeaturesTable()
    {
        QFETCH(bool, withProtocol);
        Session s = makeSession(withProtocol, withProtocol ? threeGraphs() : std::vector<Eigen::MatrixXf>{path4()});
        QTableView* view = s.features();
        GraphFeaturesModel* model = s.model();
        QVERIFY(model);
        // Column 0 holds each row's group name and stays hidden.
        QVERIFY(view->isColumnHidden(0));
        QCOMPARE(model->rowCount(), 11);
        QCOMPARE(model->columnCount(), 5);
        const QStringList headers = {"Type", "Name", "Description", "", "Result"};
        for (int c = 0; c < 5; ++c)
            QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), headers[c]);
        // Description takes the spare width.
        QCOMPARE(view->horizontalHeader()->sectionResizeMode(2), QHeaderView::Stretch);

        // One expected row: name is the key used for compute and stored, caption the visible text
        // in column 1.
        struct Row
        {
            int row;
            QString type;
            QString caption;
            QString name; // empty for headings
        };
        // Display order: each heading row is followed by its measures, which carry the heading's
        // text in column 0.
        const QList<Row> rows = {
            {0, "Segragation", "Segragation", ""},
            {1, "Segragation", "Clustering coefficient", "clustering_coeff"},
            {2, "Segragation", "Local efficiency", "local_efficiency"},
            {3, "Integration", "Integration", ""},
            {4, "Integration", "Global efficiency", "global_efficiency"},
            {5, "Centrality", "Centrality", ""},
            {6, "Centrality", "Degree", "degree"},
            {7, "Centrality", "Eigenvector centrality", "eigenvector_centrality"},
            {8, "Nodal Features", "Nodal Features", ""},
            {9, "Nodal Features", "Strength", "strength"},
            {10, "Nodal Features", "Nodal Global Efficiency", "nodal_ge"},
        };
        for (const Row& r : rows) {
            const QString where = QStringLiteral("row %1").arg(r.row);
            QCOMPARE(model->index(r.row, 1).data().toString(), r.caption);
            if (r.name.isEmpty()) {
                // Headings: bold, across columns 1-4, no buttons.
                QVERIFY2(model->index(r.row, 1).data(Qt::FontRole).value<QFont>().bold(), qPrintable(where));
                QCOMPARE(view->columnSpan(r.row, 1), 4);
                QCOMPARE(model->index(r.row, 1).data(Qt::ToolTipRole).toString(), r.caption);
                QVERIFY(!model->index(r.row, 2).data().isValid());
                QVERIFY2(!s.button(r.row, 3) && !s.button(r.row, 4), qPrintable(where));
                continue;
            }
            QCOMPARE(model->index(r.row, 0).data().toString(), r.type);
            // measureByName finds the record by exact key and returns it with that same name.
            QCOMPARE(model->measureByName(r.name).name, r.name);
            const QString description = model->index(r.row, 2).data().toString();
            QVERIFY(!description.isEmpty());
            // The tooltip carries the full description text.
            QCOMPARE(model->index(r.row, 2).data(Qt::ToolTipRole).toString(), description);
            QVERIFY(!model->index(r.row, 1).data(Qt::FontRole).isValid());

            QPushButton* compute = s.button(r.row, 3);
            QVERIFY2(compute, qPrintable(where));
            QCOMPARE(compute->text(), QStringLiteral("compute"));
            // Each button carries its row and its measure's key as dynamic properties.
            QCOMPARE(compute->property("row").toInt(), r.row);
            QCOMPARE(compute->property("measure").toString(), r.name);
            // Compute is usable from the start in both modes.
            QVERIFY(compute->isEnabled());

            QPushButton* inspect = s.button(r.row, 4);
            // All measures have an inspect button except whole-run global efficiency, whose single
            // number goes to the Result column; with a protocol it gets one for its per-interval
            // values.
            const bool expectInspect = r.name != "global_efficiency" || withProtocol;
            QCOMPARE(inspect != nullptr, expectInspect);
            if (inspect) {
                QCOMPARE(inspect->text(), QStringLiteral("inspect"));
                // Disabled and without win_title until the measure is computed; computeMeasure
                // checks both after the first compute.
                QVERIFY(!inspect->isEnabled());
                QCOMPARE(inspect->property("row").toInt(), r.row);
                QCOMPARE(inspect->property("measure").toString(), r.name);
                QVERIFY(!inspect->property("win_title").isValid());
            }
        }
        // Descriptions are the users' text, typos included.
        QVERIFY(model->index(1, 2).data().toString().contains(QString::fromUtf8("neighors of this node")));
        QVERIFY(model->index(1, 2).data().toString().contains(QString::fromUtf8("\u201ccliqueness\u201d")));
        QVERIFY(model->index(7, 2).data().toString().startsWith("Eigenector centrality"));

        // Distinct keys per measure; an unknown measure maps past them and to an empty record.
        QSet<int> keys;
        for (const Row& r : rows)
            if (!r.name.isEmpty())
                keys.insert(model->measureIndexByName(r.name));
        QCOMPARE(keys.size(), 7);
        // The caption "Degree" counts as unknown: names match exactly, case included.
        QCOMPARE(model->measureIndexByName("Degree"), 7);
        QVERIFY(model->measureByName("nothing").name.isEmpty());

        // The Result column shows a number only for the global measure of a whole-run result.
        QCOMPARE(model->index(4, 4).data(), withProtocol ? QVariant() : QVariant(0.0f));
        QVERIFY(!model->index(6, 4).data().isValid());
    }

    // Seven measures, each with and without a protocol, give 14 rows; title is the win_title the
    // inspect button gets after a compute.
    void computeMeasure_data()
    {
        QTest::addColumn<QString>("measure");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("windowTitle");
        QTest::addColumn<bool>("withProtocol");
        const QList<std::tuple<const char*, int, const char*>> measures = {
            {"clustering_coeff", 1, "Clustering Coefficient"},
            {"local_efficiency", 2, "Local Efficiency"},
            {"global_efficiency", 4, "Global Efficiency"},
            {"degree", 6, "Degree"},
            {"eigenvector_centrality", 7, "Eigenvector Centrality"},
            {"strength", 9, "Strength"},
            {"nodal_ge", 10, "Nodal Global Efficiency"},
        };
        for (const auto& [name, row, title] : measures) {
            QTest::addRow("%s, no protocol", name) << name << row << title << false;
            QTest::addRow("%s, three intervals", name) << name << row << title << true;
        }
    }

    // The whole-run result holds the path graph; the three-interval result the complete
    // graph, the path and the star, in onset order. Stored values are compared with the
    // hand-derived ones of the right graph, so a mixed-up matrix order shows.
    void computeMeasure()
    {
        QFETCH(QString, measure);
        QFETCH(int, row);
        QFETCH(QString, windowTitle);
        QFETCH(bool, withProtocol);
        Session s = makeSession(withProtocol, withProtocol ? threeGraphs() : std::vector<Eigen::MatrixXf>{path4()});
        // Indices into expectedNodeMeasures: all three graphs with a protocol, only index 1
        // (path4) for the whole run.
        const std::vector<int> graphs = withProtocol ? std::vector<int>{0, 1, 2} : std::vector<int>{1};
        // Held across both presses: the test expects this same button object to become enabled,
        // not a new one.
        QPushButton* inspect = s.button(row, 4);

        for (int press = 0; press < 2; ++press) { // computing again replaces the outcome
            // The stored value is read right after the click, so compute is expected to finish
            // within it.
            QTest::mouseClick(s.button(row, 3), Qt::LeftButton);
            const QVariant stored = s.stored(measure);

            // Whole-run global efficiency is a plain float, about 0.7222 for path4, and the Result
            // cell holds that same QVariant.
            if (measure == "global_efficiency" && !withProtocol) {
                QCOMPARE(stored.userType(), int(QMetaType::Float));
                QVERIFY2(near(stored.toFloat(), ExpectedGlobalEfficiency[1]), qPrintable(stored.toString()));
                QCOMPARE(s.model()->index(row, 4).data(), stored);
                QVERIFY(!inspect);
                continue;
            }
            // Every other outcome is a Results, a vector of per-matrix vectors.
            QVERIFY(stored.canConvert<Results>());
            const Results results = stored.value<Results>();
            // With a protocol, global efficiency is one vector of three values, one per interval,
            // not three vectors of one value: about 0.5, 0.7222 and 0.1875.
            if (measure == "global_efficiency") {
                QCOMPARE(int(results.size()), 1);
                QCOMPARE(int(results[0].size()), 3);
                for (int k = 0; k < 3; ++k)
                    QVERIFY2(near(results[0][k], ExpectedGlobalEfficiency[k]), qPrintable(describe(results[0])));
            } else {
                // Node measures hold one vector per matrix with one value per node, matched
                // against the hand-derived graph at the same position.
                QCOMPARE(results.size(), graphs.size());
                for (std::size_t i = 0; i < graphs.size(); ++i) {
                    const std::vector<float>& expected = expectedNodeMeasures().at(measure)[graphs[i]];
                    QCOMPARE(results[i].size(), expected.size());
                    for (std::size_t n = 0; n < expected.size(); ++n)
                        QVERIFY2(near(results[i][n], expected[n]),
                                 qPrintable(QString("matrix %1: got %2, expected %3")
                                                .arg(i)
                                                .arg(describe(results[i]), describe(expected))));
                }
            }
            // Once a Results is stored, the Result cell stays empty and inspect is enabled with
            // its plot title.
            QVERIFY(!s.model()->index(row, 4).data().isValid());
            QVERIFY(inspect);
            QVERIFY(inspect->isEnabled());
            QCOMPARE(inspect->property("win_title").toString(), windowTitle);
        }
        // Nothing else was computed.
        for (int other : {1, 2, 6, 7, 9, 10})
            if (other != row)
                QVERIFY(!s.button(other, 4)->isEnabled());
    }

    void globalEfficiencyOfOneInterval()
    {
        // A protocol with a single interval gives one number: stored, but neither shown nor
        // plottable, since the model is in protocol mode.
        Session s;
        s.subject = makeSubject(4);
        Subject::Protocol protocol;
        Subject::Protocol::Condition only;
        only.name = "Task";
        // One interval over frames 1 to 60, matched by one prepared matrix.
        only.intervals = {{1, 60}};
        only.numberOfIntervals = 1;
        protocol.addCondition(only);
        s.subject->setProtocol(protocol);
        s.subject->setUseProto(true);
        s.object = std::make_unique<ConnectivityObject>("s", nullptr);
        s.object->setSubject(s.subject.get());
        std::vector<Eigen::MatrixXf> one = {star4()};
        s.object->prepare(one);
        s.dialog = std::make_unique<ConnectivityObjectUI>(s.object.get(), nullptr);

        QTest::mouseClick(s.button(4, 3), Qt::LeftButton);
        // The stored value converts to float 0.1875, the star's value, rather than a one-element
        // Results.
        QVERIFY(near(s.stored("global_efficiency").toFloat(), ExpectedGlobalEfficiency[2]));
        QVERIFY(!s.button(4, 4)->isEnabled());
        QVERIFY(!s.model()->index(4, 4).data().isValid());
    }

    void undefinedMeasuresReadNotANumber_data()
    {
        // Columns are the input matrix, the expected whole-run global efficiency and the expected
        // degree per node, NaN for each node left out.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        QTest::addColumn<Eigen::MatrixXf>("matrix");
        QTest::addColumn<float>("global"); // NaN: the cell reads "n/a"
        QTest::addColumn<std::vector<float>>("degree");
        QTest::newRow("defined: numbers unchanged") << complete4(0.5f) << 0.5f << std::vector<float>{3, 3, 3, 3};
        // Every entry NaN, as a constant run or a too-short interval gives: the global value and
        // every node are undefined.
        QTest::newRow("all undefined (constant run, too-short interval)")
            << Eigen::MatrixXf(Eigen::MatrixXf::Constant(4, 4, nan)) << nan << std::vector<float>(4, nan);
        // The path without its node 2: one edge 0-1 among three nodes, efficiency 2 / 6.
        Eigen::MatrixXf empty = path4();
        // NaN across row and column 2 marks region 2 as empty; degrees become 1, 1, NaN, 0, since
        // node 3 loses its only neighbour.
        empty.row(2).setConstant(nan); // a region without voxels
        empty.col(2).setConstant(nan);
        QTest::newRow("empty region left out") << empty << 1.0f / 3 << std::vector<float>{1, 1, nan, 0};
        // A lone undefined entry is a missing edge: 0-3 at distance 4, the rest at 2.
        Eigen::MatrixXf oneEntry = complete4(0.5f);
        // Infinity on one symmetric pair counts as a missing edge, not an empty region: nodes 0
        // and 3 drop to degree 2, and efficiency is (5 × 1/2 + 1/4) / 6 = 5.5/12, about 0.4583.
        oneEntry(0, 3) = oneEntry(3, 0) = inf;
        QTest::newRow("one infinite entry") << oneEntry << 5.5f / 12 << std::vector<float>{2, 3, 3, 2};
        // One region: no connection to be undefined; lumetra's own answer stands.
        QTest::newRow("single region") << Eigen::MatrixXf(Eigen::MatrixXf::Constant(1, 1, nan)) << 0.0f
                                       << std::vector<float>{0};
    }

    // An undefined value is stored as NaN and shown as "n/a", never as a number of a graph
    // that counted an undefined region as a node without connections.
    void undefinedMeasuresReadNotANumber()
    {
        QFETCH(Eigen::MatrixXf, matrix);
        QFETCH(float, global);
        QFETCH(std::vector<float>, degree);
        // The subject gets as many regions as the matrix has rows, so the 1 × 1 row runs with a
        // one-region subject.
        Session s = makeSession(false, {matrix}, int(matrix.rows()));
        QTest::mouseClick(s.button(4, 3), Qt::LeftButton);
        const QVariant cell = s.model()->index(4, 4).data();
        // NaN in the global column marks rows whose value is undefined; the cell then holds the
        // string "n/a" instead of a float.
        if (std::isnan(global)) {
            QCOMPARE(cell, QVariant("n/a"));
        } else {
            QCOMPARE(cell.userType(), int(QMetaType::Float));
            QVERIFY2(near(cell.toFloat(), global), qPrintable(cell.toString()));
        }

        // Degree is then compared exactly, with NaN matched through isnan because NaN equals
        // nothing.
        QTest::mouseClick(s.button(6, 3), Qt::LeftButton);
        const Results stored = s.stored("degree").value<Results>();
        QCOMPARE(stored.size(), std::size_t(1));
        QCOMPARE(stored[0].size(), degree.size());
        for (std::size_t n = 0; n < degree.size(); ++n)
            QVERIFY2(std::isnan(degree[n]) ? std::isnan(stored[0][n]) : stored[0][n] == degree[n],
                     qPrintable(describe(stored[0])));

        // Every other node measure is undefined for exactly the same nodes.
        for (const char* measure :
             {"clustering_coeff", "local_efficiency", "eigenvector_centrality", "strength", "nodal_ge"}) {
            // rowOfMeasure finds each measure's row from its key, so this loop does not rely on
            // fixed row numbers.
            QTest::mouseClick(s.button(s.model()->rowOfMeasure(measure), 3), Qt::LeftButton);
            const Results values = s.stored(measure).value<Results>();
            QCOMPARE(values.size(), std::size_t(1));
            QCOMPARE(values[0].size(), degree.size());
            // Only where values are undefined is compared, since the defined values differ between
            // measures.
            for (std::size_t n = 0; n < degree.size(); ++n)
                QVERIFY2(std::isnan(values[0][n]) == std::isnan(degree[n]),
                         qPrintable(QString(measure) + ": " + describe(values[0])));
        }
    }

    // Left out, an empty region no longer counts in the other nodes' efficiencies.
    void emptyRegionIsLeftOutOfTheGraph()
    {
        // A fifth, all-NaN region around path4. Kept as an isolated node it would change the
        // others' averages: node 0 would read (1 + 1/2 + 1/3) / 4 = 11/24 instead of 11/18.
        Eigen::MatrixXf withEmpty = Eigen::MatrixXf::Constant(5, 5, std::numeric_limits<float>::quiet_NaN());
        withEmpty.topLeftCorner(4, 4) = path4();
        Session s = makeSession(false, {withEmpty}, 5);
        QTest::mouseClick(s.button(10, 3), Qt::LeftButton);
        const Results values = s.stored("nodal_ge").value<Results>();
        const std::vector<float>& expected = expectedNodeMeasures().at("nodal_ge")[1];
        for (int n = 0; n < 4; ++n)
            QVERIFY2(near(values[0][std::size_t(n)], expected[std::size_t(n)]), qPrintable(describe(values[0])));
        // The empty region itself reads NaN.
        QVERIFY(std::isnan(values[0][4]));
        QTest::mouseClick(s.button(4, 3), Qt::LeftButton);
        // Equals path4's 13/18, not 13/3 spread over the ten pairs of five nodes, which would be
        // about 0.4333.
        QVERIFY(near(s.model()->index(4, 4).data().toFloat(), ExpectedGlobalEfficiency[1]));
    }

    // An undefined interval leaves a gap in both plots: no point, and no line across it.
    void undefinedIntervalLeavesAGap()
    {
        std::vector<Eigen::MatrixXf> graphs = threeGraphs();
        graphs[1].setConstant(std::numeric_limits<float>::quiet_NaN()); // a one-volume interval
        Session s = makeSession(true, graphs);

        // Compute, then inspect, opens the time-series plot as a child of the dialog, where
        // findChild reaches it.
        QTest::mouseClick(s.button(4, 3), Qt::LeftButton);
        QTest::mouseClick(s.button(4, 4), Qt::LeftButton);
        auto* global = s.dialog->findChild<TimeseriesLinePlot*>();
        QVERIFY(global);
        QList<QPointF> drawn;
        // Each run of defined values is its own series; here intervals 0 and 2 give one point
        // each, drawn in the first series' colour so they read as a single line.
        for (QtCharts::QAbstractSeries* piece : global->chart()->series()) {
            auto* line = qobject_cast<QtCharts::QLineSeries*>(piece);
            QVERIFY(line);
            QCOMPARE(line->count(), 1); // two runs of one point each: nothing joins them
            drawn << line->at(0);
            QCOMPARE(line->color(), qobject_cast<QtCharts::QLineSeries*>(global->chart()->series()[0])->color());
        }
        QCOMPARE(drawn.size(), 2);
        // x is the interval's position, so the gap at x = 1 stays visible.
        QCOMPARE(drawn[0].x(), 0.0);
        QVERIFY(near(float(drawn[0].y()), ExpectedGlobalEfficiency[0]));
        QCOMPARE(drawn[1].x(), 2.0);
        QVERIFY(near(float(drawn[1].y()), ExpectedGlobalEfficiency[2]));

        QTest::mouseClick(s.button(6, 3), Qt::LeftButton);
        QTest::mouseClick(s.button(6, 4), Qt::LeftButton);
        auto* nodes = s.dialog->findChild<LinePlot*>();
        QVERIFY(nodes);
        // The node plot keeps a line for the undefined Task interval, with its name but no points.
        const QList<QtCharts::QLineSeries*> lines = nodes->lineSeries();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0]->count(), 4);
        QCOMPARE(lines[1]->count(), 0);
        QCOMPARE(lines[2]->count(), 4);
        QCOMPARE(lines[1]->name(), QString("Task"));
    }

    void computeWithoutMatrices()
    {
        // A protocol without intervals leaves a result without matrices: nothing to read.
        Session s = makeSession(true, {});
        // Every compute row is pressed; none may fail on the empty matrix list.
        for (int row : {1, 2, 4, 6, 7, 9, 10})
            QTest::mouseClick(s.button(row, 3), Qt::LeftButton);
        // A node measure then stores an empty Results.
        QCOMPARE(s.stored("degree").value<Results>().size(), std::size_t(0));
    }

    // Local efficiency, eigenvector centrality and nodal global efficiency ask first when the
    // graph has more than 50 nodes, and not at 50; degree and strength never ask. Each asking case
    // runs once answered Yes and once No.
    void sizeQuestion_data()
    {
        QTest::addColumn<QString>("measure");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("nodes");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("answerYes");
        QTest::newRow("local efficiency, 51 nodes, yes") << "local_efficiency" << 2 << 51 << true << true;
        QTest::newRow("local efficiency, 51 nodes, no") << "local_efficiency" << 2 << 51 << true << false;
        QTest::newRow("eigenvector centrality, 51 nodes, yes") << "eigenvector_centrality" << 7 << 51 << true << true;
        QTest::newRow("eigenvector centrality, 51 nodes, no") << "eigenvector_centrality" << 7 << 51 << true << false;
        QTest::newRow("nodal global efficiency, 51 nodes, yes") << "nodal_ge" << 10 << 51 << true << true;
        QTest::newRow("nodal global efficiency, 51 nodes, no") << "nodal_ge" << 10 << 51 << true << false;
        QTest::newRow("local efficiency, 50 nodes") << "local_efficiency" << 2 << 50 << false << true;
        QTest::newRow("eigenvector centrality, 50 nodes") << "eigenvector_centrality" << 7 << 50 << false << true;
        QTest::newRow("nodal global efficiency, 50 nodes") << "nodal_ge" << 10 << 50 << false << true;
        QTest::newRow("degree, 51 nodes") << "degree" << 6 << 51 << false << true;
        QTest::newRow("strength, 51 nodes") << "strength" << 9 << 51 << false << true;
    }

    void sizeQuestion()
    {
        QFETCH(QString, measure);
        QFETCH(int, row);
        QFETCH(int, nodes);
        QFETCH(bool, asks);
        QFETCH(bool, answerYes);
        // A random graph with one node per region.
        Session s = makeSession(false, {randomGraph(nodes, 7)}, nodes);

        QStringList titles, texts;
        QList<int> buttons;
        {
            // The block limits this answerer to the one click; anything other than a message box
            // is closed.
            ModalAnswerer answerer([&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                if (!box) {
                    modal->close();
                    return;
                }
                titles << box->windowTitle();
                texts << box->text();
                // Buttons are recorded as flags to check the box offers exactly Yes and No.
                buttons << int(box->standardButtons());
                box->button(answerYes ? QMessageBox::Yes : QMessageBox::No)->click();
            });
            QTest::mouseClick(s.button(row, 3), Qt::LeftButton);
        }
        QCOMPARE(titles.size(), asks ? 1 : 0);
        if (asks) {
            QCOMPARE(titles[0], QStringLiteral("Caution."));
            QCOMPARE(texts[0],
                     QStringLiteral("The matrix is too big and the computation might take too long. Continue?"));
            QCOMPARE(buttons[0], int(QMessageBox::Yes | QMessageBox::No));
        }
        // With no question, or with Yes, the measure is computed; with No nothing is stored and
        // inspect stays disabled.
        const bool computed = !asks || answerYes;
        const QVariant stored = s.stored(measure);
        QCOMPARE(stored.isValid(), computed);
        QCOMPARE(s.button(row, 4)->isEnabled(), computed);
        if (computed) {
            const Results results = stored.value<Results>();
            QCOMPARE(int(results.size()), 1);
            QCOMPARE(int(results[0].size()), nodes);
        }
    }

    void declinedQuestionKeepsEarlierOutcome()
    {
        // Answering No to a repeated compute must keep the first Results and leave inspect
        // enabled.
        Session s = makeSession(false, {randomGraph(51, 3)}, 51);
        {
            // Casts without checking, so the only modal this click may raise is the size question.
            ModalAnswerer yes([](QWidget* m) { qobject_cast<QMessageBox*>(m)->button(QMessageBox::Yes)->click(); });
            QTest::mouseClick(s.button(2, 3), Qt::LeftButton);
        }
        const QVariant first = s.stored("local_efficiency");
        QVERIFY(first.isValid());
        {
            ModalAnswerer no([](QWidget* m) { qobject_cast<QMessageBox*>(m)->button(QMessageBox::No)->click(); });
            QTest::mouseClick(s.button(2, 3), Qt::LeftButton);
            // Confirms the question came again, so the unchanged value comes from the No, not from
            // no question being asked.
            QCOMPARE(no.count(), 1);
        }
        QCOMPARE(s.stored("local_efficiency").value<Results>(), first.value<Results>());
        QVERIFY(s.button(2, 4)->isEnabled());
    }

    void unknownMeasuresAreIgnored()
    {
        Session s = makeSession(false, {path4()});
        // Names compare exactly: the caption "Degree" is not the measure "degree".
        for (const QString& name : {QString(), QStringLiteral("Degree"), QStringLiteral("nothing")}) {
            // Called directly with names no button carries: empty, wrong case and unknown.
            s.dialog->computeGraphFeature(name);
            s.dialog->inspectGraphFeature(name);
        }
        QVERIFY(!s.stored("degree").isValid());
        // No QMainWindow child exists, so inspect opened no window for these names.
        QCOMPARE(s.dialog->findChildren<QMainWindow*>().size(), 0);
    }

    // Whole-run lines are named "Series 0"; with a protocol they take the three intervals'
    // conditions in onset order, Rest, Task, Rest.
    void inspectMeasure_data()
    {
        QTest::addColumn<QString>("measure");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("withProtocol");
        QTest::addColumn<QString>("windowTitle");
        QTest::addColumn<QStringList>("seriesNames");
        QTest::newRow("degree, no protocol") << "degree" << 6 << false << "Plot: Degree" << QStringList{"Series 0"};
        QTest::newRow("degree, three intervals")
            << "degree" << 6 << true << "Plot: Degree" << QStringList{"Rest", "Task", "Rest"};
        QTest::newRow("clustering, three intervals")
            << "clustering_coeff" << 1 << true << "Plot: Clustering Coefficient" << QStringList{"Rest", "Task", "Rest"};
        QTest::newRow("local efficiency, no protocol")
            << "local_efficiency" << 2 << false << "Plot: Local Efficiency" << QStringList{"Series 0"};
        QTest::newRow("eigenvector centrality, three intervals")
            << "eigenvector_centrality" << 7 << true << "Plot: Eigenvector Centrality"
            << QStringList{"Rest", "Task", "Rest"};
        QTest::newRow("strength, no protocol")
            << "strength" << 9 << false << "Plot: Strength" << QStringList{"Series 0"};
        QTest::newRow("nodal global efficiency, three intervals")
            << "nodal_ge" << 10 << true << "Plot: Nodal Global Efficiency" << QStringList{"Rest", "Task", "Rest"};
    }

    // One line per matrix over the selected regions, named after the intervals'
    // conditions, holding the stored values; the condition controls only with a protocol.
    void inspectMeasure()
    {
        QFETCH(QString, measure);
        QFETCH(int, row);
        QFETCH(bool, withProtocol);
        QFETCH(QString, windowTitle);
        QFETCH(QStringList, seriesNames);
        Session s = makeSession(withProtocol, withProtocol ? threeGraphs() : std::vector<Eigen::MatrixXf>{path4()});
        // Read before inspecting, so the plot can be matched with it point for point.
        QTest::mouseClick(s.button(row, 3), Qt::LeftButton);
        const Results stored = s.stored(measure).value<Results>();
        QTest::mouseClick(s.button(row, 4), Qt::LeftButton);

        const QList<LinePlot*> plots = s.dialog->findChildren<LinePlot*>();
        QCOMPARE(plots.size(), 1);
        LinePlot* plot = plots.front();
        QCOMPARE(plot->windowTitle(), windowTitle);
        QVERIFY(plot->isVisible());
        // A child of the dialog, so Qt destroys it along with the dialog.
        QVERIFY(plot->parent() == s.dialog.get());
        auto* view = plot->findChild<QtCharts::QChartView*>();
        QVERIFY(view);
        const QList<QtCharts::QAbstractSeries*> series = view->chart()->series();
        QCOMPARE(series.size(), seriesNames.size());
        for (int i = 0; i < series.size(); ++i) {
            auto* line = qobject_cast<QtCharts::QLineSeries*>(series[i]);
            QVERIFY(line);
            QCOMPARE(line->name(), seriesNames[i]);
            QVERIFY(line->isVisible());
            const QVector<QPointF> points = line->pointsVector();
            QCOMPARE(points.size(), 4);
            for (int n = 0; n < 4; ++n)
                QCOMPARE(float(points[n].y()), stored[i][n]);
        }
        // The horizontal axis names the selected regions.
        const auto axes = view->chart()->axes(Qt::Horizontal);
        QCOMPARE(axes.size(), 1);
        auto* regions = qobject_cast<QtCharts::QBarCategoryAxis*>(axes.front());
        QVERIFY(regions);
        // The region names of the session's subject.
        QCOMPARE(regions->categories(), (QStringList{"R0", "R1", "R2", "R3"}));
        auto* conditions = plot->findChild<QComboBox*>("cbox_Conditions");
        QVERIFY(conditions);
        // The condition chooser is usable only with a protocol.
        QCOMPARE(conditions->isEnabled(), withProtocol);

        // Every press opens another window; the first stays.
        QTest::mouseClick(s.button(row, 4), Qt::LeftButton);
        QCOMPARE(s.dialog->findChildren<LinePlot*>().size(), 2);
        QVERIFY(plot->isVisible());
    }

    void inspectGlobalEfficiencyAcrossIntervals()
    {
        Session s = makeSession(true, threeGraphs());
        QTest::mouseClick(s.button(4, 3), Qt::LeftButton);
        QTest::mouseClick(s.button(4, 4), Qt::LeftButton);
        // Global efficiency across intervals opens a TimeseriesLinePlot, not a LinePlot.
        const QList<TimeseriesLinePlot*> plots = s.dialog->findChildren<TimeseriesLinePlot*>();
        QCOMPARE(plots.size(), 1);
        QCOMPARE(plots.front()->windowTitle(), QStringLiteral("Plot: Global Efficiency"));
        QVERIFY(s.dialog->findChildren<LinePlot*>().isEmpty());
        auto* view = plots.front()->findChild<QtCharts::QChartView*>();
        QVERIFY(view);
        const QList<QtCharts::QAbstractSeries*> series = view->chart()->series();
        QCOMPARE(series.size(), 1);
        auto* line = qobject_cast<QtCharts::QLineSeries*>(series.front());
        QCOMPARE(line->name(), QString());
        // One point per interval: 0.5, about 0.7222 and 0.1875 for complete4, path4 and star4.
        QCOMPARE(line->count(), 3);
        for (int k = 0; k < 3; ++k)
            QVERIFY2(near(float(line->at(k).y()), ExpectedGlobalEfficiency[k]), qPrintable(QString::number(k)));
        const auto axes = view->chart()->axes(Qt::Horizontal);
        QCOMPARE(axes.size(), 1);
        auto* categories = qobject_cast<QtCharts::QBarCategoryAxis*>(axes.front());
        QVERIFY(categories);
        // A category axis needs distinct labels; the plot may tell repeats apart invisibly.
        QStringList shown = categories->categories();
        // Strips that character so the labels compare as plain condition names, while the axis
        // itself keeps the two Rest labels distinct.
        shown.replaceInStrings(QString(QChar(0x200B)), QString());
        QCOMPARE(shown, (QStringList{"Rest", "Task", "Rest"}));
    }

    void inspectWithEventConditions_data()
    {
        QTest::addColumn<bool>("useProtocol");
        QTest::newRow("per interval: the event line starts hidden") << true;
        QTest::newRow("whole run of a subject with events: one ordinary line") << false;
    }

    void inspectWithEventConditions()
    {
        // Task is an event condition. Per interval, its line is a trigger, hidden at first;
        // a whole-run line is never an event, whatever the subject's protocol holds.
        QFETCH(bool, useProtocol);
        Session s;
        s.subject = makeSubject(4);
        Subject::Protocol protocol = threeIntervalProtocol(true);
        // The event condition starts first, so a whole-run line would pick its type by index.
        Subject::Protocol::Condition task = protocol.conditions.value(1);
        // Task gets one interval at frame 1 and Rest two later ones, so onset order is Task, Rest,
        // Rest and the event line comes first.
        task.intervals = {{1, 1}};
        Subject::Protocol::Condition rest = protocol.conditions.value(0);
        rest.intervals = {{2, 20}, {41, 60}};
        Subject::Protocol eventFirst;
        eventFirst.addCondition(rest);
        eventFirst.addCondition(task);
        s.subject->setProtocol(eventFirst);
        s.subject->setUseProto(useProtocol);
        s.object = std::make_unique<ConnectivityObject>("s", nullptr);
        s.object->setSubject(s.subject.get());
        // One matrix per interval in that onset order, or a single matrix for the whole run.
        std::vector<Eigen::MatrixXf> matrices = useProtocol
                                                    ? std::vector<Eigen::MatrixXf>{star4(), complete4(), path4()}
                                                    : std::vector<Eigen::MatrixXf>{path4()};
        s.object->prepare(matrices);
        s.dialog = std::make_unique<ConnectivityObjectUI>(s.object.get(), nullptr);

        QTest::mouseClick(s.button(6, 3), Qt::LeftButton);
        QTest::mouseClick(s.button(6, 4), Qt::LeftButton);
        LinePlot* plot = s.dialog->findChild<LinePlot*>();
        QVERIFY(plot);
        const auto series = plot->findChild<QtCharts::QChartView*>()->chart()->series();
        // Per interval, the Task line starts hidden while both Rest lines are shown.
        if (useProtocol) {
            QCOMPARE(series.size(), 3);
            QCOMPARE(series[0]->name(), QStringLiteral("Task"));
            QVERIFY(!series[0]->isVisible());
            QVERIFY(series[1]->isVisible());
            QVERIFY(series[2]->isVisible());
        } else {
            QCOMPARE(series.size(), 1);
            QCOMPARE(series[0]->name(), QStringLiteral("Series 0"));
            QVERIFY(series[0]->isVisible());
        }
    }

    void nodesPage()
    {
        Session s = makeSession(false, {path4()});
        auto* view = s.dialog->findChild<QTableView*>("tblView_Nodes");
        QAbstractItemModel* model = view->model();
        QVERIFY(model);
        // The view is the model's Qt parent, so the model goes with it.
        QCOMPARE(model->parent(), view);
        // The model starts with no rows; only its headers are checked.
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->columnCount(), 2);
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Node"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Inclusion"));
        QVERIFY(!model->headerData(0, Qt::Vertical).isValid());
        // Either the view or its page is disabled, so the user cannot work with the nodes table.
        QVERIFY(!view->isEnabled() || !s.dialog->findChild<QWidget*>("tab_Nodes")->isEnabled());
        QCOMPARE(view->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
        QCOMPARE(view->horizontalHeader()->sectionResizeMode(1), QHeaderView::ResizeToContents);
        for (const char* name : {"btn_HideAllNodes", "btn_ShowAllNodes"})
            QVERIFY(s.dialog->findChild<QPushButton*>(name)->isFlat());
        QCOMPARE(s.dialog->findChild<QPushButton*>("btn_HideAllNodes")->text(), QStringLiteral("hide all"));
        QCOMPARE(s.dialog->findChild<QPushButton*>("btn_ShowAllNodes")->text(), QStringLiteral("show all"));
    }

    void exportConnectivityMatrix_data()
    {
        QTest::addColumn<bool>("withProtocol");
        QTest::addColumn<QStringList>("folders"); // created before the export
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("written"); // relative paths, one per matrix in order
        // Three matrices go to one file each, named base_index_condition.csv; a single matrix goes
        // to the chosen name, with .csv added when typed without it.
        QTest::newRow("three intervals") << true << QStringList() << "conn.csv"
                                         << QStringList{"conn_0_Rest.csv", "conn_1_Task.csv", "conn_2_Rest.csv"};
        QTest::newRow("whole run, typed without suffix") << false << QStringList() << "conn" << QStringList{"conn.csv"};
        QTest::newRow("whole run, with suffix") << false << QStringList() << "conn.csv" << QStringList{"conn.csv"};
        QTest::newRow(".csv inside a folder name")
            << false << QStringList{"a.csv.d", "a.d"} << "a.csv.d/out.csv" << QStringList{"a.d/out.csv"};
        QTest::newRow("three intervals, .csv twice in the name")
            << true << QStringList() << "x.csv.csv" << QStringList{"x_0_Rest.csv", "x_1_Task.csv", "x_2_Rest.csv"};
    }

    void exportConnectivityMatrix()
    {
        QFETCH(bool, withProtocol);
        QFETCH(QStringList, folders);
        QFETCH(QString, chosen);
        QFETCH(QStringList, written);
        // Fresh empty folder, so the listing below sees only this export.
        const QString dir = freshDir();
        for (const QString& folder : folders)
            QVERIFY(QDir(dir).mkpath(folder));
        const std::vector<Eigen::MatrixXf> matrices =
            withProtocol ? threeGraphs() : std::vector<Eigen::MatrixXf>{randomGraph(5, 11)};
        Session s = makeSession(withProtocol, matrices, 5);

        ExportDriver driver;
        driver.dir = dir;
        driver.file = chosen;
        QTest::mouseClick(s.dialog->findChild<QPushButton*>("btn_exportConnectivityMatrix"), Qt::LeftButton);

        // Exactly one save dialog with the CSV filter and csv default suffix, and no message box
        // at all.
        QCOMPARE(driver.dialogs, 1);
        QCOMPARE(driver.caption, QStringLiteral("Save as..."));
        QCOMPARE(driver.nameFilters, QStringList{"Comma-separated values (*.csv)"});
        QCOMPARE(driver.defaultSuffix, QStringLiteral("csv"));
        QCOMPARE(driver.fileMode, QFileDialog::AnyFile);
        QCOMPARE(driver.acceptMode, QFileDialog::AcceptSave);
        QCOMPARE(driver.messageTitles, QStringList());

        // Gathers files from the root and from each created folder as relative paths, so writes
        // into subfolders are seen; the empty entry stands for the root.
        QStringList all;
        for (const QString& folder : QStringList{""} + folders)
            for (const QString& f : filesIn(dir + "/" + folder))
                all << (folder.isEmpty() ? f : folder + "/" + f);
        all.sort();
        QStringList expectedFiles = written;
        expectedFiles.sort();
        QCOMPARE(all, expectedFiles);
        // One written name per matrix, paired by position.
        QCOMPARE(written.size(), int(matrices.size()));
        for (int i = 0; i < written.size(); ++i) {
            bool ok = false;
            // Exact equality needs each float written so that it reads back unchanged.
            const Eigen::MatrixXf back = readCsv(dir + "/" + written[i], &ok);
            QVERIFY2(ok, qPrintable(written[i]));
            QVERIFY2(back == matrices[i], qPrintable(written[i] + " does not hold matrix " + QString::number(i)));
        }
    }

    void exportTimeseries()
    {
        // Every region of the file is written, selected or not, an empty one as its single
        // row of zeros under its "(empty)" name.
        Session s = makeSession(false, {path4()}, 4);
        // One matrix per region; region 2 is replaced by a single row of zeros.
        MatrixList series = s.subject->ts();
        series[2] = Eigen::MatrixXf::Zero(1, series[0].cols());
        s.subject->setTimeSeries(series);
        s.subject->setVOIsNames({"V1", "V2", "MT (empty)", "FEF"});
        ConnectivityConfiguration selection;
        // Only regions 3 and 0 are selected, yet all four are expected in the export.
        selection.selectedVois = {3, 0};
        s.subject->setConnectivityConfiguration(selection);
        s.object->setSubject(s.subject.get()); // the result holds what it exports

        const QString dir = freshDir();
        ExportDriver driver;
        driver.dir = dir;
        driver.file = "run1.csv";
        QTest::mouseClick(s.dialog->findChild<QPushButton*>("btn_exportFMRITS"), Qt::LeftButton);
        QCOMPARE(driver.caption, QStringLiteral("Save as..."));
        QCOMPARE(driver.messageTitles, QStringList());

        // Names are base_regionname.csv with .csv taken off run1.csv; the space and parentheses in
        // "MT (empty)" pass into the file name as they are.
        const QStringList names = {"run1_V1.csv", "run1_V2.csv", "run1_MT (empty).csv", "run1_FEF.csv"};
        QStringList expected = names;
        expected.sort();
        QCOMPARE(filesIn(dir), expected);
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            const Eigen::MatrixXf back = readCsv(dir + "/" + names[i], &ok);
            QVERIFY2(ok, qPrintable(names[i]));
            QCOMPARE(back.rows(), series[i].rows());
            // Row count checked first, so the one-row empty region fails with a clear message if
            // written any other way.
            QVERIFY2(back == series[i], qPrintable(names[i]));
        }
    }

    void exportCancelledWritesNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("time series") << "btn_exportFMRITS";
        QTest::newRow("connectivity matrix") << "btn_exportConnectivityMatrix";
    }

    void exportCancelledWritesNothing()
    {
        QFETCH(QString, button);
        Session s = makeSession(true, threeGraphs());
        const QString dir = freshDir();
        ExportDriver driver; // empty file name: cancel
        driver.dir = dir;
        QTest::mouseClick(s.dialog->findChild<QPushButton*>(button), Qt::LeftButton);
        // One dialog, then nothing else: no message box and an empty folder.
        QCOMPARE(driver.dialogs, 1);
        QCOMPARE(driver.messageTitles, QStringList());
        QCOMPARE(filesIn(dir), QStringList());
    }

    void exportAsksOnceBeforeOverwriting_data()
    {
        QTest::addColumn<QString>("button");
        // Each case's existing files are a subset of what its export writes; the question counts
        // them, in singular or plural.
        QTest::addColumn<QStringList>("existing"); // written before, holding "old"
        QTest::addColumn<QStringList>("exported");
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<QString>("question");
        const QStringList matrices{"conn_0_Rest.csv", "conn_1_Task.csv", "conn_2_Rest.csv"};
        const QString two = "2 files of this export already exist. Overwrite them?";
        QTest::newRow("matrices, two exist, yes")
            << "btn_exportConnectivityMatrix" << QStringList{matrices[0], matrices[2]} << matrices << true << two;
        QTest::newRow("matrices, two exist, no")
            << "btn_exportConnectivityMatrix" << QStringList{matrices[0], matrices[2]} << matrices << false << two;
        // Time-series names use the session subject's region names R0 to R3.
        const QStringList series{"conn_R0.csv", "conn_R1.csv", "conn_R2.csv", "conn_R3.csv"};
        const QString one = "1 file of this export already exists. Overwrite it?";
        QTest::newRow("time series, one exists, yes")
            << "btn_exportFMRITS" << QStringList{series[3]} << series << true << one;
        QTest::newRow("time series, one exists, no")
            << "btn_exportFMRITS" << QStringList{series[3]} << series << false << one;
    }

    // Declined, nothing at all is written; accepted, everything is.
    void exportAsksOnceBeforeOverwriting()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, existing);
        QFETCH(QStringList, exported);
        QFETCH(bool, overwrite);
        QFETCH(QString, question);
        Session s = makeSession(true, threeGraphs());
        const QString dir = freshDir();
        // Each holds "old", so the check below can tell kept files from overwritten ones.
        for (const QString& name : existing) {
            QFile file(dir + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old\n");
        }
        ExportDriver driver;
        driver.dir = dir;
        driver.file = "conn.csv";
        driver.answer = overwrite ? QMessageBox::Yes : QMessageBox::No;
        QTest::mouseClick(s.dialog->findChild<QPushButton*>(button), Qt::LeftButton);
        QCOMPARE(driver.dialogs, 1);
        // A single question covering all clashing files, not one per file.
        QCOMPARE(driver.messageTitles, QStringList{"Overwrite files?"});
        QCOMPARE(driver.messageTexts, QStringList{question});

        // Declined, only the old files remain; accepted, the full export set is there.
        QStringList expected = overwrite ? exported : existing;
        expected.sort();
        QCOMPARE(filesIn(dir), expected);
        for (const QString& name : existing) {
            QFile file(dir + "/" + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Contents are still "old" exactly when the answer was No.
            QCOMPARE(file.readAll() == "old\n", !overwrite);
        }
    }

    void treeExportWritesNothing()
    {
        Session s = makeSession(false, {path4()});
        // A tree is computed first, so the empty folder is not due to a missing tree.
        s.object->computeMST();
        const QString dir = freshDir();
        ExportDriver driver;
        driver.dir = dir;
        driver.file = "tree.csv";
        s.dialog->data_exportMSTMatrix(); // its button is disabled; the slot only asks
        // The save dialog opens once and is answered with tree.csv.
        QCOMPARE(driver.dialogs, 1);
        QCOMPARE(filesIn(dir), QStringList());
    }

    void failedWritesAreReported()
    {
        // The whole export into a folder that does not exist: one warning naming the file.
        Session s = makeSession(false, {path4()});
        const QString dir = freshDir();
        {
            ExportDriver driver;
            driver.dir = dir;
            // missing is never created, so this write has no folder to go into.
            driver.file = "missing/conn.csv";
            QTest::mouseClick(s.dialog->findChild<QPushButton*>("btn_exportConnectivityMatrix"), Qt::LeftButton);
            QCOMPARE(driver.messageTitles, QStringList{"Error"});
            QVERIFY2(driver.messageTexts[0].contains(dir + "/missing/conn.csv"), qPrintable(driver.messageTexts[0]));
            // The failed export creates no folders.
            QVERIFY(!QDir(dir + "/missing").exists());
        }
        // One region whose name makes an unusable path: the others are still written.
        s.subject->setVOIsNames({"V1", "left/V2", "V3", "V4"});
        // Handed over again so the result sees the new region names before exporting.
        s.object->setSubject(s.subject.get());
        {
            ExportDriver driver;
            driver.dir = dir;
            driver.file = "ts.csv";
            QTest::mouseClick(s.dialog->findChild<QPushButton*>("btn_exportFMRITS"), Qt::LeftButton);
            QCOMPARE(driver.messageTitles, QStringList{"Error"});
            // The slash in left/V2 turns ts_left/V2.csv into a path into a folder that does not
            // exist; only that name is reported.
            QVERIFY2(driver.messageTexts[0].contains(dir + "/ts_left/V2.csv"), qPrintable(driver.messageTexts[0]));
            QVERIFY(!driver.messageTexts[0].contains("ts_V1.csv"));
        }
        // The other three files are written; the unusable name leaves no file.
        QCOMPARE(filesIn(dir), (QStringList{"ts_V1.csv", "ts_V3.csv", "ts_V4.csv"}));
    }

    void screenshots()
    {
        // Every tab of a three-interval result, with a few measures computed, saved for a
        // look; each image must hold more than a blank page.
        Session s = makeSession(true, threeGraphs());
        s.dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.dialog.get()));
        QTest::mouseClick(s.button(6, 3), Qt::LeftButton);
        // Written under the build folder named by the macro, outside m_tmp, so the images remain
        // after the run.
        const QString outDir = QStringLiteral(VARNHOLT_BINARY_DIR "/screenshots/results");
        QVERIFY(QDir().mkpath(outDir));
        auto* tabs = s.dialog->findChild<QTabWidget*>("tabWidget");
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            // Lets the newly chosen tab lay out and paint before the grab.
            QCoreApplication::processEvents();
            const QImage image = s.dialog->grab().toImage();
            QSet<QRgb> colours;
            // Every second pixel in both directions is sampled; more than 10 distinct colours
            // counts as drawn content rather than a blank page.
            for (int y = 0; y < image.height(); y += 2)
                for (int x = 0; x < image.width(); x += 2)
                    colours.insert(image.pixel(x, y));
            QVERIFY2(colours.size() > 10, qPrintable(tabs->widget(i)->objectName()));
            QVERIFY(
                image.save(QStringLiteral("%1/tab%2_%3.png").arg(outDir).arg(i).arg(tabs->widget(i)->objectName())));
        }
        // The plots that "inspect" opens.
        QTest::mouseClick(s.button(6, 4), Qt::LeftButton);
        QTest::mouseClick(s.button(4, 3), Qt::LeftButton);
        QTest::mouseClick(s.button(4, 4), Qt::LeftButton);
        // findChild returns the first match; only one plot of each kind is open at this point.
        LinePlot* degree = s.dialog->findChild<LinePlot*>();
        TimeseriesLinePlot* global = s.dialog->findChild<TimeseriesLinePlot*>();
        QVERIFY(degree && global);
        QVERIFY(QTest::qWaitForWindowExposed(degree));
        QVERIFY(QTest::qWaitForWindowExposed(global));
        QCoreApplication::processEvents();
        QVERIFY(degree->grab().save(outDir + "/inspect_degree.png"));
        QVERIFY(global->grab().save(outDir + "/inspect_global_efficiency.png"));

        // And the whole-run variant of the graph page, whose Result column shows a number.
        Session whole = makeSession(false, {path4()});
        whole.dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(whole.dialog.get()));
        QTest::mouseClick(whole.button(4, 3), Qt::LeftButton);
        whole.dialog->findChild<QTabWidget*>("tabWidget")->setCurrentIndex(1);
        QCoreApplication::processEvents();
        QVERIFY(whole.dialog->grab().save(outDir + "/tab1_tab_GraphFeatures_wholerun.png"));

        // A constant run: every entry undefined, so the Result reads "n/a".
        Session constant = makeSession(false, {Eigen::MatrixXf::Constant(4, 4, std::nanf(""))});
        constant.dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(constant.dialog.get()));
        QTest::mouseClick(constant.button(4, 3), Qt::LeftButton);
        constant.dialog->findChild<QTabWidget*>("tabWidget")->setCurrentIndex(1);
        QCoreApplication::processEvents();
        QVERIFY(constant.dialog->grab().save(outDir + "/tab1_tab_GraphFeatures_constant.png"));

        // A one-volume middle interval and an empty region in the last: gaps in both plots.
        std::vector<Eigen::MatrixXf> graphs = threeGraphs();
        // Middle interval all NaN and region 1 of the last interval NaN, so both plots have
        // undefined values to draw.
        graphs[1].setConstant(std::nanf(""));
        graphs[2].row(1).setConstant(std::nanf(""));
        graphs[2].col(1).setConstant(std::nanf(""));
        Session gaps = makeSession(true, graphs);
        // Row 9 is strength and row 4 global efficiency, each computed and then inspected.
        QTest::mouseClick(gaps.button(9, 3), Qt::LeftButton);
        QTest::mouseClick(gaps.button(9, 4), Qt::LeftButton);
        QTest::mouseClick(gaps.button(4, 3), Qt::LeftButton);
        QTest::mouseClick(gaps.button(4, 4), Qt::LeftButton);
        LinePlot* strength = gaps.dialog->findChild<LinePlot*>();
        TimeseriesLinePlot* gapGlobal = gaps.dialog->findChild<TimeseriesLinePlot*>();
        QVERIFY(strength && gapGlobal);
        QVERIFY(QTest::qWaitForWindowExposed(strength));
        QVERIFY(QTest::qWaitForWindowExposed(gapGlobal));
        QCoreApplication::processEvents();
        QVERIFY(strength->grab().save(outDir + "/inspect_strength_undefined.png"));
        QVERIFY(gapGlobal->grab().save(outDir + "/inspect_global_efficiency_undefined.png"));
    }

private:
    // Each call gives a new numbered subfolder of m_tmp, so no test sees another test's files.
    QString freshDir()
    {
        const QString dir = m_tmp.filePath(QString::number(++m_dirs));
        QDir().mkpath(dir);
        return dir;
    }

    // Removed with its contents when the test object is destroyed.
    QTemporaryDir m_tmp;
    // Counter behind freshDir's folder names; the first folder is 1.
    int m_dirs = 0;
};

// Creates the application object the widgets need and runs each private slot of the class in
// declaration order.
QTEST_MAIN(TestConnectivityObjectUI)
#include "tst_connectivityobjectui.moc"
