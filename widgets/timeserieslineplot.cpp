/*
 * Chart window for one line over category labels. addData() passes the values to the ChartWindow
 * line helper and keeps the returned series. plotAll() then builds the chart, hides the legend,
 * adds a category axis titled "Conditions" and attaches each piece of the kept series to it.
 */
#include "timeserieslineplot.h"
#include "ui_timeserieslineplot.h"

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
    : ChartWindow(std::move(title), parent)
    , ui(std::make_unique<Ui::TimeseriesLineplot>())
{
    ui->setupUi(this);
}

TimeseriesLinePlot::~TimeseriesLinePlot() = default;

void TimeseriesLinePlot::addData(const std::vector<float>& values, QString name)
{
    // Each call replaces the kept series, so only the last line added gets the category axis.
    m_series = addLine(values, name);
}

void TimeseriesLinePlot::plotAll(QStringList categories)
{
    prepare();
    addPieces();
    chart()->createDefaultAxes();
    chart()->legend()->hide();
    qDebug() << "Time-series categories:" << categories;

    QBarCategoryAxis* axis = setCategoryAxis(categories, "Conditions");
    // Null when addData never ran; no pieces are then attached.
    if (m_series)
        for (QLineSeries* piece : pieces(m_series))
            piece->attachAxis(axis);
    titleVerticalAxis();
    chartView()->repaint();
}
