#include "charttitle.h"
#include "timeserieslineplot.h"
#include "ui_timeserieslineplot.h"

#include "lineplot.h"

#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDebug>
#include <QLineSeries>

using namespace QtCharts;

TimeseriesLinePlot::TimeseriesLinePlot(QWidget* parent)
    : TimeseriesLinePlot(QString(), parent)
{}

TimeseriesLinePlot::TimeseriesLinePlot(QString title, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::TimeseriesLineplot>())
    , m_title(std::move(title))
{
    ui->setupUi(this);
}

TimeseriesLinePlot::~TimeseriesLinePlot() = default;

void TimeseriesLinePlot::prepare()
{
    if (m_chart)
        return;
    m_chart = newTitledChart(m_title);

    // The view takes ownership of the chart. This window offers no context menu.
    m_chartView = new QChartView(m_chart, ui->centralwidget);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setContextMenuPolicy(Qt::CustomContextMenu);
    ui->horizontalLayout->addWidget(m_chartView);
}

void TimeseriesLinePlot::addData(const std::vector<float>& values, QString name)
{
    if (!m_chart)
        prepare();
    auto* series = new QLineSeries();
    for (size_t i = 0; i < values.size(); ++i)
        series->append(qreal(i), qreal(values[i]));
    series->setName(name);
    series->setPointsVisible(true);
    m_chart->addSeries(series);
    m_series = series;
}

void TimeseriesLinePlot::plotAll(QStringList categories)
{
    if (!m_chart)
        prepare();
    m_chart->createDefaultAxes();
    m_chart->legend()->hide();
    qDebug() << "Time-series categories:" << categories;

    for (QAbstractAxis* axis : m_chart->axes(Qt::Horizontal)) {
        m_chart->removeAxis(axis);
        delete axis;
    }
    auto* axis = new QBarCategoryAxis();
    axis->append(LinePlot::distinctCategories(categories));
    axis->setTitleText("Conditions");
    axis->setLabelsAngle(90);
    m_chart->addAxis(axis, Qt::AlignBottom);
    if (m_series)
        m_series->attachAxis(axis);

    for (QAbstractAxis* vertical : m_chart->axes(Qt::Vertical))
        vertical->setTitleText(windowTitle());
    m_chartView->repaint();
}
