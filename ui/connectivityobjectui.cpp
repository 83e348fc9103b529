/*
 * Runs the results window of one connectivity result: a graph-features table built from a fixed
 * list of measures, computed through lumetra on the matrices the ConnectivityObject holds, plots
 * of those values, and CSV export of matrices and time series. A compute button stores its values
 * in the GraphFeaturesModel and, where a plot applies, enables the row's inspect button, which
 * reads the stored values back and plots them against region or condition names. Regions without
 * any defined connection are cut out of a matrix before a measure runs on it. Each export asks for
 * one base name, builds every target path, confirms overwrites once, then writes and reports the
 * files that failed.
 */
#include "connectivityobjectui.h"
#include "ui_connectivityobjectui.h"

#include "graphfeaturesmodel.h"
#include "infra/registry.h"
#include "lumetra/lumetra.h"
#include "model/subject.h"
#include "nodesmodel.h"
#include "ui/connectivityobject.h"
#include "widgets/choosesavefile.h"
#include "widgets/lineplot.h"
#include "widgets/timeserieslineplot.h"

#include <QCheckBox>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>

#include <cmath>
#include <functional>
#include <limits>

// Above this many nodes some measures ask before they start: they may take long.
static constexpr int LargeMatrixNodes = 50;

namespace {

using NodeMeasure = std::function<std::vector<float>(const Eigen::MatrixXf&)>;

// Copies any range with begin() and end() into a float vector, the one form the table model and
// the plots take.
template <typename Values> std::vector<float> toList(const Values& values)
{
    return std::vector<float>(values.begin(), values.end());
}

// One row of the graph-features table. A row without a name is a group heading.
struct MeasureRow
{
    const char* type;
    const char* name;
    const char* caption;
    const char* description;
    const char* windowTitle;
    bool askAboveFiftyNodes; // slow on large graphs: ask before computing
    NodeMeasure nodeMeasure; // empty for headings and the global measure
};

// The only measure computed as one number per matrix rather than one per node;
// prepareGraphFeatures and inspectGraphFeature pick it out by this name.
const char* const GlobalEfficiency = "global_efficiency";

const std::vector<MeasureRow>& measureRows()
{
    // Static, so the list is built once and the row pointers findMeasure returns stay valid for
    // the whole run; the table shows the rows in this order, each group led by its heading row.
    static const std::vector<MeasureRow> rows = {
        {"Segragation", "", "", "", "", false, {}},
        {"Segragation", "clustering_coeff", "Clustering coefficient",
         "The clustering coefficient of a node is the probability that the neighors of this node are also connected "
         "to each other. It is considered to be a measure of the local connectivity or \u201ccliqueness\u201d of a "
         "graph.",
         "Clustering Coefficient", false,
         [](const Eigen::MatrixXf& m) { return toList(lumetra::clustering_coeff(m)); }},
        {"Segragation", "local_efficiency", "Local efficiency",
         "The local efficiency is the global efficiency computed on the neighborhood of the node, and is related to "
         "the clustering coefficient.",
         "Local Efficiency", true, [](const Eigen::MatrixXf& m) { return toList(lumetra::local_efficiency(m)); }},
        {"Integration", "", "", "", "", false, {}},
        {"Integration",
         GlobalEfficiency,
         "Global efficiency",
         "The global efficiency is the average inverse shortest path length in the network, and is inversely related "
         "to the characteristic path length.",
         "Global Efficiency",
         false,
         {}},
        {"Centrality", "", "", "", "", false, {}},
        {"Centrality", "degree", "Degree",
         "Measure the importance of each node through their number/weights of connections.", "Degree", false,
         [](const Eigen::MatrixXf& m) { return toList(lumetra::degree(m)); }},
        {"Centrality", "eigenvector_centrality", "Eigenvector centrality",
         "Eigenector centrality is a self-referential measure of centrality; nodes have higher values if they connect "
         "to other nodes that also exhibit high eigenvector centrality.",
         "Eigenvector Centrality", true,
         [](const Eigen::MatrixXf& m) { return toList(lumetra::eigenvector_centrality(m)); }},
        {"Nodal Features", "", "", "", "", false, {}},
        {"Nodal Features", "strength", "Strength", "The sum of the weights of the connections of each node.",
         "Strength", false, [](const Eigen::MatrixXf& m) { return toList(lumetra::strength(m)); }},
        {"Nodal Features", "nodal_ge", "Nodal Global Efficiency",
         "The average of the inverse shortest path length from a node to all the other in the graph.",
         "Nodal Global Efficiency", true,
         [](const Eigen::MatrixXf& m) { return toList(lumetra::nodal_global_efficiency(m)); }},
    };
    return rows;
}

// A region none of whose connections is defined (an empty or constant region; every region of
// an interval too short to estimate) is no node of the network. lumetra would read it as a node
// without edges and count it, lowering efficiencies; it is left out instead and its own values
// are undefined (NaN, shown as "n/a"). A single non-finite entry among defined ones stays what
// lumetra makes of it, a missing edge.
std::vector<Eigen::Index> definedNodes(const Eigen::MatrixXf& m)
{
    std::vector<Eigen::Index> nodes;
    const bool square = m.rows() == m.cols();
    for (Eigen::Index i = 0; i < m.rows(); ++i) {
        // A non-square matrix or one with fewer than two rows keeps every node, leaving such cases
        // to lumetra; otherwise a node counts only if some off-diagonal entry in its row or column
        // is finite.
        bool defined = !square || m.rows() < 2; // lumetra's own rules for these
        for (Eigen::Index j = 0; j < m.cols() && !defined; ++j)
            defined = j != i && (std::isfinite(m(i, j)) || std::isfinite(m(j, i)));
        if (defined)
            nodes.push_back(i);
    }
    return nodes;
}

Eigen::MatrixXf subgraph(const Eigen::MatrixXf& m, const std::vector<Eigen::Index>& nodes)
{
    // Rows and columns are taken in the order of nodes, so entry k of a measure computed on the
    // subgraph belongs to node nodes[k].
    const auto n = Eigen::Index(nodes.size());
    Eigen::MatrixXf sub(n, n);
    for (Eigen::Index r = 0; r < n; ++r)
        for (Eigen::Index c = 0; c < n; ++c)
            sub(r, c) = m(nodes[std::size_t(r)], nodes[std::size_t(c)]);
    return sub;
}

const float Undefined = std::numeric_limits<float>::quiet_NaN();

std::vector<float> nodeValues(const MeasureRow& measure, const Eigen::MatrixXf& m)
{
    const std::vector<Eigen::Index> nodes = definedNodes(m);
    // When every node is defined the measure runs on the matrix itself, without building a copy.
    if (Eigen::Index(nodes.size()) == m.rows())
        return measure.nodeMeasure(m);
    // Otherwise every node starts undefined and only kept nodes get values. Example: with 4
    // regions and region 2 dropped, the measure runs on a 3x3 subgraph and its values 0, 1, 2 go
    // to regions 0, 1, 3, while region 2 stays NaN.
    std::vector<float> values(static_cast<std::size_t>(m.rows()), Undefined);
    // With no defined node at all the measure is not run and every value is NaN.
    if (nodes.empty())
        return values;
    const std::vector<float> computed = measure.nodeMeasure(subgraph(m, nodes));
    // Bounded by both sizes, so a measure that returns fewer values than nodes leaves the rest NaN
    // instead of reading past its result.
    for (std::size_t k = 0; k < nodes.size() && k < computed.size(); ++k)
        values[std::size_t(nodes[k])] = computed[k];
    return values;
}

float globalEfficiency(const Eigen::MatrixXf& m)
{
    const std::vector<Eigen::Index> nodes = definedNodes(m);
    if (Eigen::Index(nodes.size()) == m.rows())
        return lumetra::global_efficiency(m);
    // Global efficiency gets the same cut; a matrix with no defined node gives NaN.
    return nodes.empty() ? Undefined : lumetra::global_efficiency(subgraph(m, nodes));
}

const MeasureRow* findMeasure(const QString& name)
{
    for (const MeasureRow& row : measureRows()) {
        // Heading rows have an empty name and are skipped, so a name never resolves to a heading.
        if (*row.name && name == QLatin1String(row.name))
            return &row;
    }
    return nullptr;
}

} // namespace

