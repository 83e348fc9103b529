#ifndef LINEPLOT_H
#define LINEPLOT_H

#include "chartwindow.h"
#include "model/subject.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace Ui {
class LinePlot;
}

// Chart window with one line per list of node values (one per connectivity matrix), an
// interactive legend (hover to highlight, check box to show or hide), showing and hiding
// by condition, and PNG/CSV export from the chart's context menu.
//
// Use: construct, set the window title, prepare(), addData() once per line, plotAll(), show.
class LinePlot : public ChartWindow
{
    Q_OBJECT

public:
    explicit LinePlot(QWidget* parent = nullptr);
    LinePlot(QString title, QWidget* parent = nullptr);
    ~LinePlot() override;

    void addData(const std::vector<float>& values, QString name, Subject::Protocol::Condition::Type type);
    void plotAll(QStringList labels, bool useProto);
    void disableConditionsActions();

    // Series in the order they were added; the index is the legend row.
    QList<QtCharts::QLineSeries*> lineSeries() const { return m_series; }

public slots:
    // Fades every line but the one of legend row `row` while its name is hovered.
    void highlightLineSeries(int row, bool state);
    void toggleLineSeries(int row, int state);
    void conditionsShow();
    void conditionsHide();
    void showContextMenu(const QPoint& pos) override;
    void saveImage();
    void saveCSV();

private:
    void setConditionVisible(bool visible);

    std::unique_ptr<Ui::LinePlot> ui;
    QList<QtCharts::QLineSeries*> m_series; // owned by the chart
    // The values as given, one list per series: exports write these, not the drawn points.
    std::vector<std::vector<float>> m_values;
};

#endif // LINEPLOT_H
