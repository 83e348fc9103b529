// The main dialog driven like a user would: buttons clicked, file dialogs and message
// boxes answered, with the simulated host in this process and fixture files on disk.

#include "dialogfixture.h"

#include <QAbstractItemView>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace fixture;

// Qt Test suite that drives the main dialog through a DialogDriver fixture, the way a user would.
// Each slot builds its own driver and adds subject rows. It picks files by clicking the per-row
// cell buttons; before each click it queues an answer with answerNextModal, dismissNextBox or
// cancelNextFileDialog, because the click opens a modal file dialog or message box. It then checks
// widgets, the subject model and the profile combo box. initTestCase writes the VTC, VOI and PRT
// fixtures once into a temporary directory that every slot shares, and init resets the simulated
// host before each slot. In these tests, table columns 1 to 4 hold the document chooser, VTC, VOI
// and PRT cells, and profile entry 0 is "All".
class TestMainDialog : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any data function or slot, so every fixture file exists by the time a data
    // function reads one back.
    void initTestCase();
    // Runs before every data row of every slot.
    void init();

    void formHasItsCaptionsAndInitialState_data();
    void formHasItsCaptionsAndInitialState();
    void windowAndTabs();

    void fileDialogsHaveTitlesAndFilters_data();
    void fileDialogsHaveTitlesAndFilters();
    void completesWithoutProtocolOnSecondFile();
    void completionWaitsForProtocolWhenUsed();
    void vtcWithLinkedProtocolAutoloadsIt();
    void voiWithWrongResolutionIsRefused();
    void unreadableVoiIsReportedAsUnreadable_data();
    void unreadableVoiIsReportedAsUnreadable();
    void unreadableVtcIsRefusedWhenChosen_data();
    void unreadableVtcIsRefusedWhenChosen();
    void brokenProtocolIsReported();
    void cancelledFileDialogChangesNothing();

    void renamingFollowsTheSubjectNotTheEntryPosition();
    void profilesLoadAndStoreSettings();
    void allProfileOffersComputeAllAndNoRegionDialog();
    void regionListOfVoxelToVoxelChooser();

    void regionDialogSelectionRules();
    void regionDialogPreselectionAndCancel();
    void regionDialogSelectAllAndNone();

    void rowWidgetsFollowTheirSubjectAfterRemoval();
    void removingASubjectKeepsProfilesInStep();
    void removeAllClearsEverything();
    void keepOnTopAndClose();

    void screenshotsOfEveryTab();

private:
    // Every fixture file, and every file a slot writes, lives in the temporary directory, so the
    // tests never touch paths outside it.
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Adds a subject and makes it complete with the standard fixture (4 regions).
    void completeSubject(DialogDriver& d, int row, const QString& vtc = QString());

    // Held for the whole test object, so the fixtures written in initTestCase stay on disk for
    // every slot; the directory and its files are removed when the object is destroyed.
    QTemporaryDir m_dir;
};

void TestMainDialog::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The 60 given here reappears as the column count of each region's time series, checked in
    // completesWithoutProtocolOnSecondFile.
    QVERIFY(write(path("run.vtc"), makeVtc(60, 12)));
    // This VTC carries the path of linked.prt, so choosing it autoloads that protocol with onsets
    // 1 and 21.
    QVERIFY(write(path("linked.vtc"), makeVtc(60, 12, path("linked.prt"))));
    // The standard fixture has 4 regions. many.voi has 12, enough to pass the region dialog's
    // limit of ten, and coarse.voi passes 2.f so that it is refused for its resolution.
    QVERIFY(write(path("regions.voi"), makeVoi(4)));
    QVERIFY(write(path("many.voi"), makeVoi(12)));
    QVERIFY(write(path("coarse.voi"), makeVoi(4, 2.f)));
    QVERIFY(write(path("linked.prt"), makePrt({{"Rest", {{1, 20}}}, {"Task", {{21, 40}}}})));
    // A single Task interval starting at 5, so a subject linked to it has exactly one onset key,
    // 5.
    QVERIFY(write(path("chosen.prt"), makePrt({{"Task", {{5, 30}}}})));
    // Written straight through QFile because it is meant to fail parsing; the file is closed when
    // `broken` goes out of scope at the end of the function.
    QFile broken(path("broken.prt"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("this is not a protocol\n");
}

void TestMainDialog::init()
{
    // Resets the simulated host and passes it the fixture directory, so a slot's outcome does not
    // depend on which slots ran before it.
    resetHost(m_dir.path());
}

// Picks the VTC first and the VOI second. With protocol use off, the second file completes the
// row; with it on, the row stays open for a PRT. An empty vtc argument falls back to run.vtc.
void TestMainDialog::completeSubject(DialogDriver& d, int row, const QString& vtc)
{
    d.choose(row, 2, vtc.isEmpty() ? path("run.vtc") : vtc);
    d.choose(row, 3, path("regions.voi"));
}

// Each row gives a widget's object name, its caption, whether it starts enabled, and its checked
// state: 0 or 1 for checkable widgets, -1 for widgets whose checked state is not compared.
void TestMainDialog::formHasItsCaptionsAndInitialState_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("checked"); // -1: not checkable
    const struct
    {
        const char* name;
        const char* text;
        bool enabled;
        int checked;
    } rows[] = {
        {"lbl_Subjects", "<b>Dataset</b>", true, -1},
        {"lbl_SubjectsCounter", "0", true, -1},
        {"cbox_UseProtocol", "use protocol", true, 0},
        {"btn_RemoveAll", "Remove All", false, -1},
        {"btn_AddSubject", "Add subject", true, -1},
        {"btn_RemoveSubject", "Remove selected", false, -1},
        {"label_4", "Estimate the connectivity for", true, -1},
        {"rbtn_VoxelToVoxel", "&Voxel to voxel", true, 0},
        {"rbtn_SeedToSeed", "&Seed to seed", true, 1},
        {"btn_ConfigureVOIs", "select", true, -1},
        {"rdBtn_Static", "Static", true, 1},
        {"rdBtn_Dynamic", "&Dynamic", true, 0},
        {"btn_ConfigureDynamic", "configure", true, -1},
        {"rbtn_Correlation", "&Correlation", true, 1},
        {"rbtn_PartialCorrelation", "&Partial Correlation", true, 0},
        {"rbtn_Covariance", "C&ovariance", true, 0},
        {"rbtn_Tangent", "&Tangent", true, 0},
        {"rbtn_AbsoluteMtx", "&Absolute", true, 1},
        {"rbtn_PositiveMtx", "Positi&ve", true, 0},
        {"rbtn_NegativeMtx", "Negat&ive", true, 0},
        {"chkBox_ComputeMST", "compute Minimum Spanning Tree", true, 1},
        {"chkBox_ShowResults", "Show Single Subject's Results Dialog", true, 1},
        {"btn_Compute", "Compute All", true, -1},
        {"btn_OpenSubject", "Open", false, -1},
        {"btn_ReleaseSubject", "Release", false, -1},
        {"btn_ReleaseAllSubjects", "Release All", false, -1},
        {"cbox_grp_useFilteredMatrix", "use filtered matrix", true, 0},
        {"btn_ComputeGraphDistance", "Compute", false, -1},
        {"btn_Help", "Help", true, -1},
        {"cbox_KeepOnTop", "Keep on top", true, 1},
        {"btn_CloseDialog", "Close", true, -1},
    };
    // The row tag is the object name, so a failing row names its widget in the test output.
    for (const auto& r : rows)
        QTest::newRow(r.name) << r.name << r.text << r.enabled << r.checked;
}