ConnectivityObjectUI::ConnectivityObjectUI(ConnectivityObject* object, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ConnectivityObjectUI>())
    , m_object(object)
{
    // setupUi must run first: every later step reaches the widgets through ui.
    ui->setupUi(this);
    ui->tabWidget->setCurrentIndex(0);

    connect(ui->btn_PlotConnMtx, &QPushButton::clicked, this, &ConnectivityObjectUI::plotConnectivityMatrix);
    connect(ui->btn_CircularPlotConnMtx, &QPushButton::clicked, this, &ConnectivityObjectUI::plotCircular);
    connect(ui->ckBox_UseFilteredMatrix, &QCheckBox::toggled, this,
            &ConnectivityObjectUI::graphfeatures_useFilteredMatrix);
    connect(ui->pushButton, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->btn_exportConnectivityMatrix, &QPushButton::clicked, this,
            &ConnectivityObjectUI::data_exportConnectivityMatrix);
    // The connectogram's display options are wired to its widget when it first opens.
    connect(ui->btn_exportMSTMatrix, &QPushButton::clicked, this, &ConnectivityObjectUI::data_exportMSTMatrix);
    connect(ui->btn_exportFMRITS, &QPushButton::clicked, this, &ConnectivityObjectUI::data_exportTimeseries);

    // prepareGraphFeatures reads m_object, which the initializer list has already set.
    prepareGraphFeatures();
    prepareNodesTable();
    forceDisableFutureFunctionality();

    // The protocol file stays unnamed here, also for subjects that use one.
    if (m_object) {
        ui->lbl_VOI_filename->setText(m_object->result().files.voi);
        ui->lbl_VTC_filename->setText(m_object->result().files.vtc);
    }

    // The span starts out covering the whole range from 0 to 1000.
    ui->widget_CircPlot_Spanner->setRange(0, 1000);
    ui->widget_CircPlot_Spanner->setSpan(0, 1000);
    ui->widget_CircPlot_Spanner->setOrientation(Qt::Horizontal);
}

