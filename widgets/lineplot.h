#ifndef LINEPLOT_H
#define LINEPLOT_H

#include "model/subject.h"

#include <QList>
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
class LinePlot;
}

// Chart window with one line per list of node values (one per connectivity matrix), an
// interactive legend (hover to highlight, check box to show or hide), showing and hiding
// by condition, and PNG/CSV export from the chart's context menu.
//
// Use: construct, set the window title, prepare(), addData() once per line, plotAll(), show.
class LinePlot : public QMainWindow
{
    Q_OBJECT

public:
    explicit LinePlot(QWidget* parent = nullptr);
    LinePlot(QString title, QWidget* parent = nullptr);
    ~LinePlot() override;

    void prepare();
    void addData(const std::vector<float>& values, QString name, Subject::Protocol::Condition::Type type);
    void plotAll(QStringList labels, bool useProto);
    void disableConditionsActions();

    // A category axis silently drops repeated categories, which would leave points past the
    // last distinct name off the chart (intervals named Rest, Task, Rest, Task). Repeats get
    // zero-width spaces appended: they read the same but stay distinct.
    static QStringList distinctCategories(const QStringList& labels);

    QtCharts::QChart* chart() const { return m_chart; }
    QtCharts::QChartView* chartView() const { return m_chartView; }
    // Series in the order they were added; the index is the legend row.
    QList<QtCharts::QLineSeries*> lineSeries() const { return m_series; }

public slots:
    void highlightLineSeries(bool state);
    void toggleLineSeries(int state);
    void conditionsShow();
    void conditionsHide();
    void showContextMenu(const QPoint& pos);
    void saveImage();
    void saveCSV();

private:
    QtCharts::QLineSeries* seriesOfSender() const;
    void setConditionVisible(bool visible);
    // Asks for a file to export to; empty when cancelled.
    QString chooseExportFile(const QString& filter, const QString& suffix);

    std::unique_ptr<Ui::LinePlot> ui;
    QtCharts::QChart* m_chart = nullptr;         // owned by the chart view's scene
    QtCharts::QChartView* m_chartView = nullptr; // child of the central widget
    QList<QtCharts::QLineSeries*> m_series;      // owned by the chart
    QString m_title;
};

#endif // LINEPLOT_H
