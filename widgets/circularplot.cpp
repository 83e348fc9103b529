#include "circularplot.h"

#include "ui_circularplot.h"

#include "choosesavefile.h"
#include "circularplotwidget.h"
#include "myslider.h"

#include <QCloseEvent>
#include <QLabel>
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
    // Redraw whenever the value settles: a pass rebuilds every series, so not while the handle
    // is dragged, but once it is let go, and on every key, wheel step or groove click.
    MySlider* slider = m_ui->hSlider_Conditions;
    connect(slider, &QSlider::sliderReleased, this, &CircularPlot::followSlider);
    connect(slider, &QSlider::valueChanged, this, [this, slider] {
        if (!slider->isSliderDown())
            followSlider();
    });

    m_widget = new CircularPlotWidget(this);
    m_ui->mainVLayout->insertWidget(0, m_widget);
    // Names the interval drawn; a whole-run result has none.
    m_intervalLabel = new QLabel(this);
    m_intervalLabel->setObjectName(QStringLiteral("lbl_Interval"));
    m_intervalLabel->setAlignment(Qt::AlignCenter);
    m_ui->mainVLayout->insertWidget(1, m_intervalLabel);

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
        m_intervalLabel->hide();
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
    m_drawnIndex = index;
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
    m_intervalLabel->setText(QStringLiteral("%1, onset volume %2").arg(interval.condition).arg(interval.onset));
    options.insert(QStringLiteral("condition_str"), interval.condition);
    options.insert(QStringLiteral("condition_type"), static_cast<int>(interval.type));
    m_widget->plotMatrix(m_data.matrices[at], interval.type, options);
}

void CircularPlot::followSlider()
{
    const int index = m_ui->hSlider_Conditions->value() - 1;
    if (index != m_drawnIndex)
        plotIndex(index);
}

void CircularPlot::plotMatrix(const Matrix& m)
{
    m_drawnIndex = -1;
    m_widget->plotMatrix(m);
}

void CircularPlot::plotMatrix(const Matrix& m, Subject::Protocol::Condition::Type type, QVariant options)
{
    m_drawnIndex = -1;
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