ConnectivityObjectUI::~ConnectivityObjectUI() = default;

ConnectivityObject* ConnectivityObjectUI::parentConnectivityObject() const
{
    return m_object;
}

void ConnectivityObjectUI::forceDisableFutureFunctionality()
{
    ui->tab_Filter->setEnabled(false);
    ui->tab_Nodes->setEnabled(false);
}

void ConnectivityObjectUI::prepareNodesTable()
{
    // The model is parented to the view, so it is deleted along with it.
    auto* model = new NodesModel(ui->tblView_Nodes);
    // Node inclusion is not in service yet, so the table starts (and stays) empty.
    QStringList labels;
    model->setLabels(labels);
    ui->tblView_Nodes->setModel(model);
    if (Registry::instance().plugin_verbose_logging())
        qDebug() << Q_FUNC_INFO << "labels =" << labels;

    // With the empty label list this loop adds nothing; for each row it would put a checked box in
    // column 1 that carries its row number in the "row" property.
    for (int i = 0; i < labels.size(); ++i) {
        auto* box = new QCheckBox(ui->tblView_Nodes);
        box->setProperty("row", i);
        box->setChecked(true);
        box->setStyleSheet(QStringLiteral("margin-left:50%; margin-right:50%;"));
        ui->tblView_Nodes->setIndexWidget(model->index(i, 1), box);
    }
    ui->tblView_Nodes->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    ui->tblView_Nodes->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
}

