#pragma once

#include <QtCharts/QChartView>

// Bar-chart view reserved for the value distribution of a matrix in the browser; the
// browser keeps its group hidden and never fills it.
class Histogram : public QtCharts::QChartView
{
    Q_OBJECT

public:
    explicit Histogram(QWidget* parent = nullptr);
};
