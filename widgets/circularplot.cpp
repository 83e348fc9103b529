#include "circularplot.h"

#include "ui_circularplot.h"

#include "choosesavefile.h"
#include "circularplotwidget.h"
#include "myslider.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMutexLocker>

#include <vector>

using ConditionType = Subject::Protocol::Condition::Type;

CircularPlot::CircularPlot(ResultPlotData data, QWidget* parent)
    : QMainWindow(parent, Qt::Window) // its own window, though a child of the results dialog
    , m_data(std::move(data))
    , m_ui(std::make_unique<Ui::CircularPlotWindow>())
{
    m_ui->setupUi(this);
    // Redraw only once the handle is let go: a pass rebuilds every series.
    connect(m_ui->hSlider_Conditions, &QSlider::sliderReleased, this, &CircularPlot::valueChanged);

    m_widget = new CircularPlotWidget(this);
    m_ui->mainVLayout->insertWidget(0, m_widget);

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &CircularPlot::showContextMenu);

    setupConditions();
}

CircularPlot::~CircularPlot() = default;

MySlider* CircularPlot::conditionSlider() const
{
    return m_ui->hSlider_Conditions;
}

void CircularPlot::setLabels()
{
    m_widget->setLabels(m_data.labels);
}

void CircularPlot::setupConditions()
{
    if (!m_data.perInterval()) {
        // A whole-run result: no interval to choose, the plot takes the whole window.
        m_ui->hSlider_Conditions->hide();
        m_ui->horizontalSpacer->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
        m_ui->horizontalSpacer_2->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
        m_ui->hLayout_Conditions->invalidate();
        return;
    }
    QStringList names;
    for (const ResultPlotData::Interval& interval : m_data.intervals)
        names << interval.condition;
    m_ui->hSlider_Conditions->setStrings(names);
}

void CircularPlot::plotFirst()
{
    plotIndex(0);
}

void CircularPlot::valueChanged()
{
    QMutexLocker lock(&m_windowLock);
    if (sender() != m_ui->hSlider_Conditions)
        return;
    plotIndex(m_ui->hSlider_Conditions->value() - 1);
}

void CircularPlot::plotIndex(int index)
{
    if (index < 0 || index >= static_cast<int>(m_data.matrices.size()))
        return;
    const auto at = static_cast<size_t>(index);
    std::vector<int> tree;
    if (at < m_data.trees.size()) {
        const MatrixI& mask = m_data.trees[at];
        // Column-major storage: the flat copy runs column by column.
        tree.assign(mask.data(), mask.data() + mask.size());
    }

    QVariantHash options;
    options.insert(QStringLiteral("slice"), index);
    // The single matrix of a whole-run result gets its spanning tree marked as well.
    options.insert(QStringLiteral("mst"), QVariant::fromValue(tree));
    if (!m_data.perInterval()) {
        m_widget->plotMatrix(m_data.matrices[at], ConditionType::Block, options);
        return;
    }
    const ResultPlotData::Interval& interval = m_data.intervals[at];
    options.insert(QStringLiteral("condition_str"), interval.condition);
    options.insert(QStringLiteral("condition_type"), static_cast<int>(interval.type));
    m_widget->plotMatrix(m_data.matrices[at], interval.type, options);
}

void CircularPlot::plotMatrix(const Matrix& m)
{
    m_widget->plotMatrix(m);
}

void CircularPlot::plotMatrix(const Matrix& m, Subject::Protocol::Condition::Type type, QVariant options)
{
    m_widget->plotMatrix(m, type, options);
}

void CircularPlot::displayRangeChanged(int l, int u)
{
    QMutexLocker lock(&m_windowLock);
    // The span slider counts in thousandths.
    m_widget->filterWeights(l / 1000.0, u / 1000.0);
    m_widget->update();
}

void CircularPlot::showContextMenu(const QPoint& pos)
{
    QMenu menu(QString(), this);
    QAction* exportAction = menu.addAction(QStringLiteral("Export to image..."));
    connect(exportAction, &QAction::triggered, this, &CircularPlot::saveImage);
    menu.exec(mapToGlobal(pos));
}

void CircularPlot::saveImage()
{
    const QString file =
        chooseSaveFile(this, QStringLiteral("PNG (*.png)"), QStringLiteral(".png"), QFileDialog::AcceptSave);
    if (file.isEmpty())
        return;
    // The connectogram alone, without the interval slider.
    m_widget->grab().save(file, "PNG");
}

void CircularPlot::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    emit closingWindow();
}