void ConnectivityObjectUI::prepareGraphFeatures()
{
    ui->pb_ComputingGraphFeature->hide();

    // Read once when the window is built: whether the global measure gets an inspect button
    // depends on it.
    const bool useProto = m_object && m_object->usesProtocol();

    auto* model = new GraphFeaturesModel(ui->tblView_GraphFeatures);
    if (useProto)
        model->setUseProto(true);
    QTableView* view = ui->tblView_GraphFeatures;
    view->setModel(model);
    view->hideColumn(0);

    for (const MeasureRow& measure : measureRows()) {
        const QString name = QString::fromLatin1(measure.name);
        if (name.isEmpty()) {
            // A heading row spans columns 1 to 4, so the group name fills the visible width of the
            // row.
            const int row = model->addMeasure(QString::fromLatin1(measure.type), QString(), QString(), QString(), true);
            view->setSpan(row, 1, 1, 4);
            continue;
        }
        const bool global = name == QLatin1String(GlobalEfficiency);
        const int row = model->addMeasure(QString::fromLatin1(measure.type), QString::fromLatin1(measure.caption),
                                          QString::fromUtf8(measure.description), name, global);

        auto* compute = new QPushButton(QStringLiteral("compute"), view);
        compute->setFlat(true);
        compute->setProperty("row", row);
        compute->setProperty("measure", name);
        view->setIndexWidget(model->index(row, 3), compute);
        // The name is captured by value, so each button computes its own measure, looked up again
        // by name when it is clicked.
        connect(compute, &QPushButton::clicked, this, [this, name] { computeGraphFeature(name); });

        // A single whole-run number is shown in the Result column; across intervals it is plotted.
        if (!global || useProto) {
            auto* inspect = new QPushButton(QStringLiteral("inspect"), view);
            inspect->setFlat(true);
            inspect->setEnabled(false);
            inspect->setProperty("row", row);
            inspect->setProperty("measure", name);
            view->setIndexWidget(model->index(row, 4), inspect);
            connect(inspect, &QPushButton::clicked, this, [this, name] { inspectGraphFeature(name); });
        }
    }

    view->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    view->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    view->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
}

void ConnectivityObjectUI::computeGraphFeature(const QString& name)
{
    const MeasureRow* measure = findMeasure(name);
    auto* model = dynamic_cast<GraphFeaturesModel*>(ui->tblView_GraphFeatures->model());
    if (!measure || !model || !m_object)
        return;
    // The row is used only to find this measure's inspect button in column 4.
    const int row = model->rowOfMeasure(name);

    const int key = model->measureIndexByName(name);
    const std::vector<Eigen::MatrixXf> matrices = m_object->connectivityMatrix();

    // Only the first matrix's row count is checked: with 51 regions or more a slow measure asks
    // first, with exactly 50 it runs without asking.
    if (measure->askAboveFiftyNodes && !matrices.empty() && matrices.front().rows() > LargeMatrixNodes) {
        const auto answer = QMessageBox::question(
            this, QStringLiteral("Caution."),
            QStringLiteral("The matrix is too big and the computation might take too long. Continue?"),
            QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::No)
            return;
    }

    // Null when the row has no inspect button, as for the whole-run global measure; enableInspect
    // then does nothing.
    auto* inspect = qobject_cast<QPushButton*>(ui->tblView_GraphFeatures->indexWidget(model->index(row, 4)));
    auto enableInspect = [&] {
        if (!inspect)
            return;
        inspect->setProperty("win_title", QString::fromLatin1(measure->windowTitle));
        inspect->setEnabled(true);
    };

    if (measure->nodeMeasure) {
        std::vector<std::vector<float>> results;
        results.reserve(matrices.size());
        for (const Eigen::MatrixXf& matrix : matrices)
            results.push_back(nodeValues(*measure, matrix));
        // One value list per matrix, stored as a vector of vectors, the same type
        // inspectGraphFeature converts back.
        model->setComputeResult(key, QVariant::fromValue(results));
        enableInspect();
        return;
    }

    // Global efficiency: one number per matrix.
    std::vector<float> values;
    values.reserve(matrices.size());
    for (const Eigen::MatrixXf& matrix : matrices)
        values.push_back(globalEfficiency(matrix));
    // A single matrix (a whole-run estimate) stores a bare float for the Result column and leaves
    // inspect disabled.
    if (values.size() == 1) {
        model->setComputeResult(key, QVariant(values.front()));
        return;
    }
    // Several matrices become one series holding one value per matrix, so the global plot draws a
    // single line across the intervals.
    model->setComputeResult(key, QVariant::fromValue(std::vector<std::vector<float>>{values}));
    enableInspect();
}

