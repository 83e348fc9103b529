#ifndef TIMESERIESLINEPLOT_H
#define TIMESERIESLINEPLOT_H

#include "chartwindow.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace Ui {
class TimeseriesLineplot;
}

// Plain single-line chart over categories (one value per protocol interval).
class TimeseriesLinePlot : public ChartWindow
{
    Q_OBJECT

public:
    explicit TimeseriesLinePlot(QWidget* parent = nullptr);
    TimeseriesLinePlot(QString title, QWidget* parent = nullptr);
    ~TimeseriesLinePlot() override;

    // Adds a line and remembers it as the one the category axis is attached to.
    void addData(const std::vector<float>& values, QString name);
    void plotAll(QStringList categories);

    QtCharts::QLineSeries* lineSeries() const { return m_series; }

private:
    std::unique_ptr<Ui::TimeseriesLineplot> ui;
    QtCharts::QLineSeries* m_series = nullptr; // owned by the chart
};

#endif // TIMESERIESLINEPLOT_H
