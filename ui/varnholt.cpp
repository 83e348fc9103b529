/*
 * Runs a dialog that collects subjects row by row, lets the user set connectivity options for one
 * subject or for all of them, runs the estimation for each subject, and lists the results for
 * group comparison. addSubject builds each row's widgets. openSubjectFile checks the picked files
 * through the host gateway. Once a subject is complete, its row is locked and an entry is added to
 * the profile chooser. Each entry's item data is the model row, and entry 0 ("All") carries -1,
 * the same value m_currentProfile takes for "All". Setting changes go through
 * applyToSettingsTargets, and computing goes through runPipeline, which appends to
 * m_connectivityObjects and stores each result's position on its list item. State shared across
 * these methods: m_currentProfile, m_connectivityObjects, the m_computing guard and m_mutex.
 */
#include "varnholt.h"
#include "ui_varnholt.h"

#include "regionpicker.h"
#include "subjectrowwidgets.h"

#include "connectivity/estimation.h"
#include "connectivity/groupcomparison.h"
#include "connectivity/stats.h"
#include "gateway/hostgateway.h"
#include "infra/registry.h"
#include "lumetra/lumetra.h"
#include "model/subject.h"
#include "model/subjectsmodel.h"
#include "ui/connectivityobject.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDebug>
#include <QDialogButtonBox>
#include <QEvent>
#include <QException>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMutexLocker>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <exception>

namespace {

// Column indexes of the subjects model; column 0 is the name. VMR to PRT must stay a contiguous
// ascending range, because rowOf, rebindRowWidgets and makeSubjectImmutable loop from ColumnVMR to
// ColumnPRT.
constexpr int ColumnVMR = 1;
constexpr int ColumnVTC = 2;
constexpr int ColumnVOI = 3;
constexpr int ColumnPRT = 4;
// Tab indexes in tabWidget. Both tabs start disabled: Connectivity is enabled when a subject
// becomes complete, and Graphs when a result is added.
constexpr int TabConnectivity = 1;
constexpr int TabGraphs = 2;

// Asked at every log site instead of being cached, so every call reads the registry's current
// value.
bool verbose()
{
    return Registry::instance().plugin_verbose_logging();
}

} // namespace

Varnholt::Varnholt(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::Varnholt>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("Varnholt"));
    setWindowTitle(QStringLiteral("Varnholt Plugin"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // Loaded here so that verbose() and the dump settings read in runPipeline see the stored
    // values.
    Registry::instance().load();

    m_subjectsModel = new SubjectsModel(ui->tbl_Subjects);
    ui->tbl_Subjects->setModel(m_subjectsModel);
    // Hidden until the "use protocol" checkbox is ticked; toggled_useProtocol only shows or hides
    // the column.
    ui->tbl_Subjects->setColumnHidden(ColumnPRT, true);
    ui->tbl_Subjects->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Wide enough for "select" in the chooser and "ok - autoloaded" on the protocol button.
    ui->tbl_Subjects->setColumnWidth(ColumnVMR, 88);
    ui->tbl_Subjects->setColumnWidth(ColumnVTC, 68);
    ui->tbl_Subjects->setColumnWidth(ColumnVOI, 68);
    ui->tbl_Subjects->setColumnWidth(ColumnPRT, 140);
    connect(m_subjectsModel, &SubjectsModel::subjectNameChanged, this, &Varnholt::subjectNameChanged);
    // Entry 0 stands for "All" and carries -1, which subjectProfile_Changed and
    // updateSubjectsCounterAndList read as "no single subject"; the entries added later carry
    // their model row.
    ui->cBox_connectivityProfile->setItemData(0, -1);

    ui->tabWidget->setTabEnabled(TabConnectivity, false);
    ui->tabWidget->setTabEnabled(TabGraphs, false);
    ui->btn_ConfigureDynamic->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    ui->btn_Compute->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));

    // Data tab.
    connect(ui->btn_AddSubject, &QPushButton::clicked, this, &Varnholt::addSubject);
    connect(ui->btn_RemoveSubject, &QPushButton::clicked, this, &Varnholt::removeSubject);
    connect(ui->btn_RemoveAll, &QPushButton::clicked, this, &Varnholt::removeAllSubjects);
    connect(ui->cbox_UseProtocol, &QCheckBox::toggled, this, &Varnholt::toggled_useProtocol);

    // Results list.
    connect(ui->list_ConnObjs, &QListWidget::doubleClicked, this,
            qOverload<const QModelIndex&>(&Varnholt::subjects_OpenSelected));
    connect(ui->btn_OpenSubject, &QPushButton::clicked, this, qOverload<>(&Varnholt::subjects_OpenSelected));
    connect(ui->btn_ReleaseSubject, &QPushButton::clicked, this, &Varnholt::subjects_ReleaseSelected);
    connect(ui->btn_ReleaseAllSubjects, &QPushButton::clicked, this, &Varnholt::subjects_ReleaseAll);

    // Connectivity tab.
    connect(ui->cBox_connectivityProfile, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &Varnholt::subjectProfile_Changed);
    // Each choice is a button group whose ids are the setting's values.
    auto* modes = new QButtonGroup(this);
    // Button ids equal the enum values, so idClicked hands the lambdas the setting value directly,
    // to be cast back to its enum.
    modes->addButton(ui->rbtn_VoxelToVoxel, VoxelToVoxelMode);
    modes->addButton(ui->rbtn_SeedToSeed, SeedToSeedMode);
    // Any id other than SeedToSeedMode goes to click_VoxelToVoxel, which does nothing.
    connect(modes, &QButtonGroup::idClicked, this,
            [this](int id) { id == SeedToSeedMode ? click_SeedToSeed() : click_VoxelToVoxel(); });
    auto* measures = new QButtonGroup(this);
    measures->addButton(ui->rbtn_Correlation, Correlation);
    measures->addButton(ui->rbtn_PartialCorrelation, PartialCorrelation);
    connect(measures, &QButtonGroup::idClicked, this,
            [this](int id) { setMeasure(static_cast<ConnectivityType>(id)); });
    auto* values = new QButtonGroup(this);
    values->addButton(ui->rbtn_AbsoluteMtx, Absolute);
    values->addButton(ui->rbtn_PositiveMtx, Positive);
    values->addButton(ui->rbtn_NegativeMtx, Negative);
    connect(values, &QButtonGroup::idClicked, this, [this](int id) { setMatrixValues(static_cast<MatrixValues>(id)); });
    // activated is emitted only on a user choice, so setVOIsList repopulating the box or setting
    // its index never writes a configuration back. The value passed is the combo position, where 0
    // is the prompt.
    connect(ui->cbox_ConfigureVOI, qOverload<int>(&QComboBox::activated), this, &Varnholt::configureVoxelToVoxel);
    connect(ui->btn_ConfigureVOIs, &QPushButton::clicked, this, &Varnholt::configurationSeedToSeedVOIs);
    connect(ui->chkBox_ComputeMST, &QCheckBox::clicked, this, &Varnholt::click_FilterMst);
    connect(ui->btn_Compute, &QPushButton::clicked, this, &Varnholt::computeConnectivity);

    // Group tab.
    connect(ui->list_ConnObjs, &QListWidget::itemSelectionChanged, this, &Varnholt::group_SelectedSubjects);
    connect(ui->btn_ComputeGraphDistance, &QPushButton::clicked, this, &Varnholt::group_ComputeDistance);

    // Bottom row.
    connect(ui->cbox_KeepOnTop, &QCheckBox::clicked, this, &Varnholt::toggled_keepWindowOnTop);
    connect(ui->btn_CloseDialog, &QPushButton::clicked, this, &Varnholt::closeDialog);
}