void ConnectivityObjectUI::inspectGraphFeature(const QString& name)
{
    const MeasureRow* measure = findMeasure(name);
    auto* model = dynamic_cast<GraphFeaturesModel*>(ui->tblView_GraphFeatures->model());
    if (!measure || !model || !m_object)
        return;
    const QString winTitle = QString::fromLatin1(measure->windowTitle);

    using Results = std::vector<std::vector<float>>;
    const QVariant stored = model->fetchComputeResult(model->measureIndexByName(name));
    // When nothing has been computed yet, or a bare float was stored, the list is empty and the
    // plot opens without data.
    const Results results = stored.canConvert<Results>() ? stored.value<Results>() : Results();

    const bool useProto = m_object->usesProtocol();
    // QMap::values() follows ascending onset order, so condition name k lines up with matrix k.
    const QStringList conditionNames = m_object->conditions().values();

    if (name == QLatin1String(GlobalEfficiency)) {
        // Parented to this dialog, so the plot window is destroyed with it at the latest.
        auto* plot = new TimeseriesLinePlot(winTitle, this);
        plot->setWindowTitle(QStringLiteral("Plot: %1").arg(winTitle));
        plot->prepare();
        // Only the first series is drawn; for global efficiency that is the one per-matrix list
        // built in computeGraphFeature.
        if (!results.empty())
            plot->addData(results.front(), QString());
        plot->plotAll(conditionNames);
        plot->show();
        return;
    }

    const QStringList regionNames = m_object->regionNames();
    const QList<Subject::Protocol::Condition::Type> types = m_object->conditionTypes().values();

    auto* plot = new LinePlot(winTitle, this);
    plot->setWindowTitle(QStringLiteral("Plot: %1").arg(winTitle));
    plot->prepare();
    // One line per matrix, each holding a value per region.
    for (std::size_t i = 0; i < results.size(); ++i) {
        const int n = int(i);
        QString seriesName = QStringLiteral("Series %1").arg(n);
        // A whole-run result is never an event, whatever the subject's protocol holds.
        auto type = Subject::Protocol::Condition::Type::Block;
        // Names and kinds come from the protocol only for a per-interval estimate; when there are
        // more matrices than intervals, the extra ones keep "Series n" and Block.
        if (useProto) {
            if (n < conditionNames.size())
                seriesName = conditionNames.at(n);
            if (n < types.size())
                type = types.at(n);
        }
        plot->addData(results[i], seriesName, type);
    }
    // The selected regions' names label the node values, in the same order as the matrix rows.
    plot->plotAll(regionNames, useProto);
    if (!useProto)
        plot->disableConditionsActions();
    plot->show();
}

void ConnectivityObjectUI::graphfeatures_useFilteredMatrix(bool state)
{
    // Filtered matrices are not in service; the check box is disabled.
    Q_UNUSED(state)
}

QString ConnectivityObjectUI::chooseExportFile()
{
    // The files written carry names derived from the chosen one, so the dialog's own question
    // about the chosen name would ask about the wrong file: confirmOverwrite() asks instead.
    return chooseSaveFile(this, QStringLiteral("Comma-separated values (*.csv)"), QStringLiteral(".csv"),
                          QFileDialog::AcceptSave, QFileDialog::DontConfirmOverwrite);
}

