#include "histogram.h"

#include <QtCharts/QBarSeries>
#include <QtCharts/QChart>

using namespace QtCharts;

Histogram::Histogram(QWidget* parent)
    : QChartView(parent)
{
    auto* chart = new QChart();
    chart->legend()->hide();
    chart->addSeries(new QBarSeries(chart));
    // The view's own default chart is released by setChart() but not deleted.
    QChart* previous = this->chart();
    setChart(chart);
    delete previous;
}
