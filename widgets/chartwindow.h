#pragma once

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <vector>

namespace QtCharts {
class QBarCategoryAxis;
class QChart;
class QChartView;
class QLineSeries;
} // namespace QtCharts

// A top-level chart window of the results dialog: a chart under a bold title, shown in a
// view placed in the form's central layout, with lines of values over their index.
class ChartWindow : public QMainWindow
{
    Q_OBJECT

public:
    ~ChartWindow() override;

    // Builds the chart and its view; call once, before adding data.
    void prepare();

    QtCharts::QChart* chart() const { return m_chart; }
    QtCharts::QChartView* chartView() const { return m_chartView; }

    // A category axis silently drops repeated categories, which would leave points past the
    // last distinct name off the chart (intervals named Rest, Task, Rest, Task). Repeats get
    // zero-width spaces appended: they read the same but stay distinct.
    static QStringList distinctCategories(const QStringList& labels);

public slots:
    // A plain chart offers no menu.
    virtual void showContextMenu(const QPoint& pos);

protected:
    // The form must be set up (with a layout on its central widget) before prepare().
    ChartWindow(QString title, QWidget* parent);

    // A line through (index, value), named, with its points shown, added to the chart. An
    // undefined (non-finite) value is a gap: no point there and no line across it. The line is
    // then drawn as one series per run of defined values; the returned first piece carries the
    // name and stands for the whole line (it may hold no point at all).
    QtCharts::QLineSeries* addLine(const std::vector<float>& values, const QString& name);
    // Adds the pieces held back by addLine() to the chart; call once every line is added.
    void addPieces();
    // Every piece of a line returned by addLine(), that one first.
    QList<QtCharts::QLineSeries*> pieces(QtCharts::QLineSeries* line) const;
    // Gives the other pieces of `line` its colour, pen and visibility.
    void matchPieces(QtCharts::QLineSeries* line) const;
    // Replaces the horizontal axis by the categories, labels turned upright, under `title`.
    QtCharts::QBarCategoryAxis* setCategoryAxis(const QStringList& categories, const QString& title);
    // The vertical axis is titled with the window's title.
    void titleVerticalAxis();

private:
    QtCharts::QChart* m_chart = nullptr;         // owned by the chart view's scene
    QtCharts::QChartView* m_chartView = nullptr; // child of the central widget
    QString m_title;
    QHash<QtCharts::QLineSeries*, QList<QtCharts::QLineSeries*>> m_morePieces; // owned by the chart
};