Varnholt::~Varnholt()
{
    // Results and their open windows close before the subjects table goes.
    const QList<ConnectivityObject*> objects = m_connectivityObjects;
    // The member is emptied before deletion, so it never holds pointers to objects that qDeleteAll
    // has already freed.
    m_connectivityObjects.clear();
    qDeleteAll(objects);
}

// ---------------------------------------------------------------------------------------
// Data tab

QWidget* Varnholt::rowWidget(int row, int column) const
{
    // Yields null when no widget sits at that cell, including when the row is out of range.
    return ui->tbl_Subjects->indexWidget(m_subjectsModel->index(row, column));
}

// A linear scan over every row and the four widget columns. It returns -1 for a widget no longer
// in the table; the callers then get a null subject or a null widget and return early.
int Varnholt::rowOf(const QWidget* cell) const
{
    // The table moves cell widgets with their rows, so the row a widget sits in now is
    // found where it sits, not remembered from when it was made.
    for (int row = 0; row < m_subjectsModel->numberOfSubjects(); ++row) {
        for (int column = ColumnVMR; column <= ColumnPRT; ++column) {
            if (rowWidget(row, column) == cell)
                return row;
        }
    }
    return -1;
}

void Varnholt::addSubject(bool)
{
    if (verbose())
        qDebug() << "void Varnholt::addSubject(bool)";
    // Held for the whole method, so the row count read through addSubject and the widget set-up
    // for that row stay together.
    QMutexLocker lock(&m_mutex);
    ui->btn_RemoveSubject->setEnabled(true);

    // A result keeps its subject's name; a new subject must not take it again.
    QStringList resultNames;
    for (const ConnectivityObject* object : qAsConst(m_connectivityObjects))
        resultNames << object->subjectName();
    // The model returns the new count, so subtracting 1 gives the new row: with two subjects
    // present it returns 3, and the row is 2. The result names are passed so the model avoids
    // names that results already hold.
    const int row = m_subjectsModel->addSubject(resultNames) - 1;

    // Without a gateway, the chooser holds only its prompt.
    const QHash<int, QString> documents = m_plugin ? m_plugin->fetchOpenVMRs() : QHash<int, QString>();
    QComboBox* vmrBox = subjectrow::makeVmrBox(ui->tbl_Subjects, documents);
    // The property is kept current by rebindRowWidgets, but the handlers below find the row with
    // rowOf at signal time, since rows move when earlier ones are removed.
    vmrBox->setProperty("row", row);
    connect(vmrBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this, vmrBox](int index) { changeVmrDocument(rowOf(vmrBox), index); });
    ui->tbl_Subjects->setIndexWidget(m_subjectsModel->index(row, ColumnVMR), vmrBox);

    // A local table, so that the three file buttons share one construction and connection path.
    const struct
    {
        int column;
        FileKind kind;
    } buttons[] = {{ColumnVTC, FileKind::VTC}, {ColumnVOI, FileKind::VOI}, {ColumnPRT, FileKind::PRT}};
    for (const auto& b : buttons) {
        // The protocol waits for its VTC.
        QPushButton* button = subjectrow::makeFileButton(ui->tbl_Subjects, b.column != ColumnPRT);
        button->setProperty("row", row);
        // Copied into a local and captured by value, because the array ends with this method while
        // the lambda lives on.
        const FileKind kind = b.kind;
        connect(button, &QPushButton::clicked, this, [this, button, kind] { openSubjectFile(kind, rowOf(button)); });
        ui->tbl_Subjects->setIndexWidget(m_subjectsModel->index(row, b.column), button);
    }

    // Hands the new subject the gateway pointer, which may be null when no host is attached.
    m_subjectsModel->subject(row)->setPlugin(m_plugin);
    ui->lbl_SubjectsCounter->setText(QString::number(m_subjectsModel->numberOfSubjects()));
    ui->btn_RemoveAll->setEnabled(true);
}

