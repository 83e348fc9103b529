#ifndef TIMESERIESLINEPLOT_H
#define TIMESERIESLINEPLOT_H

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace QtCharts {
class QChart;
class QChartView;
class QLineSeries;
} // namespace QtCharts

namespace Ui {
class TimeseriesLineplot;
}

// Plain single-line chart over categories (one value per protocol interval).
class TimeseriesLinePlot : public QMainWindow
{
    Q_OBJECT

public:
    explicit TimeseriesLinePlot(QWidget* parent = nullptr);
    TimeseriesLinePlot(QString title, QWidget* parent = nullptr);
    ~TimeseriesLinePlot() override;

    void prepare();
    // Adds a line and remembers it as the one the category axis is attached to.
    void addData(const std::vector<float>& values, QString name);
    void plotAll(QStringList categories);

    QtCharts::QChart* chart() const { return m_chart; }
    QtCharts::QChartView* chartView() const { return m_chartView; }
    QtCharts::QLineSeries* lineSeries() const { return m_series; }

private:
    std::unique_ptr<Ui::TimeseriesLineplot> ui;
    QtCharts::QChart* m_chart = nullptr;         // owned by the chart view's scene
    QtCharts::QChartView* m_chartView = nullptr; // child of the central widget
    QtCharts::QLineSeries* m_series = nullptr;   // owned by the chart
    QString m_title;
};

#endif // TIMESERIESLINEPLOT_H