bool ConnectivityObjectUI::confirmOverwrite(const QStringList& paths)
{
    int existing = 0;
    for (const QString& path : paths)
        if (QFileInfo::exists(path))
            ++existing;
    if (existing == 0)
        return true;
    // Example: if three of five paths exist the text reads "3 files of this export already exist";
    // No is the default button, so pressing Enter keeps the files.
    const QString text = existing == 1
                             ? QStringLiteral("1 file of this export already exists. Overwrite it?")
                             : QStringLiteral("%1 files of this export already exist. Overwrite them?").arg(existing);
    return QMessageBox::question(this, QStringLiteral("Overwrite files?"), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

QString ConnectivityObjectUI::exportBaseName(QString fileName)
{
    // Every case-sensitive occurrence of ".csv" is removed, not only the ending: "run.csv" gives
    // "run", while "run.CSV" stays as it is.
    return fileName.remove(QStringLiteral(".csv"), Qt::CaseSensitive);
}

void ConnectivityObjectUI::reportFailedWrites(const QStringList& files)
{
    if (files.isEmpty())
        return;
    const QString text = files.size() == 1
                             ? QStringLiteral("Could not write the file\n%1").arg(files.first())
                             : QStringLiteral("Could not write these files:\n%1").arg(files.join(QLatin1Char('\n')));
    QMessageBox::warning(this, QStringLiteral("Error"), text);
}

void ConnectivityObjectUI::data_exportTimeseries()
{
    const QString fileName = chooseExportFile();
    // A cancelled dialog gives an empty name, and nothing is written.
    if (fileName.isEmpty() || !m_object)
        return;
    const QString base = exportBaseName(fileName);
    const std::vector<Eigen::MatrixXf> series = m_object->timeSeries();
    const QStringList names = m_object->allRegionNames();

    QStringList paths;
    for (std::size_t i = 0; i < series.size(); ++i) {
        const int n = int(i);
        // Region names follow file order; past the end of the list the index is used instead.
        // Example: base "out" and region "V1" give "out_V1.csv".
        const QString region = n < names.size() ? names.at(n) : QString::number(n);
        paths << QStringLiteral("%1_%2.csv").arg(base, region);
    }
    // All paths are built before anything is written, so one question covers the whole export and
    // a No writes nothing.
    if (!confirmOverwrite(paths))
        return;
    QStringList failed;
    // Every file is tried even after one fails; the failed paths are gathered and reported
    // together.
    for (std::size_t i = 0; i < series.size(); ++i)
        if (!lumetra::to_csv(series[i], paths.at(int(i)).toUtf8().toStdString()))
            failed << paths.at(int(i));
    reportFailedWrites(failed);
}

void ConnectivityObjectUI::data_exportConnectivityMatrix()
{
    const QString fileName = chooseExportFile();
    if (fileName.isEmpty() || !m_object)
        return;
    const QString base = exportBaseName(fileName);
    const std::vector<Eigen::MatrixXf> matrices = m_object->connectivityMatrix();

    QStringList paths; // one per matrix written, in order
    // Per interval each file is named base_index_condition. Example: base "out" and the second
    // matrix with condition "Rest" give "out_1_Rest.csv"; without a condition name it becomes
    // "out_1_.csv".
    if (m_object->usesProtocol()) {
        const QStringList conditionNames = m_object->conditions().values();
        for (std::size_t i = 0; i < matrices.size(); ++i) {
            const int n = int(i);
            const QString condition = n < conditionNames.size() ? conditionNames.at(n) : QString();
            paths << QStringLiteral("%1_%2_%3.csv").arg(base, QString::number(n), condition);
        }
    } else if (!matrices.empty()) {
        paths << base + QStringLiteral(".csv");
    }
    if (!confirmOverwrite(paths))
        return;
    QStringList failed;
    // The loop runs over the paths, not the matrices, so a whole-run export writes only
    // matrices[0].
    for (int i = 0; i < paths.size(); ++i)
        if (!lumetra::to_csv(matrices[std::size_t(i)], paths.at(i).toUtf8().toStdString()))
            failed << paths.at(i);
    reportFailedWrites(failed);
}

void ConnectivityObjectUI::data_exportMSTMatrix()
{
    // Filtered tree export is not in service: the name is asked for and nothing is written.
    const QString fileName = chooseExportFile();
    Q_UNUSED(fileName)
}