void Varnholt::removeSubject(bool)
{
    // The table's current cell decides the row; the bounds test rejects an invalid index or a
    // stale row.
    const QModelIndex current = ui->tbl_Subjects->currentIndex();
    if (m_subjectsModel->numberOfSubjects() > 0 && current.isValid() &&
        current.row() < m_subjectsModel->numberOfSubjects()) {
        // Confirmation runs before the lock is taken, so the modal question box never runs while
        // m_mutex is held.
        if (!confirmRemoval({current.row()}))
            return;
        QMutexLocker lock(&m_mutex);
        removeSubjectRow(current.row());
    }
}

void Varnholt::removeAllSubjects(bool)
{
    QList<int> rows;
    // All rows are gathered only to build the confirmation text.
    for (int row = 0; row < m_subjectsModel->numberOfSubjects(); ++row)
        rows << row;
    if (!confirmRemoval(rows))
        return;
    QMutexLocker lock(&m_mutex);
    // Rows are removed from last to first, so the indexes still to be removed never shift. With
    // three rows, 2, 1 and 0 are each still valid when reached, and each removal renumbers only
    // later profile entries.
    for (int row = m_subjectsModel->numberOfSubjects() - 1; row >= 0; --row)
        removeSubjectRow(row);
}

// counted(1, "subject", "subjects") gives "1 subject", and counted(3, ...) gives "3 subjects".
static QString counted(int n, const char* singular, const char* plural)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? singular : plural));
}