// Looks each widget up by object name in a freshly built dialog, then compares caption, checked
// state and enabled state with the data row.
void TestMainDialog::formHasItsCaptionsAndInitialState()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    QFETCH(int, checked);
    DialogDriver d;
    QWidget* w = d.dialog->findChild<QWidget*>(name);
    QVERIFY2(w, qPrintable(name));
    // QLabel is tried first. Check boxes and radio buttons are QAbstractButtons, so they take the
    // second branch, which also compares the checked state; any other kind of widget fails the
    // row.
    if (auto* label = qobject_cast<QLabel*>(w))
        QCOMPARE(label->text(), text);
    else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        QCOMPARE(button->text(), text);
        if (checked >= 0)
            QCOMPARE(button->isChecked(), checked == 1);
    } else
        QFAIL("unexpected widget kind");
    // The widget's own state; the tab pages themselves start disabled.
    QCOMPARE(!w->testAttribute(Qt::WA_ForceDisabled), enabled);
}

// Checks the window's title, size and flags, the three tabs with their captions and enabled
// states, and the static settings of the subject table, the profile box and the controls on the
// other tabs.
void TestMainDialog::windowAndTabs()
{
    DialogDriver d;
    Varnholt* dlg = d.dialog;
    QCOMPARE(dlg->objectName(), QStringLiteral("Varnholt"));
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Varnholt Plugin"));
    QCOMPARE(dlg->size(), QSize(533, 740));
    QVERIFY(dlg->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!dlg->isModal());
    QVERIFY(!dlg->isSizeGripEnabled());

    auto* tabs = child<QTabWidget>(dlg, "tabWidget");
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(!tabs->isMovable());
    QCOMPARE(tabs->tabText(0), QStringLiteral("Data"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Functional Connectivity"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("Group Analysis"));
    QCOMPARE(tabs->widget(0)->objectName(), QStringLiteral("tab_Data"));
    QCOMPARE(tabs->widget(1)->objectName(), QStringLiteral("tab_Connectivity"));
    QCOMPARE(tabs->widget(2)->objectName(), QStringLiteral("tab_Graphs"));
    QVERIFY(tabs->isTabEnabled(0));
    // Only the Data tab is usable at first; completesWithoutProtocolOnSecondFile shows tab 1
    // opening once a subject is complete.
    QVERIFY(!tabs->isTabEnabled(1));
    QVERIFY(!tabs->isTabEnabled(2));

    QCOMPARE(d.table()->selectionMode(), QAbstractItemView::SingleSelection);
    // Column 4 holds the PRT cells and stays hidden until "use protocol" is checked, as
    // completionWaitsForProtocolWhenUsed shows.
    QVERIFY(d.table()->isColumnHidden(4));
    QCOMPARE(d.table()->model(), static_cast<QAbstractItemModel*>(d.model()));
    QCOMPARE(d.table()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);

    QCOMPARE(d.profiles()->count(), 1);
    QCOMPARE(d.profiles()->itemText(0), QStringLiteral("All"));
    // The "All" entry carries -1, the same value currentProfile reports while "All" is selected.
    QCOMPARE(d.profiles()->itemData(0).toInt(), -1);
    QCOMPARE(d.profiles()->minimumWidth(), 150);
    auto* voxelVoi = child<QComboBox>(dlg, "cbox_ConfigureVOI");
    QCOMPARE(voxelVoi->itemText(0), QStringLiteral("select"));
    QCOMPARE(voxelVoi->toolTip(), QStringLiteral("Select a VOI, in case there are multiple ones."));
    QCOMPARE(child<QRadioButton>(dlg, "rbtn_SeedToSeed")->toolTip(),
             QStringLiteral("Compute the connectivity between the defined VOIs."));
    QVERIFY(child<QRadioButton>(dlg, "rbtn_VoxelToVoxel")
                ->toolTip()
                .contains("This will result into a huge matrix and any subsequent graph analysis might be "
                          "computationally intense "
                          "and time consuming."));
    // Not checkable at all, so even a click cannot select voxel-to-voxel.
    QVERIFY(!child<QRadioButton>(dlg, "rbtn_VoxelToVoxel")->isCheckable());
    QVERIFY(child<QPushButton>(dlg, "btn_Compute")->font().bold());
    QVERIFY(!child<QPushButton>(dlg, "btn_Compute")->icon().isNull());
    QVERIFY(child<QPushButton>(dlg, "btn_ConfigureDynamic")->isFlat());
    QCOMPARE(child<QComboBox>(dlg, "cbox_GraphDistance")->itemText(0), QStringLiteral("Spectral Euclidean Distance"));
    QVERIFY(child<QPlainTextEdit>(dlg, "plain_GraphResults")->isReadOnly());
    auto* results = child<QListWidget>(dlg, "list_ConnObjs");
    QVERIFY(results->alternatingRowColors());
    QCOMPARE(results->selectionMode(), QAbstractItemView::MultiSelection);
    const char* groups[][2] = {{"groupBox_2", "Configuration"},
                               {"groupBox_3", "Connectivity"},
                               {"group_ConnectivityType", "Measure"},
                               {"groupBox", "Matrix Values"},
                               {"groupBox_4", "Filter"}};
    for (const auto& g : groups)
        QCOMPARE(child<QGroupBox>(dlg, g[0])->title(), QString::fromLatin1(g[1]));
}

// One row per file column, with the title and the single name filter its file dialog must show.
void TestMainDialog::fileDialogsHaveTitlesAndFilters_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    QTest::newRow("VTC") << 2 << "Select VTC"
                         << "Volume Time Course (*.vtc)";
    QTest::newRow("VOI") << 3 << "Select VOI"
                         << "Volume of Interest (*.voi)";
    QTest::newRow("PRT") << 4 << "Select PRT"
                         << "Protocol File (*.prt)";
}

// Opens the file dialog of each file column, records its title and filters, and rejects it without
// choosing a file.
void TestMainDialog::fileDialogsHaveTitlesAndFilters()
{
    QFETCH(int, column);
    QFETCH(QString, title);
    QFETCH(QString, filter);
    DialogDriver d;
    d.addSubject();
    // The PRT button is disabled until a VTC is chosen, so it is enabled by hand for the PRT row
    // to reach its dialog.
    d.fileButton(0, 4)->setEnabled(true);
    QString seenTitle;
    QStringList seenFilters;
    // Queued before the click because click() only returns once the modal file dialog is closed;
    // the handler reads the dialog and then closes it.
    answerNextModal<QFileDialog>([&](QFileDialog* fd) {
        seenTitle = fd->windowTitle();
        seenFilters = fd->nameFilters();
        QVERIFY(fd->testOption(QFileDialog::DontUseNativeDialog));
        static_cast<QDialog*>(fd)->reject();
    });
    d.fileButton(0, column)->click();
    QCOMPARE(seenTitle, title);
    QCOMPARE(seenFilters, QStringList{filter});
}

// Follows one subject through completion with protocol use off: choosing the VTC readies the row,
// and choosing the VOI freezes it and loads its data.
void TestMainDialog::completesWithoutProtocolOnSecondFile()
{
    DialogDriver d;
    d.addSubject();
    QCOMPARE(child<QLabel>(d.dialog, "lbl_SubjectsCounter")->text(), QStringLiteral("1"));
    auto* vmr = qobject_cast<QComboBox*>(d.cell(0, 1));
    QVERIFY(vmr);
    QCOMPARE(vmr->count(), 2);
    QCOMPARE(vmr->itemText(0), QStringLiteral("select"));
    QCOMPARE(vmr->itemText(1), QStringLiteral("anatomy.vmr"));
    // The document entry's data is 0, which becomes the subject's vmrDocumentID once it is
    // selected.
    QCOMPARE(vmr->itemData(1).toInt(), 0);
    QVERIFY(!d.fileButton(0, 4)->isEnabled());
    QCOMPARE(d.fileButton(0, 2)->text(), QStringLiteral("select"));

    d.choose(0, 2, path("run.vtc"));
    Subject* s = d.model()->subject(0);
    QCOMPARE(d.fileButton(0, 2)->text(), QStringLiteral("ok"));
    // The tooltip holds the bare file name, while the subject stores the full path.
    QCOMPARE(d.fileButton(0, 2)->toolTip(), QStringLiteral("run.vtc"));
    QCOMPARE(s->vtc(), path("run.vtc"));
    QVERIFY(d.fileButton(0, 4)->isEnabled());
    QCOMPARE(d.fileButton(0, 4)->text(), QStringLiteral("select")); // no linked protocol
    QVERIFY(d.fileButton(0, 3)->isEnabled());
    QVERIFY(!child<QTabWidget>(d.dialog, "tabWidget")->isTabEnabled(1));

    // Selects the document before the VOI completes the row; once the row is complete, its cells
    // are disabled.
    vmr->setCurrentIndex(1);
    d.choose(0, 3, path("regions.voi"));
    QCOMPARE(s->voi(), path("regions.voi"));
    // Complete: row frozen, tab open, profile listed, data loaded.
    for (int column = 1; column <= 4; ++column)
        QVERIFY2(!d.cell(0, column)->isEnabled(), qPrintable(QString::number(column)));
    QVERIFY(!s->isMuttable());
    // Once complete, column 0 of the model loses ItemIsEditable, so the subject can no longer be
    // renamed through the table.
    QVERIFY(!(d.model()->flags(d.model()->index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(child<QTabWidget>(d.dialog, "tabWidget")->isTabEnabled(1));
    QCOMPARE(d.profiles()->count(), 2);
    QCOMPARE(d.profiles()->itemText(1), QStringLiteral("Subject 1"));
    // The profile entry's data is the subject's row, here 0.
    QCOMPARE(d.profiles()->itemData(1).toInt(), 0);
    QCOMPARE(s->vmrDocumentID(), 0);
    QVERIFY(s->isLoaded());
    // One time series per region of the 4-region fixture; each has one row per voxel of its region
    // and 60 columns, the first number given to makeVtc.
    QCOMPARE(int(s->timeSeries().size()), 4);
    QCOMPARE(int(s->timeSeries()[2].rows()), voxelsOf(2));
    QCOMPARE(int(s->timeSeries()[2].cols()), 60);
    // Compared with the fixture's own generator, so the loaded values are checked and not only the
    // matrix shapes.
    QCOMPARE(s->timeSeries()[1](1, 7), float(voxelValue(1, 1, 7)));
    // The controls that are never usable, and the compute button until a profile is picked.
    for (const char* name : {"rbtn_Covariance", "rbtn_Tangent", "rdBtn_Dynamic", "btn_ConfigureDynamic",
                             "rbtn_VoxelToVoxel", "cbox_ConfigureVOI", "btn_Compute"})
        QVERIFY2(!child<QWidget>(d.dialog, name)->isEnabled(), name);
    QVERIFY(child<QWidget>(d.dialog, "btn_ConfigureVOIs")->isEnabled());
}

// With protocol use on, a VTC and a VOI do not complete the row: it stays open and unlisted until
// a valid PRT is linked.
void TestMainDialog::completionWaitsForProtocolWhenUsed()
{
    DialogDriver d;
    // Clicking the box checks it and reveals the PRT column.
    child<QCheckBox>(d.dialog, "cbox_UseProtocol")->click();
    QVERIFY(!d.table()->isColumnHidden(4));
    d.addSubject();
    completeSubject(d, 0);
    QVERIFY(d.cell(0, 2)->isEnabled());
    QCOMPARE(d.profiles()->count(), 1);

    d.choose(0, 4, path("chosen.prt"));
    Subject* s = d.model()->subject(0);
    QCOMPARE(d.fileButton(0, 4)->text(), QStringLiteral("ok"));
    // Unlike the VTC and VOI, which keep full paths, the subject stores the PRT as a bare file
    // name.
    QCOMPARE(s->prt(), QStringLiteral("chosen.prt")); // the bare file name
    QVERIFY(s->hasProtoFile());
    // chosen.prt has one interval starting at 5, hence the single key.
    QCOMPARE(s->protocol().conditionOfOnset.keys(), QList<int>{5});
    QVERIFY(!d.cell(0, 4)->isEnabled());
    QCOMPARE(d.profiles()->count(), 2);
    QVERIFY(s->isMuttable()); // completion through the protocol leaves the name editable
    QVERIFY(s->isLoaded());

    // The second click unchecks the box and hides the column again.
    child<QCheckBox>(d.dialog, "cbox_UseProtocol")->click();
    QVERIFY(d.table()->isColumnHidden(4));
}

// A VTC that names its protocol links that protocol on selection, so the VOI alone completes the
// row even though protocol use is on.
void TestMainDialog::vtcWithLinkedProtocolAutoloadsIt()
{
    DialogDriver d;
    child<QCheckBox>(d.dialog, "cbox_UseProtocol")->setChecked(true);
    d.addSubject();
    d.choose(0, 2, path("linked.vtc"));
    Subject* s = d.model()->subject(0);
    QCOMPARE(d.fileButton(0, 4)->text(), QStringLiteral("ok - autoloaded"));
    QCOMPARE(d.fileButton(0, 4)->toolTip(), path("linked.prt"));
    QVERIFY(s->hasLinkedProtoFile());
    // linked.prt's two conditions start at 1 and 21, so these are the onset keys.
    QCOMPARE(s->protocol().conditionOfOnset.keys(), (QList<int>{1, 21}));
    d.choose(0, 3, path("regions.voi"));
    QCOMPARE(d.profiles()->count(), 2); // complete with the linked protocol
}

// A VOI whose resolution is 2 mm is refused with an error box, and the subject keeps no VOI.
void TestMainDialog::voiWithWrongResolutionIsRefused()
{
    DialogDriver d;
    d.addSubject();
    d.choose(0, 2, path("run.vtc"));
    BoxSeen seen;
    // The message-box answer is queued from inside the file-dialog handler, so it is already
    // waiting when the box opens after the file is accepted.
    answerNextModal<QFileDialog>([&](QFileDialog* fd) {
        dismissNextBox(&seen);
        acceptFile(fd, path("coarse.voi"));
    });
    d.fileButton(0, 3)->click();
    QCOMPARE(seen.title, QStringLiteral("Error"));
    QCOMPARE(seen.text, QStringLiteral("VOI's resolution must be 1.0mm."));
    QVERIFY(d.model()->subject(0)->voi().isEmpty());
    QCOMPARE(d.fileButton(0, 3)->text(), QStringLiteral("select"));
    QCOMPARE(d.profiles()->count(), 1);
}

// Three VOI contents that cannot be read: empty, plain text, and the first half of the valid
// fixture, e.g. a file of N bytes cut to N/2.
void TestMainDialog::unreadableVoiIsReportedAsUnreadable_data()
{
    QTest::addColumn<QByteArray>("content");
    QFile good(path("regions.voi"));
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray whole = good.readAll();
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("no regions here\n");
    QTest::newRow("truncated") << whole.left(whole.size() / 2);
}

void TestMainDialog::unreadableVoiIsReportedAsUnreadable()
{
    // Each row rewrites bad.voi with Truncate, so a longer earlier row leaves no trailing bytes
    // behind.
    QFETCH(QByteArray, content);
    QFile bad(path("bad.voi"));
    QVERIFY(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write(content);
    bad.close();

    DialogDriver d;
    d.addSubject();
    d.choose(0, 2, path("run.vtc"));
    // The log is cleared before the attempt, so the "Host> " check below sees only what this
    // attempt wrote.
    auto& ws = morvane::HostWorkspace::instance();
    ws.clearLog();
    BoxSeen seen;
    answerNextModal<QFileDialog>([&](QFileDialog* fd) {
        dismissNextBox(&seen);
        acceptFile(fd, path("bad.voi"));
    });
    d.fileButton(0, 3)->click();
    QCOMPARE(seen.title, QStringLiteral("Error"));
    QCOMPARE(seen.text, QStringLiteral("Unable to read the selected VOI. The host's log says why."));
    // The host's reason is in its log, and the log is brought forward.
    QVERIFY2(ws.logText().contains(QStringLiteral("Host> ")), qPrintable(ws.logText()));
    QVERIFY(ws.logPaneShown());
    QVERIFY(d.model()->subject(0)->voi().isEmpty());
    QCOMPARE(d.fileButton(0, 3)->text(), QStringLiteral("select"));
    // The VOI button stays enabled, so the user can pick another file.
    QVERIFY(d.fileButton(0, 3)->isEnabled());
    QCOMPARE(d.profiles()->count(), 1);
}

// VTC contents that are refused when chosen: empty, text, the first third of the valid fixture,
// and a header that is otherwise valid but declares zero volumes.
void TestMainDialog::unreadableVtcIsRefusedWhenChosen_data()
{
    QTest::addColumn<QByteArray>("content");
    QFile good(path("run.vtc"));
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray whole = good.readAll();
    // The fixture's header (magic and twelve fields, no linked protocol) with the volume
    // count, the second field, set to zero and no data after it.
    QByteArray noVolumes = whole.left(4 + 12 * 4);
    // Offset 8 is past the 4-byte magic and the first 4-byte field, so bytes 8 to 11, the second
    // field, are zeroed.
    noVolumes.replace(8, 4, QByteArray(4, '\0'));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("not a time course\n");
    QTest::newRow("truncated") << whole.left(whole.size() / 3);
    QTest::newRow("no volumes") << noVolumes;
}

// A refused VTC leaves the subject without a VTC and keeps the PRT button disabled, but the row
// stays usable, and a later valid VTC completes it.
void TestMainDialog::unreadableVtcIsRefusedWhenChosen()
{
    QFETCH(QByteArray, content);
    const QString bad = path("bad.vtc");
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();

    DialogDriver d;
    // Protocol use is on so the PRT column is visible, and this slot can check that the PRT button
    // stays disabled after a refused VTC.
    child<QCheckBox>(d.dialog, "cbox_UseProtocol")->setChecked(true);
    d.addSubject();
    auto& ws = morvane::HostWorkspace::instance();
    ws.clearLog();
    BoxSeen seen;
    answerNextModal<QFileDialog>([&](QFileDialog* fd) {
        dismissNextBox(&seen);
        acceptFile(fd, bad);
    });
    d.fileButton(0, 2)->click();
    QCOMPARE(seen.title, QStringLiteral("Error"));
    QCOMPARE(seen.text, QStringLiteral("Unable to read the selected VTC. The host's log says why."));
    QVERIFY2(ws.logText().contains(QStringLiteral("> ")), qPrintable(ws.logText()));
    QVERIFY(ws.logPaneShown());
    QVERIFY(d.model()->subject(0)->vtc().isEmpty());
    QCOMPARE(d.fileButton(0, 2)->text(), QStringLiteral("select"));
    QVERIFY(!d.fileButton(0, 4)->isEnabled());

    // The row stays open: a readable VTC and a VOI complete it.
    d.choose(0, 3, path("regions.voi"));
    // With a VOI but no VTC, the VTC button is still enabled and no profile is listed yet.
    QVERIFY(d.fileButton(0, 2)->isEnabled());
    QCOMPARE(d.profiles()->count(), 1);
    // linked.vtc is used because protocol use is on: its autoloaded protocol completes the row
    // without a PRT click.
    d.choose(0, 2, path("linked.vtc"));
    QCOMPARE(d.fileButton(0, 2)->text(), QStringLiteral("ok"));
    QCOMPARE(d.profiles()->count(), 2);
}

// With protocol use on, a VTC and a VOI leave the row open, so an unparsable PRT can be tried and
// must leave the row unchanged.
void TestMainDialog::brokenProtocolIsReported()
{
    DialogDriver d;
    child<QCheckBox>(d.dialog, "cbox_UseProtocol")->setChecked(true);
    d.addSubject();
    completeSubject(d, 0);
    BoxSeen seen;
    answerNextModal<QFileDialog>([&](QFileDialog* fd) {
        dismissNextBox(&seen);
        acceptFile(fd, path("broken.prt"));
    });
    d.fileButton(0, 4)->click();
    QCOMPARE(seen.title, QStringLiteral("Error"));
    QCOMPARE(seen.text, QStringLiteral("Faild to parse and link the selected protocol file."));
    QVERIFY(!d.model()->subject(0)->hasProtoFile());
    // Nothing was linked: the cell still asks for a file, and the row stays open for one.
    QCOMPARE(d.fileButton(0, 4)->text(), QStringLiteral("select"));
    QVERIFY(d.fileButton(0, 4)->isEnabled());
    QCOMPARE(d.profiles()->count(), 1);
}

// Cancelling the VTC and the VOI file dialogs in turn leaves the subject empty, the row editable
// and the PRT button disabled.
void TestMainDialog::cancelledFileDialogChangesNothing()
{
    DialogDriver d;
    d.addSubject();
    for (int column : {2, 3}) {
        // Queued again on each pass, since each click opens a new file dialog.
        cancelNextFileDialog();
        d.fileButton(0, column)->click();
        QCOMPARE(d.fileButton(0, column)->text(), QStringLiteral("select"));
    }
    const Subject* s = d.model()->subject(0);
    QVERIFY(s->vtc().isEmpty());
    QVERIFY(s->voi().isEmpty());
    QVERIFY(!d.fileButton(0, 4)->isEnabled());
    QVERIFY(s->isMuttable());
}

// Profile entries are found by subject, not by their place in the combo box, so renaming a subject
// updates its own entry.
void TestMainDialog::renamingFollowsTheSubjectNotTheEntryPosition()
{
    DialogDriver d;
    d.addSubject();
    d.addSubject();
    // Row 1 becomes complete first, so its profile entry comes before row 0's.
    completeSubject(d, 1);
    // The name is changed between the VTC and the VOI, while it is still editable, so the entry
    // added on completion already shows the new name.
    d.choose(0, 2, path("run.vtc"));
    QVERIFY(d.model()->setData(d.model()->index(0, 0), QStringLiteral("Anna")));
    d.choose(0, 3, path("regions.voi"));
    QCOMPARE(d.profiles()->itemText(1), QStringLiteral("Subject 2"));
    QCOMPARE(d.profiles()->itemText(2), QStringLiteral("Anna"));

    // Subject 2's name is no longer editable; rename through a subject completed via protocol.
    d.model()->subject(0)->setMuttable(true);
    QVERIFY(d.model()->setData(d.model()->index(0, 0), QStringLiteral("Berta")));
    QCOMPARE(d.profiles()->itemText(2), QStringLiteral("Berta"));
    QCOMPARE(d.profiles()->itemText(1), QStringLiteral("Subject 2"));
}

// Each subject's profile keeps its own settings. Clicking controls writes into the selected
// subject, and switching profiles loads the settings of the profile chosen.
void TestMainDialog::profilesLoadAndStoreSettings()
{
    DialogDriver d;
    d.addSubject();
    completeSubject(d, 0);
    d.chooseProfileOf(0);
    // currentProfile reports the subject's row for a subject entry.
    QCOMPARE(d.dialog->currentProfile(), 0);
    QCOMPARE(d.button("btn_Compute")->text(), QStringLiteral("Compute"));
    QVERIFY(d.button("btn_Compute")->isEnabled());

    Subject* s = d.model()->subject(0);
    // These clicks go to subject 0 because its profile is selected; "All" keeps the defaults from
    // the initial-state table.
    child<QRadioButton>(d.dialog, "rbtn_NegativeMtx")->click();
    child<QRadioButton>(d.dialog, "rbtn_PartialCorrelation")->click();
    child<QCheckBox>(d.dialog, "chkBox_ComputeMST")->click();
    QCOMPARE(s->matrixValues(), Negative);
    QCOMPARE(s->connectivityType(), PartialCorrelation);
    QVERIFY(!s->computeMst());
    // The "All" record holds its own settings.
    QCOMPARE(Subject::AllSubjects().matrixValues(), Absolute);

    // Switching to "All" shows its own settings again: absolute, correlation, MST on.
    d.profiles()->setCurrentIndex(0);
    QCOMPARE(d.dialog->currentProfile(), -1);
    QVERIFY(child<QRadioButton>(d.dialog, "rbtn_AbsoluteMtx")->isChecked());
    QVERIFY(child<QRadioButton>(d.dialog, "rbtn_Correlation")->isChecked());
    QVERIFY(child<QCheckBox>(d.dialog, "chkBox_ComputeMST")->isChecked());

    d.chooseProfileOf(0);
    QVERIFY(child<QRadioButton>(d.dialog, "rbtn_NegativeMtx")->isChecked());
    QVERIFY(child<QRadioButton>(d.dialog, "rbtn_PartialCorrelation")->isChecked());
    QVERIFY(!child<QCheckBox>(d.dialog, "chkBox_ComputeMST")->isChecked());
    QVERIFY(child<QRadioButton>(d.dialog, "rbtn_SeedToSeed")->isChecked());

    // A computed subject's profile disables the compute button.
    s->setHasComputedConnectivity(true);
    d.profiles()->setCurrentIndex(0);
    d.chooseProfileOf(0);
    QVERIFY(!d.button("btn_Compute")->isEnabled());
}

// While "All" is selected the compute button reads "Compute All", and the VOI button opens no
// region dialog.
void TestMainDialog::allProfileOffersComputeAllAndNoRegionDialog()
{
    DialogDriver d;
    d.addSubject();
    completeSubject(d, 0);
    d.chooseProfileOf(0);
    d.profiles()->setCurrentIndex(0);
    QCOMPARE(d.button("btn_Compute")->text(), QStringLiteral("Compute All"));
    QVERIFY(d.button("btn_Compute")->isEnabled());
    // Nothing modal may open for "All": a dialog would block this call.
    bool opened = false;
    // The handler waits at most 300 ms and then warns instead of hanging; the expected warning is
    // declared so it does not fail the test.
    answerNextModal<QDialog>(
        [&](QDialog* dialog) {
            opened = true;
            dialog->reject();
        },
        300);
    QTest::ignoreMessage(QtWarningMsg, "no modal QDialog appeared (active modal: none)");
    d.button("btn_ConfigureVOIs")->click();
    // 400 ms is longer than the helper's 300 ms limit, so the helper has given up before `opened`
    // is read.
    QTest::qWait(400);
    QVERIFY(!opened);
}

// With a subject profile selected, the voxel-to-voxel chooser lists a bold, unselectable header
// followed by one entry per region; switching to "All" leaves only the header.
void TestMainDialog::regionListOfVoxelToVoxelChooser()
{
    DialogDriver d;
    d.addSubject();
    completeSubject(d, 0);
    d.chooseProfileOf(0);
    auto* box = child<QComboBox>(d.dialog, "cbox_ConfigureVOI");
    // 5 items = the header plus the 4 regions of the standard fixture.
    QCOMPARE(box->count(), 5);
    QCOMPARE(box->itemText(0), QStringLiteral("select"));
    QCOMPARE(box->itemText(3), QStringLiteral("Region 3"));
    // Each region entry's data is its zero-based region index, one less than its position: item 3
    // holds 2.
    QCOMPARE(box->itemData(3).toInt(), 2);
    auto* items = qobject_cast<QStandardItemModel*>(box->model());
    QVERIFY(!(items->item(0)->flags() & Qt::ItemIsSelectable));
    QVERIFY(items->item(0)->font().bold());
    d.profiles()->setCurrentIndex(0);
    QCOMPARE(box->count(), 1);
}

// Clicks an item of the region list like the mouse does.
static void clickItem(QListWidget* list, int row)
{
    // Scrolls first: in a list of 12 the target may lie outside the viewport, and a click at its
    // rectangle would then miss.
    list->scrollToItem(list->item(row));
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

// The region dialog accepts 2 to 10 regions. When 10 are selected, the list switches to
// NoSelection, and the next click only switches it back to MultiSelection. Eleven selections
// disable OK.
void TestMainDialog::regionDialogSelectionRules()
{
    DialogDriver d;
    d.addSubject();
    d.choose(0, 2, path("run.vtc"));
    d.choose(0, 3, path("many.voi"));
    d.chooseProfileOf(0);

    QStringList problems;
    // Problems are collected instead of verified in place, so the handler always runs to its end
    // and closes the dialog; they are checked once the click returns.
    answerNextModal<QDialog>([&](QDialog* dialog) {
        auto check = [&](bool ok, const QString& what) {
            if (!ok)
                problems << what;
        };
        check(dialog->windowTitle() == "Select VOIs", "title " + dialog->windowTitle());
        check(dialog->isModal(), "not modal");
        check(dialog->parentWidget() == d.dialog, "not a child of the main dialog");
        auto* label = dialog->findChild<QLabel*>();
        check(label && label->text() == "Select the VOIs (max 10) to include to your analysis.", "label");
        auto* list = dialog->findChild<QListWidget*>();
        auto* box = dialog->findChild<QDialogButtonBox*>();
        QPushButton* ok = box->button(QDialogButtonBox::Ok);
        check(list->count() == 12 && list->item(11)->text() == "Region 12", "list items");
        // The item's UserRole data is the zero-based region index, the same value that ends up in
        // selectedVois.
        check(list->item(4)->data(Qt::UserRole).toInt() == 4, "item data");
        check(!ok->isEnabled(), "OK enabled with nothing selected");
        clickItem(list, 0);
        check(!ok->isEnabled(), "OK enabled with one region");
        clickItem(list, 1);
        check(ok->isEnabled(), "OK disabled with two regions");
        for (int r = 2; r < 10; ++r)
            clickItem(list, r);
        check(list->selectedItems().size() == 10 && ok->isEnabled(), "ten regions");
        check(list->selectionMode() == QAbstractItemView::NoSelection, "not frozen at ten");
        clickItem(list, 10); // only unfreezes
        check(list->selectedItems().size() == 10, "frozen list changed its selection");
        check(list->selectionMode() == QAbstractItemView::MultiSelection, "click did not unfreeze");
        clickItem(list, 10);
        check(list->selectedItems().size() == 11 && !ok->isEnabled(), "OK enabled with eleven");
        clickItem(list, 11); // frozen again: unfreezes only
        check(list->selectedItems().size() == 11, "frozen list changed its selection");
        clickItem(list, 10); // deselects: ten, frozen again
        check(list->selectedItems().size() == 10 && ok->isEnabled(), "back to ten");
        clickItem(list, 9); // unfreezes
        clickItem(list, 9); // deselects
        check(list->selectedItems().size() == 9 && ok->isEnabled(), "back to nine");
        // Region 3 is deselected and reselected, so it is added last; that is why the stored list
        // is sorted before the comparison.
        clickItem(list, 2); // deselect region 3 and add it again
        clickItem(list, 2);
        ok->click();
        if (dialog->isVisible()) {
            problems << "OK did not close the dialog";
            dialog->reject();
        }
    });
    d.button("btn_ConfigureVOIs")->click();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
    // Regions 9 and 10 of the twelve (indices 9 and 10) were deselected, leaving indices 0 to 8.
    const std::vector<int> expected{0, 1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<int> stored = d.model()->subject(0)->connectivityConfiguration().selectedVois;
    std::sort(stored.begin(), stored.end());
    QCOMPARE(stored, expected);
    QVERIFY(d.button("btn_Compute")->isEnabled());
}

// Reopening the region dialog preselects the stored regions and keeps OK disabled until the
// selection changes; cancelling keeps the stored choice.
void TestMainDialog::regionDialogPreselectionAndCancel()
{
    DialogDriver d;
    d.addSubject();
    d.choose(0, 2, path("run.vtc"));
    d.choose(0, 3, path("many.voi"));
    d.chooseProfileOf(0);
    d.selectRegions({5, 2, 7});
    const std::vector<int> chosen = d.model()->subject(0)->connectivityConfiguration().selectedVois;
    QCOMPARE(int(chosen.size()), 3);

    bool preselected = false, okDisabledAtFirst = false, okEnabledAfterToggle = false;
    answerNextModal<QDialog>([&](QDialog* dialog) {
        auto* list = dialog->findChild<QListWidget*>();
        QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        // selectRegions stored indices 5, 2 and 7, so exactly those items must come up selected.
        preselected = list->selectedItems().size() == 3 && list->item(2)->isSelected() && list->item(5)->isSelected() &&
                      list->item(7)->isSelected();
        okDisabledAtFirst = !ok->isEnabled();
        // Deselecting and reselecting item 5 returns to the same set, yet counts as a change and
        // enables OK.
        clickItem(list, 5);
        clickItem(list, 5);
        okEnabledAfterToggle = ok->isEnabled();
        // This change is discarded by the reject below, as the comparison after the click shows.
        clickItem(list, 0);
        dialog->reject();
    });
    d.button("btn_ConfigureVOIs")->click();
    QVERIFY(preselected);
    QVERIFY(okDisabledAtFirst);
    QVERIFY(okEnabledAfterToggle);
    QCOMPARE(d.model()->subject(0)->connectivityConfiguration().selectedVois, chosen);
    QVERIFY(d.button("btn_Compute")->isEnabled());

    // Cancel on a subject without a selection leaves the compute button disabled.
    d.addSubject();
    d.choose(1, 2, path("run.vtc"));
    d.choose(1, 3, path("many.voi"));
    d.chooseProfileOf(1);
    QVERIFY(d.button("btn_Compute")->isEnabled());
    answerNextModal<QDialog>([](QDialog* dialog) { dialog->reject(); });
    d.button("btn_ConfigureVOIs")->click();
    // The compute button was enabled before the dialog opened; cancelling it with no regions
    // stored disables the button.
    QVERIFY(!d.button("btn_Compute")->isEnabled());
}

// "Select All" selects the 4 regions of the standard fixture and enables OK; "Select None" clears
// the list and disables OK. OK is then enabled by hand to store an empty selection.
void TestMainDialog::regionDialogSelectAllAndNone()
{
    DialogDriver d;
    d.addSubject();
    completeSubject(d, 0);
    d.chooseProfileOf(0);
    int afterAll = -1, afterNone = -1;
    bool okAfterAll = false, okAfterNone = true, noneIsFlat = false;
    answerNextModal<QDialog>([&](QDialog* dialog) {
        auto* box = dialog->findChild<QDialogButtonBox*>();
        auto* list = dialog->findChild<QListWidget*>();
        QPushButton *all = nullptr, *none = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == "Select All")
                all = qobject_cast<QPushButton*>(b);
            if (b->text() == "Select None")
                none = qobject_cast<QPushButton*>(b);
        }
        // If either button is missing, the dialog is rejected so the click returns, and the -1
        // counts then fail the comparisons below.
        if (!all || !none) {
            dialog->reject();
            return;
        }
        noneIsFlat = none->isFlat() && box->buttonRole(none) == QDialogButtonBox::ResetRole;
        all->click();
        afterAll = list->selectedItems().size();
        okAfterAll = box->button(QDialogButtonBox::Ok)->isEnabled();
        none->click();
        afterNone = list->selectedItems().size();
        okAfterNone = box->button(QDialogButtonBox::Ok)->isEnabled();
        box->button(QDialogButtonBox::Ok)->setEnabled(true);
        box->button(QDialogButtonBox::Ok)->click();
    });
    d.button("btn_ConfigureVOIs")->click();
    QCOMPARE(afterAll, 4);
    QVERIFY(okAfterAll);
    QCOMPARE(afterNone, 0);
    QVERIFY(!okAfterNone);
    QVERIFY(noneIsFlat);
    QVERIFY(d.model()->subject(0)->connectivityConfiguration().selectedVois.empty());
    QVERIFY(!d.button("btn_Compute")->isEnabled());
}

// Removing row 0 renumbers the remaining rows' cell widgets through their "row" property, so each
// button keeps addressing its own subject.
void TestMainDialog::rowWidgetsFollowTheirSubjectAfterRemoval()
{
    DialogDriver d;
    for (int i = 0; i < 3; ++i)
        d.addSubject();
    Subject* second = d.model()->subject(1);
    Subject* third = d.model()->subject(2);
    d.table()->setCurrentIndex(d.model()->index(0, 0));
    d.button("btn_RemoveSubject")->click();
    QCOMPARE(d.model()->numberOfSubjects(), 2);
    QCOMPARE(child<QLabel>(d.dialog, "lbl_SubjectsCounter")->text(), QStringLiteral("2"));
    // The model compacts: the former second subject now sits in row 0.
    QCOMPARE(d.model()->subject(0), second);
    for (int column = 1; column <= 4; ++column)
        QCOMPARE(d.cell(1, column)->property("row").toInt(), 1);

    // The buttons now in row 0 belong to the former second subject.
    d.choose(0, 2, path("run.vtc"));
    QCOMPARE(second->vtc(), path("run.vtc"));
    QVERIFY(third->vtc().isEmpty());
    // Protocol use is off, so row 1 completes on its VOI and its cells freeze, while row 0 stays
    // open.
    d.choose(1, 2, path("linked.vtc"));
    d.choose(1, 3, path("regions.voi"));
    QCOMPARE(third->voi(), path("regions.voi"));
    QVERIFY(!d.cell(1, 2)->isEnabled());
    QVERIFY(d.cell(0, 2)->isEnabled());
    QCOMPARE(d.profiles()->itemText(1), QStringLiteral("Subject 3"));
    // The third subject is listed with its new row, 1, as data.
    QCOMPARE(d.profiles()->itemData(1).toInt(), 1);

    // The document chooser of the moved row addresses its own row.
    auto* vmr = qobject_cast<QComboBox*>(d.cell(0, 1));
    QCOMPARE(vmr->property("row").toInt(), 0);
}

// Removing a row updates the data of later profile entries to their new rows. The selected profile
// follows its subject; when that subject is removed, the selection falls back to "All".
void TestMainDialog::removingASubjectKeepsProfilesInStep()
{
    DialogDriver d;
    for (int i = 0; i < 3; ++i)
        d.addSubject();
    completeSubject(d, 0);
    completeSubject(d, 2);
    d.chooseProfileOf(2);
    // Subject 3's entry starts with data 2, its row before the removal.
    QCOMPARE(d.dialog->currentProfile(), 2);

    // Removing row 0 moves Subject 3 to row 1: its entry and the current profile follow.
    d.table()->setCurrentIndex(d.model()->index(0, 0));
    d.button("btn_RemoveSubject")->click();
    QCOMPARE(d.profiles()->count(), 2);
    QCOMPARE(d.profiles()->itemText(1), QStringLiteral("Subject 3"));
    QCOMPARE(d.profiles()->itemData(1).toInt(), 1);
    QCOMPARE(d.dialog->currentProfile(), 1);
    QCOMPARE(d.profiles()->currentIndex(), 1);

    // Removing the subject shown falls back to a profile that exists.
    d.table()->setCurrentIndex(d.model()->index(1, 0));
    d.button("btn_RemoveSubject")->click();
    QCOMPARE(d.profiles()->count(), 1);
    QCOMPARE(d.dialog->currentProfile(), -1);
    QCOMPARE(d.button("btn_Compute")->text(), QStringLiteral("Compute All"));

    // Nothing selected: nothing removed.
    d.table()->setCurrentIndex(QModelIndex());
    d.button("btn_RemoveSubject")->click();
    QCOMPARE(d.model()->numberOfSubjects(), 1);
}

// "Remove All" is enabled only while subjects exist. It empties the model and the profile list,
// and naming restarts at "Subject 1".
void TestMainDialog::removeAllClearsEverything()
{
    DialogDriver d;
    QVERIFY(!d.button("btn_RemoveAll")->isEnabled());
    for (int i = 0; i < 3; ++i)
        d.addSubject();
    completeSubject(d, 1);
    QVERIFY(d.button("btn_RemoveAll")->isEnabled());
    d.button("btn_RemoveAll")->click();
    QCOMPARE(d.model()->numberOfSubjects(), 0);
    QCOMPARE(d.profiles()->count(), 1);
    QCOMPARE(child<QLabel>(d.dialog, "lbl_SubjectsCounter")->text(), QStringLiteral("0"));
    QVERIFY(!d.button("btn_RemoveAll")->isEnabled());
    d.addSubject();
    QCOMPARE(d.model()->subject(0)->name(), QStringLiteral("Subject 1"));
    QVERIFY(d.cell(0, 2)->isEnabled());
}

// Toggling "keep on top" changes the window flags, which in Qt hides the widget, so visibility is
// checked after each toggle; closing the dialog deletes it.
void TestMainDialog::keepOnTopAndClose()
{
    DialogDriver d;
    auto* keep = child<QCheckBox>(d.dialog, "cbox_KeepOnTop");
    keep->click();
    QVERIFY(!(d.dialog->windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(d.dialog->isVisible());
    keep->click();
    QVERIFY(d.dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(d.dialog->isVisible());
    d.button("btn_CloseDialog")->click();
    // Deletion on close is deferred to the event loop, so QTRY_VERIFY waits for the guarded
    // pointer to become null.
    QTRY_VERIFY(d.dialog.isNull()); // deletes itself on close
}

// Saves a picture of each tab into the build tree and checks that each one holds drawn text.
void TestMainDialog::screenshotsOfEveryTab()
{
    DialogDriver d;
    d.addSubject();
    d.addSubject();
    child<QCheckBox>(d.dialog, "cbox_UseProtocol")->setChecked(true);
    completeSubject(d, 0, path("linked.vtc"));
    d.chooseProfileOf(0);
    auto* tabs = child<QTabWidget>(d.dialog, "tabWidget");
    // Tab 2 is never enabled by these steps, so it is enabled by hand to be shown.
    tabs->setTabEnabled(2, true);
    const QString folder = QStringLiteral(VARNHOLT_BINARY_DIR "/screens");
    QDir().mkpath(folder);
    const char* names[] = {"data", "connectivity", "group"};
    for (int i = 0; i < 3; ++i) {
        tabs->setCurrentIndex(i);
        // Processes pending events so the newly selected tab is laid out and painted before the
        // grab.
        QApplication::processEvents();
        const QImage image = d.dialog->grab().toImage();
        QVERIFY(image.save(QStringLiteral("%1/maindialog_%2.png").arg(folder, names[i])));
        // Text is drawn: a good share of dark pixels.
        int dark = 0;
        // Samples every second pixel in each direction; at the 533 by 740 size checked in
        // windowAndTabs, that is 267 × 370 = 98,790 samples, of which more than 200 must have a
        // gray level below 80.
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                dark += qGray(image.pixel(x, y)) < 80;
        QVERIFY2(dark > 200, qPrintable(QString::number(dark)));
    }
}

// QTEST_MAIN provides main, creates the application object and runs the slots; the moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestMainDialog)
#include "tst_maindialog.moc"