// Returns true without asking when none of the given rows has a computed result.
bool Varnholt::confirmRemoval(const QList<int>& rows)
{
    // A computed subject's files and settings are what its result was made from; they
    // cannot be brought back once the row is gone.
    QStringList computed;
    for (int row : rows) {
        const Subject* subject = m_subjectsModel->subject(row);
        if (subject && subject->hasComputedConnectivity())
            computed << QStringLiteral("\"%1\"").arg(subject->name());
    }
    if (computed.isEmpty())
        return true;
    // Example: three rows, of which A and B are computed, give: Remove 3 subjects? "A", "B" have
    // results; the results stay in the list.
    const QString text = QStringLiteral("Remove %1? %2 %3; the results stay in the list.")
                             .arg(counted(rows.size(), "subject", "subjects"), computed.join(QStringLiteral(", ")),
                                  QLatin1String(computed.size() == 1 ? "has a result" : "have results"));
    // Cancel is the default button, so pressing Enter keeps the subjects.
    return QMessageBox::question(this, QStringLiteral("Remove subjects"), text, QMessageBox::Yes | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Yes;
}

// Asks only when there is something to lose. For example, 2 subjects and 1 result give "Discard 2
// subjects and 1 result?".
bool Varnholt::confirmClose()
{
    const int subjects = m_subjectsModel->numberOfSubjects();
    const int results = m_connectivityObjects.size();
    if (subjects == 0 && results == 0)
        return true;
    QStringList lost;
    if (subjects > 0)
        lost << counted(subjects, "subject", "subjects");
    if (results > 0)
        lost << counted(results, "result", "results");
    const QString text = QStringLiteral("Discard %1?").arg(lost.join(QStringLiteral(" and ")));
    return QMessageBox::question(this, QStringLiteral("Close"), text, QMessageBox::Discard | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Discard;
}

// QDialog routes Escape and a visible dialog's close event through reject, so the close button and
// the window's own close both ask first; answering Cancel leaves the dialog open.
void Varnholt::reject()
{
    if (confirmClose())
        QDialog::reject();
}

void Varnholt::removeSubjectRow(int row)
{
    // The estimation task reads its subject; the modal progress dialog keeps the user
    // out, this keeps programmatic calls out too.
    if (m_computing)
        return;
    // Out-of-range rows, including -1 from an empty selection, are ignored.
    if (row < 0 || row >= m_subjectsModel->numberOfSubjects())
        return;
    m_subjectsModel->removeSubject(row);
    // The removed row is passed so the profile entries can be renumbered against it.
    updateSubjectsCounterAndList(row);
    // Keeps each cell widget's "row" property equal to the row it now sits in.
    rebindRowWidgets();
}

void Varnholt::rebindRowWidgets()
{
    // The table moves the cell widgets with their rows; their "row" must follow.
    for (int row = 0; row < m_subjectsModel->numberOfSubjects(); ++row) {
        for (int column = ColumnVMR; column <= ColumnPRT; ++column) {
            if (QWidget* w = rowWidget(row, column))
                w->setProperty("row", row);
        }
    }
}

// Called after a row leaves the model. It updates the counter and the "Remove All" button, then
// brings the profile chooser in line with the new row numbers.
void Varnholt::updateSubjectsCounterAndList(int row)
{
    const int count = m_subjectsModel->numberOfSubjects();
    ui->lbl_SubjectsCounter->setText(QString::number(count));
    ui->btn_RemoveAll->setEnabled(count > 0);

    // Keep the profile entries in step: the removed subject's entry goes, later rows
    // move up by one. Entries are renumbered before the removal so that the profile
    // change it may cause already reads the new rows.
    QComboBox* profiles = ui->cBox_connectivityProfile;
    // Example: entries All(-1), A(0), B(2), C(3) with row 2 removed. B's index is remembered, C is
    // renumbered to 2, and then B's entry goes. Index 0 is skipped so "All" is never touched.
    int removedEntry = -1;
    for (int i = 1; i < profiles->count(); ++i) {
        const int entryRow = profiles->itemData(i).toInt();
        if (entryRow == row)
            removedEntry = i;
        else if (entryRow > row)
            profiles->setItemData(i, entryRow - 1);
    }
    if (removedEntry > 0)
        profiles->removeItem(removedEntry);
    // Removing the shown entry moves the chooser, and its signal already resyncs. When the shown
    // entry was only renumbered (C from 3 to 2), no signal fires, and m_currentProfile would still
    // say 3; this comparison catches that case.
    const int shown = profiles->currentIndex() <= 0 ? -1 : profiles->currentData().toInt();
    if (shown != m_currentProfile)
        subjectProfile_Changed(profiles->currentIndex());
    // Connectivity is disabled again only when no subject is left and no entry but "All" remains.
    if (count == 0 && profiles->count() == 1)
        ui->tabWidget->setTabEnabled(TabConnectivity, false);
}

// Acts on the table's current row, as openVOIFile and openPRTFile do; the row buttons call
// openSubjectFile with their own row instead.
void Varnholt::openVTCFile(bool)
{
    if (verbose())
        qDebug() << "void Varnholt::openVTCFile(bool)";
    openSubjectFile(FileKind::VTC, ui->tbl_Subjects->currentIndex().row());
}

void Varnholt::openVOIFile(bool)
{
    if (verbose())
        qDebug() << "void Varnholt::openVOIFile(bool)";
    openSubjectFile(FileKind::VOI, ui->tbl_Subjects->currentIndex().row());
}

void Varnholt::openPRTFile(bool)
{
    if (verbose())
        qDebug() << "void Varnholt::openPRTFile(bool)";
    openSubjectFile(FileKind::PRT, ui->tbl_Subjects->currentIndex().row());
}

void Varnholt::openSubjectFile(FileKind kind, int row)
{
    // Null for -1 or an out-of-range row, for example a button no longer in the table.
    Subject* subject = m_subjectsModel->subject(row);
    if (!subject)
        return;

    QString title, filter, unreadable;
    // Each case of the switch sets the column; this initial value only keeps the variable defined.
    int column = ColumnVTC;
    switch (kind) {
    case FileKind::VTC:
        title = QStringLiteral("Select VTC");
        filter = QStringLiteral("Volume Time Course (*.vtc)");
        unreadable = QStringLiteral("Unable to read the selected VTC.");
        column = ColumnVTC;
        break;
    case FileKind::VOI:
        title = QStringLiteral("Select VOI");
        filter = QStringLiteral("Volume of Interest (*.voi)");
        unreadable = QStringLiteral("Unable to read the selected VOI.");
        column = ColumnVOI;
        break;
    case FileKind::PRT:
        title = QStringLiteral("Select PRT");
        filter = QStringLiteral("Protocol File (*.prt)");
        unreadable = QStringLiteral("Unable to read the selected PRT.");
        column = ColumnPRT;
        break;
    }

    // A cancelled dialog returns an empty path, which skips all file handling but still reaches
    // the completeness check below.
    const QString path =
        QFileDialog::getOpenFileName(this, title, QString(), filter, nullptr, QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty()) {
        QFile file(path);
        const QString fileName = QFileInfo(path).fileName();
        auto* button = qobject_cast<QPushButton*>(rowWidget(row, column));
        // isFile rejects directories. The open only proves the file is readable; it is closed
        // again before the host reads the path.
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
            QMessageBox::warning(this, QStringLiteral("Error"), unreadable);
        } else if (kind == FileKind::VTC) {
            file.close();
            if (verbose())
                qDebug() << "Selected VTC: " << path;
            subject->setVTC(path);
            // Tells whether a protocol was linked along with the VTC.
            const bool linked = subject->checkAndLinkProto();
            // Without a linked protocol the call above cannot tell a VTC the host refused
            // from one that links none: check that the host reads it.
            if (!linked && !(m_plugin && m_plugin->linkVTC(subject))) {
                subject->setVTC(QString());
                button->setText(QStringLiteral("select"));
                button->setToolTip(QString());
                if (m_plugin)
                    m_plugin->showLog();
                QMessageBox::warning(this, QStringLiteral("Error"),
                                     QStringLiteral("Unable to read the selected VTC. The host's log says why."));
                return;
            }
            button->setText(QStringLiteral("ok"));
            button->setToolTip(fileName);
            // The protocol button is enabled after any accepted VTC. Only an autolinked protocol
            // fills its text and tooltip, the tooltip coming from the subject's stored protocol.
            if (auto* prtButton = qobject_cast<QPushButton*>(rowWidget(row, ColumnPRT))) {
                prtButton->setEnabled(true);
                if (linked) {
                    prtButton->setText(QStringLiteral("ok - autoloaded"));
                    prtButton->setToolTip(subject->prt());
                }
            }
        } else if (kind == FileKind::VOI) {
            file.close();
            // With no gateway, the file counts as unreadable and the log step below is skipped.
            const HostGateway::VoiCheck check = m_plugin ? m_plugin->checkVOI(path) : HostGateway::VoiCheck::Unreadable;
            if (check == HostGateway::VoiCheck::Accepted) {
                button->setText(QStringLiteral("ok"));
                button->setToolTip(fileName);
                if (verbose())
                    qDebug() << "Selected VOI: " << path;
                subject->setVOI(path);
            } else if (check == HostGateway::VoiCheck::WrongResolution) {
                QMessageBox::warning(this, QStringLiteral("Error"), QStringLiteral("VOI's resolution must be 1.0mm."));
            } else {
                // The host wrote its reason to its own log; bring that forward rather than
                // blame the resolution.
                if (m_plugin)
                    m_plugin->showLog();
                QMessageBox::warning(this, QStringLiteral("Error"),
                                     QStringLiteral("Unable to read the selected VOI. The host's log says why."));
            }
        } else {
            file.close();
            // The host links the full path, while the subject stores only the file name.
            if (m_plugin && m_plugin->linkProtoFile(subject, path)) {
                button->setText(QStringLiteral("ok"));
                button->setToolTip(fileName);
                subject->setPRT(fileName);
            } else {
                // Nothing is linked: the cell must not claim otherwise.
                button->setText(QStringLiteral("select"));
                button->setToolTip(QString());
                QMessageBox::warning(this, QStringLiteral("Error"),
                                     QStringLiteral("Faild to parse and link the selected protocol file."));
            }
        }
    }

    // Runs after every pick, accepted or not. A subject that is complete, with a protocol as well
    // when the checkbox requires one, gets its row locked, the Connectivity tab enabled and a
    // profile entry added with its row as data, and then its files are linked.
    if (subjectIsValid(row)) {
        if (kind != FileKind::PRT)
            subject->setMuttable(false);
        makeSubjectImmutable(row);
        ui->tabWidget->setTabEnabled(TabConnectivity, true);
        // Resets the Connectivity controls, so Compute stays off until regions are chosen through
        // the VOI picker.
        forceDisableFutureFunctionality();
        addSubjectToList(subject->name(), row);
        const auto* vmrBox = qobject_cast<QComboBox*>(rowWidget(row, ColumnVMR));
        const QVariant documentId = vmrBox ? vmrBox->currentData() : QVariant();
        // When the chooser's current item carries no document id, 0 is stored.
        subject->setVMRDocumentID(documentId.isValid() ? documentId.toInt() : 0);
        subject->linkFiles();
    }
}

void Varnholt::vmrDocumentChanged(int index)
{
    changeVmrDocument(ui->tbl_Subjects->currentIndex().row(), index);
}

void Varnholt::changeVmrDocument(int row, int index)
{
    const auto* vmrBox = qobject_cast<QComboBox*>(rowWidget(row, ColumnVMR));
    if (!vmrBox)
        return;
    // Items without a document id, such as the prompt, and a missing gateway change nothing.
    const QVariant documentId = vmrBox->itemData(index);
    if (!documentId.isValid() || !m_plugin)
        return;
    m_plugin->setCurrentVMRDocument(documentId.toInt());
    if (verbose())
        qDebug() << "documentID = " << documentId.toInt();
}

bool Varnholt::subjectIsValid(int row) const
{
    const Subject* subject = m_subjectsModel->subject(row);
    if (!subject || !subject->valid())
        return false;
    // The protocol requirement follows the checkbox at the time of the call, not at the time the
    // files were picked.
    return !ui->cbox_UseProtocol->isChecked() || subject->hasProtoFile();
}

// Disables the four file cells of the row, so a complete subject's files cannot be picked again.
void Varnholt::makeSubjectImmutable(int row)
{
    for (int column = ColumnVMR; column <= ColumnPRT; ++column) {
        if (QWidget* w = rowWidget(row, column))
            w->setEnabled(false);
    }
}

// Despite the name, the VOI configure button is enabled here, while Compute is disabled until
// regions are chosen.
void Varnholt::forceDisableFutureFunctionality()
{
    ui->rbtn_Covariance->setEnabled(false);
    ui->rbtn_Tangent->setEnabled(false);
    ui->rdBtn_Dynamic->setEnabled(false);
    ui->btn_ConfigureDynamic->setEnabled(false);
    ui->rbtn_VoxelToVoxel->setEnabled(false);
    ui->cbox_ConfigureVOI->setEnabled(false);
    ui->btn_Compute->setEnabled(false);
    ui->btn_ConfigureVOIs->setEnabled(true);
}

void Varnholt::addSubjectToList(const QString& name, int row)
{
    // The item data is the subject's model row; updateSubjectsCounterAndList keeps it current when
    // rows are removed, and subjectNameChanged matches entries by it.
    ui->cBox_connectivityProfile->addItem(name, row);
}

void Varnholt::subjectNameChanged(const QString& name, int row)
{
    QComboBox* profiles = ui->cBox_connectivityProfile;
    // Starts at 1 so the "All" entry keeps its label; every entry carrying the row is renamed.
    for (int i = 1; i < profiles->count(); ++i) {
        if (profiles->itemData(i).toInt() == row)
            profiles->setItemText(i, name);
    }
}

void Varnholt::toggled_useProtocol(bool on)
{
    // Only hides the column; any protocol already picked stays on the subject.
    ui->tbl_Subjects->setColumnHidden(ColumnPRT, !on);
    ui->tbl_Subjects->viewport()->update();
}

void Varnholt::toggled_keepWindowOnTop(bool on)
{
    // Changing window flags hides a shown window, so show() brings it back.
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    show();
}

void Varnholt::closeDialog(bool)
{
    if (verbose())
        qDebug() << "void Varnholt::closeDialog(bool)";
    // close() passes through reject, so the discard question applies here too.
    close();
}

// ---------------------------------------------------------------------------------------
// Results list

void Varnholt::subjects_OpenSelected(const QModelIndex& index)
{
    if (verbose())
        qDebug() << "void Varnholt::subjects_OpenSelected(QModelIndex)";
    // The list row gives the item. Its UserRole holds the position in m_connectivityObjects set by
    // runPipeline, which is range-checked before use.
    const QListWidgetItem* item = ui->list_ConnObjs->item(index.row());
    if (!item)
        return;
    const int position = item->data(Qt::UserRole).toInt();
    if (position >= 0 && position < m_connectivityObjects.size())
        m_connectivityObjects.at(position)->show();
}

// "Open", "Release" and "Release All" are placed but have no function yet.
void Varnholt::subjects_OpenSelected() {}
// Empty bodies: the Open, Release and Release All buttons do nothing when clicked.
void Varnholt::subjects_ReleaseSelected() {}
void Varnholt::subjects_ReleaseAll() {}

// ---------------------------------------------------------------------------------------
// Connectivity tab

Subject* Varnholt::profileSubject()
{
    // "All" uses the shared AllSubjects record. A single profile returns null if its row no longer
    // exists.
    if (m_currentProfile == -1)
        return &Subject::AllSubjects();
    return m_subjectsModel->subject(m_currentProfile);
}

void Varnholt::subjectProfile_Changed(int index)
{
    // Index 0 ("All") and -1 (an empty chooser) both map to -1; any other entry gives its stored
    // model row.
    m_currentProfile = index <= 0 ? -1 : ui->cBox_connectivityProfile->itemData(index).toInt();

    // Enabled first for every profile, then disabled again below only for a single subject that
    // already has a result.
    ui->btn_Compute->setEnabled(true);
    ui->btn_Compute->setText(m_currentProfile == -1 ? QStringLiteral("Compute All") : QStringLiteral("Compute"));
    Subject* subject = profileSubject();
    if (!subject)
        return;
    if (m_currentProfile != -1 && subject->hasComputedConnectivity())
        ui->btn_Compute->setEnabled(false);

    const ConnectivityConfiguration configuration = subject->connectivityConfiguration();
    // Rebuilt before the voxel-to-voxel index is set below, so that position exists in the box.
    setVOIsList();

    // setChecked does not emit clicked, so loading a profile into the controls never writes
    // settings back through the button groups.
    if (configuration.mode == SeedToSeedMode) {
        ui->rbtn_SeedToSeed->setChecked(true);
        ui->rbtn_VoxelToVoxel->setChecked(false);
        ui->btn_ConfigureVOIs->setEnabled(true);
    } else {
        ui->cbox_ConfigureVOI->setCurrentIndex(configuration.voxelToVoxelVoi);
        ui->rbtn_SeedToSeed->setChecked(false);
        ui->rbtn_VoxelToVoxel->setChecked(true);
        ui->btn_ConfigureVOIs->setEnabled(false);
    }

    // A measure other than these two leaves the previously checked button as it was.
    if (subject->connectivityType() == Correlation)
        ui->rbtn_Correlation->setChecked(true);
    else if (subject->connectivityType() == PartialCorrelation)
        ui->rbtn_PartialCorrelation->setChecked(true);
    switch (subject->matrixValues()) {
    case Absolute: ui->rbtn_AbsoluteMtx->setChecked(true); break;
    case Positive: ui->rbtn_PositiveMtx->setChecked(true); break;
    case Negative: ui->rbtn_NegativeMtx->setChecked(true); break;
    }
    // As with the buttons, setChecked does not emit clicked, so click_FilterMst is not triggered
    // here.
    ui->chkBox_ComputeMST->setChecked(subject->computeMst());
}

void Varnholt::setVOIsList()
{
    QComboBox* box = ui->cbox_ConfigureVOI;
    box->clear();
    box->addItem(QStringLiteral("select"));
    // "All" and missing subjects get only the prompt, as do subjects with one region or none.
    if (m_currentProfile == -1)
        return;
    Subject* subject = m_subjectsModel->subject(m_currentProfile);
    if (!subject)
        return;

    const int n = subject->numberOfVois(true);
    if (n <= 1)
        return;
    const QStringList names = subject->voisNames(true);
    if (verbose()) {
        qDebug().noquote() << subject->toString();
        qDebug() << names;
    }
    // Both bounds guard against the count and the name list disagreeing. Region i lands at combo
    // position i + 1 with data i.
    for (int i = 0; i < n && i < names.size(); ++i)
        box->addItem(names.at(i), i);
    // The stored value is a combo position taken from activated, so it is restored as it is;
    // negative values leave the box on the prompt.
    const int chosen = subject->connectivityConfiguration().voxelToVoxelVoi;
    if (chosen >= 0)
        box->setCurrentIndex(chosen);
    // Applies only when the box uses a QStandardItemModel, which is QComboBox's default. The
    // prompt becomes unselectable and bold, weight 75 being bold on Qt's scale.
    if (auto* items = qobject_cast<QStandardItemModel*>(box->model())) {
        QStandardItem* prompt = items->item(0);
        prompt->setFlags(prompt->flags() & ~Qt::ItemIsSelectable);
        QFont bold = prompt->font();
        bold.setWeight(75);
        prompt->setFont(bold);
    }
}

void Varnholt::applyToSettingsTargets(const std::function<void(Subject&)>& change)
{
    // A single profile changes only its own subject, and does nothing if that row is gone.
    if (m_currentProfile != -1) {
        if (Subject* subject = m_subjectsModel->subject(m_currentProfile))
            change(*subject);
        return;
    }
    // "All": the profile record keeps what the controls show, and every subject that has
    // not been computed yet takes the change, so that "Compute All" computes what is shown.
    change(Subject::AllSubjects());
    // Computed subjects are skipped, so their settings stay those their results were made from.
    for (int row = 0; row < m_subjectsModel->numberOfSubjects(); ++row) {
        Subject* subject = m_subjectsModel->subject(row);
        if (!subject->hasComputedConnectivity())
            change(*subject);
    }
}

void Varnholt::setAnalysisMode(int mode)
{
    // Read, change and write back, so the other configuration fields are kept.
    applyToSettingsTargets([mode](Subject& subject) {
        ConnectivityConfiguration configuration = subject.connectivityConfiguration();
        configuration.mode = mode;
        subject.setConnectivityConfiguration(configuration);
    });
}

void Varnholt::setMeasure(ConnectivityType type)
{
    applyToSettingsTargets([type](Subject& subject) { subject.setConnectivityType(type); });
}

void Varnholt::setMatrixValues(MatrixValues values)
{
    applyToSettingsTargets([values](Subject& subject) { subject.setMatrixValues(values); });
}

// Voxel-to-voxel analysis is placed but not in service: choosing it changes nothing.
void Varnholt::click_VoxelToVoxel() {}

void Varnholt::click_SeedToSeed()
{
    setAnalysisMode(SeedToSeedMode);
    // Picking the regions becomes possible as soon as seed-to-seed is chosen.
    ui->btn_ConfigureVOIs->setEnabled(true);
}

void Varnholt::configureVoxelToVoxel(int position)
{
    // The position is the combo index, 0 being the prompt, and it is stored for each target
    // subject.
    applyToSettingsTargets([position](Subject& subject) {
        ConnectivityConfiguration configuration = subject.connectivityConfiguration();
        configuration.voxelToVoxelVoi = position;
        subject.setConnectivityConfiguration(configuration);
    });
}

// This and the slots below do the same as the button-group lambdas connected in the constructor.
void Varnholt::click_MeasureCorrelation()
{
    setMeasure(Correlation);
}

void Varnholt::click_MeasurePartCorrelation()
{
    setMeasure(PartialCorrelation);
}

void Varnholt::click_MtxAbsolute()
{
    setMatrixValues(Absolute);
}

void Varnholt::click_MtxPositive()
{
    setMatrixValues(Positive);
}

void Varnholt::click_MtxNegative()
{
    setMatrixValues(Negative);
}

void Varnholt::click_FilterMst(bool checked)
{
    applyToSettingsTargets([checked](Subject& subject) { subject.setComputeMst(checked); });
}

void Varnholt::configurationSeedToSeedVOIs(bool)
{
    if (verbose())
        qDebug() << "void Varnholt::configurationSeedToSeedVOIs(bool)";
    // The picker edits one subject's regions only; with "All" it does not open.
    if (m_currentProfile == -1)
        return;
    Subject* subject = m_subjectsModel->subject(m_currentProfile);
    if (!subject)
        return;

    ConnectivityConfiguration configuration = subject->connectivityConfiguration();
    const int n = subject->numberOfVois(true);
    const QStringList names = subject->voisNames(true);

    // Names are cut to the region count, with a negative count clamped to 0. The picker edits the
    // copy's selection, which is stored only when it returns true.
    if (RegionPicker::choose(this, names.mid(0, std::max(0, n)), &configuration.selectedVois))
        subject->setConnectivityConfiguration(configuration);
    // Follows the stored selection, so a cancelled picker leaves Compute as the earlier choice
    // implies.
    ui->btn_Compute->setEnabled(!subject->connectivityConfiguration().selectedVois.empty());
}

// ---------------------------------------------------------------------------------------
// Estimation

void Varnholt::computeConnectivity()
{
    if (m_currentProfile != -1) {
        computeConnectivityForSubject(m_currentProfile);
        return;
    }

    // "Compute All": every complete, not yet computed subject with 2 to 10 regions, each
    // with its own settings, one after another.
    QStringList skipped;
    QComboBox* profiles = ui->cBox_connectivityProfile;
    for (int row = 0; row < m_subjectsModel->numberOfSubjects(); ++row) {
        const Subject* subject = m_subjectsModel->subject(row);
        const int selected = static_cast<int>(subject->connectivityConfiguration().selectedVois.size());
        QString why;
        // findData returns -1 when the row has no entry, meaning the subject never became
        // complete. Index 0 carries -1 and never matches a row of 0 or more, so <= 0 means "not
        // listed".
        if (profiles->findData(row) <= 0)
            why = QStringLiteral("its files are not complete");
        else if (subject->hasComputedConnectivity())
            why = QStringLiteral("it has been computed already");
        else if (selected < MinSelectedRegions || selected > MaxSelectedRegions)
            why = QStringLiteral("select %1 to %2 VOIs first").arg(MinSelectedRegions).arg(MaxSelectedRegions);
        else if (hasResultNamed(subject->name()))
            why = QStringLiteral("a result with this name exists");
        if (why.isEmpty()) {
            QString refusal;
            // Cancelling stops the loop: later subjects are neither computed nor reported as
            // skipped.
            const PipelineOutcome outcome = runPipeline(row, &refusal);
            if (outcome == PipelineOutcome::Cancelled)
                break;
            if (outcome == PipelineOutcome::Refused)
                why = refusal;
        }
        if (!why.isEmpty())
            skipped << QStringLiteral("%1: %2").arg(subject->name(), why);
    }
    // Collected refusals are shown once, one "name: reason" line per subject.
    if (!skipped.isEmpty())
        QMessageBox::information(this, QStringLiteral("Compute All"),
                                 QStringLiteral("These subjects were not computed:\n") +
                                     skipped.join(QLatin1Char('\n')));
    // The "All" profile stays usable for the subjects added later.
    ui->btn_Compute->setEnabled(true);
}

bool Varnholt::hasResultNamed(const QString& name) const
{
    for (const ConnectivityObject* object : m_connectivityObjects) {
        // Names are compared exactly. A result named "S1" blocks a later subject named "S1", but
        // not one named "s1".
        if (object->subjectName() == name)
            return true;
    }
    return false;
}

void Varnholt::computeConnectivityForSubject(int row)
{
    Subject* subject = m_subjectsModel->subject(row);
    if (!subject)
        return;
    // Set here too, because the duplicate-name check below may return before runPipeline sets it.
    subject->setUseProto(ui->cbox_UseProtocol->isChecked());
    if (hasResultNamed(subject->name())) {
        // A result already holds this name, so the subject is not computed.
        QMessageBox::information(this, QStringLiteral("Cannot continue..."),
                                 QStringLiteral("Duplicate subject name found. Aborting."));
        return;
    }
    QString refusal;
    // A cancelled run shows nothing.
    if (runPipeline(row, &refusal) == PipelineOutcome::Refused)
        QMessageBox::warning(this, QStringLiteral("Error"), refusal);
}

Varnholt::PipelineOutcome Varnholt::runPipeline(int row, QString* refusal)
{
    Subject* subject = m_subjectsModel->subject(row);
    if (!subject)
        return PipelineOutcome::Refused;
    // The protocol choice is taken from the checkbox at the moment of computing, for each subject
    // run.
    subject->setUseProto(ui->cbox_UseProtocol->isChecked());

    const ConnectivitySettings settings = subject->connectivitySettings();
    if (verbose()) {
        qDebug() << "";
        qDebug() << "Available vois: " << subject->numberOfVois(true);
        qDebug() << "Selected vois: " << settings.selectedRegions.size();
        qDebug() << "";
    }
    const estimation::PipelineInput input = subject->pipelineInput();
    *refusal = estimation::checkInput(input, settings);
    if (!refusal->isEmpty())
        return PipelineOutcome::Refused;

    // The progress dialog and watcher live on the stack, so this method blocks in exec until the
    // task's finished signal resets the dialog or the user cancels.
    QProgressDialog progress(this);
    progress.setLabelText(QStringLiteral("Processing..."));
    QFutureWatcher<ConnectivityResult> watcher;
    // All connections are made before setFuture, so no progress or finished signal can be missed.
    connect(&watcher, &QFutureWatcher<ConnectivityResult>::finished, &progress, &QProgressDialog::reset);
    connect(&progress, &QProgressDialog::canceled, &watcher, &QFutureWatcher<ConnectivityResult>::cancel);
    connect(&watcher, &QFutureWatcher<ConnectivityResult>::progressRangeChanged, &progress, &QProgressDialog::setRange);
    connect(&watcher, &QFutureWatcher<ConnectivityResult>::progressValueChanged, &progress, &QProgressDialog::setValue);

    // The task works on its own copies of the input and the settings.
    m_computing = true;
    watcher.setFuture(
        QtConcurrent::run(QThreadPool::globalInstance(), &estimation::computeConnectivity, input, settings));
    progress.exec();
    ConnectivityResult result;
    QString failure;
    // The outcome is either Cancelled, Failed with failure filled in, or otherwise a result in
    // result.
    const estimation::TaskOutcome outcome = estimation::takeResult(watcher.future(), &result, &failure);
    m_computing = false;
    if (outcome == estimation::TaskOutcome::Cancelled)
        return PipelineOutcome::Cancelled;
    if (outcome == estimation::TaskOutcome::Failed) {
        *refusal = QStringLiteral("Subject \"%1\": %2 Nothing was computed.").arg(subject->name(), failure);
        return PipelineOutcome::Refused;
    }

    const Registry& registry = Registry::instance();
    // Dumps are written only when the registry asks for them, into the directory it names.
    if (registry.lumetra_dump_all())
        estimation::writeDumps(result, registry.lumetra_dump_edir());

    // The dialog is the parent, and the destructor also deletes every listed object itself.
    auto* object = new ConnectivityObject(std::move(result), this);
    if (ui->chkBox_ShowResults->isChecked())
        object->show();

    m_connectivityObjects.append(object);
    auto* item = new QListWidgetItem(subject->name(), ui->list_ConnObjs);
    // The stored position is the object's index in m_connectivityObjects; nothing here removes
    // objects, so the positions stay valid.
    item->setData(Qt::UserRole, m_connectivityObjects.size() - 1);

    ui->tabWidget->setTabEnabled(TabGraphs, true);
    // Graph distance stays off until group_SelectedSubjects sees two or more results selected.
    ui->cbox_GraphDistance->setEnabled(false);
    ui->btn_ComputeGraphDistance->setEnabled(false);
    // This flag blocks recomputing, keeps the subject out of "All" setting changes and triggers
    // the removal warning.
    subject->setHasComputedConnectivity(true);
    ui->btn_Compute->setEnabled(false);
    return PipelineOutcome::Done;
}

// ---------------------------------------------------------------------------------------
// Group tab

void Varnholt::group_SelectedSubjects()
{
    const int n = ui->list_ConnObjs->selectedItems().size();
    if (verbose()) {
        qDebug() << "void Varnholt::group_SelectedSubjects()";
        qDebug() << "select subjects = " << n;
    }
    if (n == 0) {
        ui->btn_OpenSubject->setEnabled(false);
        ui->btn_ReleaseSubject->setEnabled(false);
        ui->btn_ReleaseAllSubjects->setEnabled(false);
        ui->btn_ComputeGraphDistance->setEnabled(false);
        ui->cbox_GraphDistance->setEnabled(false);
        return;
    }
    ui->btn_OpenSubject->setEnabled(true);
    ui->btn_ReleaseSubject->setEnabled(true);
    ui->btn_ReleaseAllSubjects->setEnabled(true);
    ui->btn_ComputeGraphDistance->setEnabled(false);
    // A distance needs at least two selected results; with exactly one, only the open and release
    // buttons are enabled.
    if (n > 1) {
        ui->btn_ComputeGraphDistance->setEnabled(true);
        ui->cbox_GraphDistance->setEnabled(true);
    }
}

void Varnholt::group_ComputeDistance()
{
    if (verbose())
        qDebug() << "void Varnholt::group_ComputeDistance()";
    const bool useFiltered = ui->cbox_grp_useFilteredMatrix->isChecked();

    std::vector<groupcomparison::Entry> entries;
    for (const QListWidgetItem* item : ui->list_ConnObjs->selectedItems()) {
        const int position = item->data(Qt::UserRole).toInt();
        // Positions outside the list are skipped, so the comparison sees only existing results.
        if (position < 0 || position >= m_connectivityObjects.size())
            continue;
        const ConnectivityObject* object = m_connectivityObjects.at(position);
        groupcomparison::Entry entry;
        entry.name = object->subjectName();
        entry.matrices = object->connectivityMatrix();
        entry.hasMst = object->hasMST();
        // The tree is copied only when the filtered matrices are asked for.
        if (useFiltered)
            entry.mst = object->mst();
        entries.push_back(std::move(entry));
    }

    QStringList output;
    // The comparison fills output with text pieces, each appended to the results pane in order.
    groupcomparison::compare(entries, useFiltered, &output);
    for (const QString& piece : qAsConst(output))
        ui->plain_GraphResults->appendPlainText(piece);
}
