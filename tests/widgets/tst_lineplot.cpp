// Mouse events go through the window system layer so that hovering a legend label produces
// real enter and leave events.
#define QTEST_QPA_MOUSE_HANDLING
#include "tests/common/modalanswer.h"
#include "widgets/lineplot.h"
#include "widgets/mylabel.h"
#include "widgets/timeserieslineplot.h"

#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineSeries>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtTest>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

// Registers the vector of floats and the nested point lists with the meta-type system, so the
// QTest data columns and QFETCH calls below can carry them.
Q_DECLARE_METATYPE(std::vector<float>)
Q_DECLARE_METATYPE(QList<QList<QPointF>>)
#include <vector>

using namespace QtCharts;
using Type = Subject::Protocol::Condition::Type;

namespace {

// Chooses `name` in the open dialog `fd`, as if typed into its file-name box. selectFile()
// leaves the box alone while it has the keyboard focus, which it gets as soon as the dialog
// is activated; taking the focus away first makes the choice independent of that timing.
void chooseFile(QFileDialog* fd, const QString& folder, const QString& name)
{
    // The folder is set first so that the relative name passed to selectFile resolves against it.
    fd->setDirectory(folder);
    // When no widget has the focus, nothing is cleared and selectFile is reached directly.
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    fd->selectFile(name);
}

// Accepts the next file dialog with `path`, recording what the dialog offered.
struct FileDialogSeen
{
    // The dialog's window title as it was when the answering callback ran.
    QString caption;
    // The name filters offered, compared whole against a single filter string in the export tests.
    QStringList filters;
    // The default suffix, which the dialog appends to a chosen name without one; csvExport and
    // imageExport rely on it turning "again" and "chart" into .csv and .png names.
    QString suffix;
    // Set when the dialog carries DontUseNativeDialog; csvExport requires it.
    bool nonNative = false;
};

// The name is typed relative to `folder`: the dialog resolves it against its current folder
// at once, without waiting for its file-system model to catch up with a new location.
void acceptNextFileDialog(const QString& folder, const QString& name, FileDialogSeen* seen = nullptr)
{
    // The callback captures folder, name and the seen pointer by value, so only the FileDialogSeen
    // itself has to stay alive until the dialog is answered; every caller keeps it on its own
    // stack around the save call.
    answerNextModal<QFileDialog>([=](QFileDialog* fd) {
        if (seen) {
            seen->caption = fd->windowTitle();
            seen->filters = fd->nameFilters();
            seen->suffix = fd->defaultSuffix();
            seen->nonNative = fd->testOption(QFileDialog::DontUseNativeDialog);
        }
        chooseFile(fd, folder, name);
        // accept() is virtual, so the call still runs the file dialog's own accept handling for
        // the chosen name.
        static_cast<QDialog*>(fd)->accept();
    });
}

// The window title, not the constructor title, is what tickCount expects as the vertical axis
// title. prepare() must come before addData and plotAll, because form shows that the plot has no
// chart view until it is called.
std::unique_ptr<LinePlot> makePlot(const QString& title = "Clustering")
{
    auto plot = std::make_unique<LinePlot>(title, nullptr);
    plot->setWindowTitle("Clustering coefficient");
    plot->prepare();
    return plot;
}

// Values repeat with a period of seven and never include NaN, so every point is defined. For
// example, with offset 1 and n = 8 the values are 1.0, 1.1, ..., 1.6 and then 1.0 again.
std::vector<float> ramp(int n, float offset = 0.f)
{
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = offset + 0.1f * float(i % 7);
    return v;
}

// In the legend grid "gridLayoutAll", column 1 holds the name label and the grid row equals the
// line's index, as legendRowsWithoutProtocol checks through the label's "row" property. The
// function gives null when the grid is not found.
MyLabel* nameLabel(LinePlot* plot, int row)
{
    auto* grid = plot->findChild<QGridLayout*>("gridLayoutAll");
    return grid ? qobject_cast<MyLabel*>(grid->itemAtPosition(row, 1)->widget()) : nullptr;
}

// Column 2 of the same legend row holds the line's visibility check box.
QCheckBox* checkBox(LinePlot* plot, int row)
{
    auto* grid = plot->findChild<QGridLayout*>("gridLayoutAll");
    return grid ? qobject_cast<QCheckBox*>(grid->itemAtPosition(row, 2)->widget()) : nullptr;
}

// The colour box is found by its object name "Colorbox<row>", and its colour is read back from its
// style sheet. A missing box or a style in any other format yields an invalid QColor, so
// comparisons against it fail instead of crashing.
QColor boxColour(LinePlot* plot, int row)
{
    auto* box = plot->findChild<MyLabel*>(QString("Colorbox%1").arg(row));
    if (!box)
        return QColor();
    // "background-color: rgb(r, g, b);"
    const QString style = box->styleSheet();
    QRegularExpression re("^background-color: rgb\\((\\d+), (\\d+), (\\d+)\\);$");
    const auto m = re.match(style);
    // Groups 1 to 3 are the decimal red, green and blue channels, in that order.
    return m.hasMatch() ? QColor(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()) : QColor();
}

// Hover fading shows only in the pen's alpha: 255 for a line drawn normally and 64 for a faded
// one.
int penAlpha(const QLineSeries* series)
{
    return series->pen().color().alpha();
}

// Reports visibility in lineSeries() order, which is the legend's row order.
QVector<bool> visibility(LinePlot* plot)
{
    QVector<bool> v;
    for (const auto* s : plot->lineSeries())
        v.append(s->isVisible());
    return v;
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows for the test of the same
// name.
class TestLinePlot : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void legendRowsWithoutProtocol();
    void coloursShareByCondition();
    void conditionListSortedCaseSensitive();
    void showHideByCondition();
    void hoverFadesOthers();
    void eventRows();
    void undefinedValuesLeaveGaps_data();
    void undefinedValuesLeaveGaps();
    void tickCount_data();
    void tickCount();
    void categoryLabels();
    void repeatedLabels();
    void csvExport();
    void csvExportEverySeries_data();
    void csvExportEverySeries();
    void csvExportCancelled();
    void failedWritesAreReported();
    void imageExport();
    void contextMenu();
    void timeseriesPlot();
    void screenshot();
};

void TestLinePlot::form()
{
    // Built without prepare(), so the first checks see the form alone, before any chart exists.
    LinePlot plot("Degree", nullptr);
    // The title is the form's default because no setWindowTitle call has been made yet.
    QCOMPARE(plot.windowTitle(), QString("MainWindow"));
    QCOMPARE(plot.size(), QSize(1114, 632));
    QVERIFY(plot.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(plot.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(plot.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!plot.testAttribute(Qt::WA_DeleteOnClose));

    auto* legend = plot.findChild<QDockWidget*>("dw_Legend");
    auto* sources = plot.findChild<QDockWidget*>("dw_Sources");
    QVERIFY(legend && sources);
    QCOMPARE(legend->windowTitle(), QString("Legend"));
    QCOMPARE(sources->windowTitle(), QString("Sources"));
    // DockWidgetClosable is absent, so the legend dock can be moved and floated but not closed.
    QCOMPARE(legend->features(), QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    QCOMPARE(plot.dockWidgetArea(legend), Qt::LeftDockWidgetArea);
    QVERIFY(sources->isHidden());
    QCOMPARE(plot.findChild<QPushButton*>("btn_Show")->text(), QString("Show"));
    QCOMPARE(plot.findChild<QPushButton*>("btn_Hide")->text(), QString("Hide"));
    QVERIFY(plot.findChild<QComboBox*>("cbox_Conditions"));

    // The chart arrives with prepare(): bold title at 18 px, antialiased view in the window.
    QVERIFY(!plot.chartView());
    plot.prepare();
    QVERIFY(plot.chartView());
    QCOMPARE(plot.chart()->title(), QString("<b>Degree</b>"));
    QCOMPARE(plot.chart()->titleFont().pixelSize(), 18);
    QCOMPARE(plot.chartView()->contextMenuPolicy(), Qt::CustomContextMenu);
    QVERIFY(plot.chartView()->renderHints() & QPainter::Antialiasing);
    QVERIFY(plot.isAncestorOf(plot.chartView()));
}

void TestLinePlot::legendRowsWithoutProtocol()
{
    auto plot = makePlot();
    // Offsets 0, 1 and 2 keep the three named lines apart.
    for (int i = 0; i < 3; ++i)
        plot->addData(ramp(12, float(i)), QString("Series %1").arg(i), Subject::Protocol::Condition::Block);
    plot->addData(ramp(12), QString(), Subject::Protocol::Condition::Block); // unnamed: numbered from 1
    // An empty label list gives a value axis, and false means no protocol: colours come from the
    // chart and the condition combo stays empty.
    plot->plotAll({}, false);
    // Switches off the condition combo and the Show and Hide buttons, as the checks at the end
    // confirm.
    plot->disableConditionsActions();

    const auto series = plot->lineSeries();
    QCOMPARE(series.size(), 4);
    // The unnamed fourth series, index 3, is numbered from 1 and so becomes "Series 4".
    QCOMPARE(series.at(3)->name(), QString("Series 4"));
    QCOMPARE(plot->findChild<QGridLayout*>("gridLayoutAll")->rowCount(), 4);
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(nameLabel(plot.get(), row)->text(), series.at(row)->name());
        QCOMPARE(nameLabel(plot.get(), row)->property("row").toInt(), row);
        QVERIFY(checkBox(plot.get(), row)->isChecked());
        QVERIFY(!checkBox(plot.get(), row)->isHidden());
        // Without a protocol every line keeps the chart's own colour, shown in its box.
        QCOMPARE(boxColour(plot.get(), row).rgba(), series.at(row)->color().rgba());
        // Each series stores a full-strength pen and a faded pen as dynamic properties; hovering
        // swaps between them, and both have width 2.
        const QPen defaultPen = series.at(row)->property("default-pen").value<QPen>();
        const QPen fadeinPen = series.at(row)->property("fadein-pen").value<QPen>();
        QCOMPARE(defaultPen.color(), series.at(row)->color());
        QCOMPARE(defaultPen.widthF(), 2.0);
        QCOMPARE(fadeinPen.color().rgb(), series.at(row)->color().rgb());
        QCOMPARE(fadeinPen.color().alpha(), 64); // 0.25 of 255, rounded
        QCOMPARE(fadeinPen.widthF(), 2.0);
    }
    // Different rows get different chart colours when no protocol assigns them.
    QVERIFY(series.at(0)->color() != series.at(1)->color());

    QVERIFY(!plot->findChild<QComboBox*>("cbox_Conditions")->isEnabled());
    QVERIFY(!plot->findChild<QPushButton*>("btn_Show")->isEnabled());
    QVERIFY(!plot->findChild<QPushButton*>("btn_Hide")->isEnabled());
    QCOMPARE(plot->findChild<QComboBox*>("cbox_Conditions")->count(), 0);
}

void TestLinePlot::coloursShareByCondition()
{
    auto plot = makePlot();
    const QStringList names{"A", "B", "A", "B"};
    for (const QString& name : names)
        plot->addData(ramp(8), name, Subject::Protocol::Condition::Block);
    // true turns on protocol mode: the combo lists the conditions and lines are coloured by
    // condition name.
    plot->plotAll({}, true);

    auto* combo = plot->findChild<QComboBox*>("cbox_Conditions");
    // "All" comes first, followed by each distinct name once, so four series with two names give
    // three items.
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(0), QString("All"));
    QCOMPARE(combo->itemData(0).toString(), QString("All"));
    QCOMPARE(combo->itemData(1).toString(), QString("A"));
    QCOMPARE(combo->itemData(2).toString(), QString("B"));

    // Two names: hues 0 * 222.49 / 2 = 0 and 1 * 222.49 / 2 = 111.2 -> 111; S 127, V 242.
    const QColor a = QColor::fromHsv(0, 127, 242);
    // The hue step is 222.49 divided by the number of distinct names; saturation 127 and value 242
    // are the same for every condition.
    const QColor b = QColor::fromHsv(111, 127, 242);
    const auto series = plot->lineSeries();
    for (int row = 0; row < 4; ++row) {
        // Rows 0 and 2 are "A" and rows 1 and 3 are "B", so same-named rows share both the line
        // and box colour.
        const QColor expected = names.at(row) == "A" ? a : b;
        QCOMPARE(series.at(row)->color().rgba(), expected.rgba());
        QCOMPARE(boxColour(plot.get(), row).rgba(), expected.rgba());
        const QPen defaultPen = series.at(row)->property("default-pen").value<QPen>();
        const QPen fadeinPen = series.at(row)->property("fadein-pen").value<QPen>();
        QCOMPARE(defaultPen.color().rgba(), expected.rgba());
        QCOMPARE(defaultPen.widthF(), 2.0);
        QCOMPARE(fadeinPen.color().rgb(), expected.rgb());
        QCOMPARE(fadeinPen.color().alpha(), 64);
    }
}

void TestLinePlot::conditionListSortedCaseSensitive()
{
    auto plot = makePlot();
    // "rest" appears twice, so there are three distinct names.
    for (const char* name : {"rest", "Task", "Beep", "rest"})
        plot->addData(ramp(5), name, Subject::Protocol::Condition::Block);
    plot->plotAll({}, true);
    auto* combo = plot->findChild<QComboBox*>("cbox_Conditions");
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemData(i).toString();
    // The sort is by code point: the uppercase "Beep" and "Task" come before the lowercase "rest".
    QCOMPARE(items, (QStringList{"All", "Beep", "Task", "rest"}));

    // Colours follow the order of first appearance (rest, Task, Beep), not the sorted list.
    const auto series = plot->lineSeries();
    QCOMPARE(series.at(0)->color().rgba(), QColor::fromHsv(0, 127, 242).rgba());
    QCOMPARE(series.at(1)->color().rgba(), QColor::fromHsv(74, 127, 242).rgba());  // 222.49 / 3 = 74.2
    QCOMPARE(series.at(2)->color().rgba(), QColor::fromHsv(148, 127, 242).rgba()); // 2 * 74.16 = 148.3
    // A repeated name reuses the colour of its first appearance.
    QCOMPARE(series.at(3)->color(), series.at(0)->color());
}

void TestLinePlot::showHideByCondition()
{
    auto plot = makePlot();
    for (const char* name : {"A", "B", "A", "B"})
        plot->addData(ramp(8), name, Subject::Protocol::Condition::Block);
    plot->plotAll({}, true);
    plot->show();
    // Clicks go through the window system layer, so the window must be exposed before any click or
    // move reaches its widgets.
    QVERIFY(QTest::qWaitForWindowExposed(plot.get()));

    auto* combo = plot->findChild<QComboBox*>("cbox_Conditions");
    auto* show = plot->findChild<QPushButton*>("btn_Show");
    auto* hide = plot->findChild<QPushButton*>("btn_Hide");

    // findData looks items up by their data, the condition name, not by the shown text.
    combo->setCurrentIndex(combo->findData("B"));
    // Hide with "B" selected hides only rows 1 and 3, the "B" lines.
    QTest::mouseClick(hide, Qt::LeftButton);
    QCOMPARE(visibility(plot.get()), (QVector<bool>{true, false, true, false}));
    // The legend check boxes are not touched.
    for (int row = 0; row < 4; ++row)
        QVERIFY(checkBox(plot.get(), row)->isChecked());

    // "All" hides every line. Show with "A" then brings back only rows 0 and 2 and leaves the "B"
    // lines hidden, and "All" with Show restores every line.
    combo->setCurrentIndex(combo->findData("All"));
    QTest::mouseClick(hide, Qt::LeftButton);
    QCOMPARE(visibility(plot.get()), (QVector<bool>{false, false, false, false}));
    combo->setCurrentIndex(combo->findData("A"));
    QTest::mouseClick(show, Qt::LeftButton);
    QCOMPARE(visibility(plot.get()), (QVector<bool>{true, false, true, false}));
    combo->setCurrentIndex(combo->findData("All"));
    QTest::mouseClick(show, Qt::LeftButton);
    QCOMPARE(visibility(plot.get()), (QVector<bool>{true, true, true, true}));

    // A legend check box hides and shows its own line only.
    QTest::mouseClick(checkBox(plot.get(), 2), Qt::LeftButton);
    QCOMPARE(visibility(plot.get()), (QVector<bool>{true, true, false, true}));
    QTest::mouseClick(checkBox(plot.get(), 2), Qt::LeftButton);
    QCOMPARE(visibility(plot.get()), (QVector<bool>{true, true, true, true}));
}

void TestLinePlot::hoverFadesOthers()
{
    auto plot = makePlot();
    for (const char* name : {"A", "B", "C"})
        plot->addData(ramp(8), name, Subject::Protocol::Condition::Block);
    plot->plotAll({}, true);
    plot->show();
    QVERIFY(QTest::qWaitForWindowExposed(plot.get()));
    const auto series = plot->lineSeries();
    // Reads the current pen alpha of all three lines at once.
    auto alphas = [&] { return QVector<int>{penAlpha(series[0]), penAlpha(series[1]), penAlpha(series[2])}; };
    QWidget* away = plot->chartView();

    // Starting on the chart view puts the pointer outside every label, so the next move gives the
    // label a real enter event.
    QTest::mouseMove(away, away->rect().center());
    QTest::mouseMove(nameLabel(plot.get(), 1), nameLabel(plot.get(), 1)->rect().center());
    // Hovering row 1 fades the other two lines to 64, while the hovered line keeps full alpha and
    // its width of 2.
    QCOMPARE(alphas(), (QVector<int>{64, 255, 64}));
    QCOMPARE(series[1]->pen().widthF(), 2.0);
    // Leaving the label restores every line to full alpha.
    QTest::mouseMove(away, away->rect().center());
    QCOMPARE(alphas(), (QVector<int>{255, 255, 255}));

    // The colour box hovers like the name.
    auto* box = plot->findChild<MyLabel*>("Colorbox2");
    QTest::mouseMove(box, box->rect().center());
    QCOMPARE(alphas(), (QVector<int>{64, 64, 255}));
    QTest::mouseMove(away, away->rect().center());
    QCOMPARE(alphas(), (QVector<int>{255, 255, 255}));

    // A line switched off in the legend is not highlighted when its name is hovered.
    QTest::mouseClick(checkBox(plot.get(), 0), Qt::LeftButton);
    QVERIFY(!series[0]->isVisible());
    QTest::mouseMove(nameLabel(plot.get(), 0), nameLabel(plot.get(), 0)->rect().center());
    // Not only is the hidden line left unhighlighted, the other lines are not faded either.
    QCOMPARE(alphas(), (QVector<int>{255, 255, 255}));
    QTest::mouseMove(away, away->rect().center());
    QCOMPARE(alphas(), (QVector<int>{255, 255, 255}));
}

void TestLinePlot::eventRows()
{
    auto plot = makePlot();
    plot->addData(ramp(8), "Rest", Subject::Protocol::Condition::Block);
    // An Event-type interval in row 1, between two blocks.
    plot->addData(ramp(8), "Beep", Subject::Protocol::Condition::Event);
    plot->addData(ramp(8), "Task", Subject::Protocol::Condition::Block);
    plot->plotAll({}, true);
    plot->show();
    QVERIFY(QTest::qWaitForWindowExposed(plot.get()));
    const auto series = plot->lineSeries();

    // Only the legend text carries the "Trigger: " prefix; the series keeps the bare name.
    QCOMPARE(nameLabel(plot.get(), 1)->text(), QString("Trigger: Beep"));
    QCOMPARE(series[1]->name(), QString("Beep"));
    // An event line starts hidden and has no visible check box. Its label and colour box have
    // mouse events switched off, which is why hovering them fades nothing.
    QVERIFY(!series[1]->isVisible());
    QVERIFY(checkBox(plot.get(), 1)->isHidden());
    QVERIFY(!nameLabel(plot.get(), 1)->mouseEventsEnabled());
    QVERIFY(!plot->findChild<MyLabel*>("Colorbox1")->mouseEventsEnabled());
    QCOMPARE(nameLabel(plot.get(), 0)->text(), QString("Rest"));

    // Hovering the trigger row does nothing.
    QTest::mouseMove(plot->chartView(), plot->chartView()->rect().center());
    QTest::mouseMove(nameLabel(plot.get(), 1), nameLabel(plot.get(), 1)->rect().center());
    QCOMPARE(penAlpha(series[0]), 255);
    QCOMPARE(penAlpha(series[2]), 255);

    // "All" + Show brings the trigger line up as well.
    auto* combo = plot->findChild<QComboBox*>("cbox_Conditions");
    combo->setCurrentIndex(combo->findData("All"));
    QTest::mouseClick(plot->findChild<QPushButton*>("btn_Show"), Qt::LeftButton);
    // The trigger line shows although its check box stays hidden.
    QVERIFY(series[1]->isVisible());
}

void TestLinePlot::undefinedValuesLeaveGaps_data()
{
    // Both NaN and infinity count as undefined: the second row breaks at the infinity at index 6.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    QTest::addColumn<std::vector<float>>("values");
    QTest::addColumn<QList<QList<QPointF>>>("runs"); // the points of each piece drawn
    // Each point's x is its index in the data and its y is the value.
    QTest::newRow("defined") << std::vector<float>{1, 2, 3} << QList<QList<QPointF>>{{{0, 1}, {1, 2}, {2, 3}}};
    // Traced: index 1 forms one run; the NaNs at 2 and 3 break it; 4 and 5 form a run; the
    // infinity at 6 breaks it; 7 forms a run; the NaN at 8 ends the data. That gives three pieces.
    QTest::newRow("gaps inside and at the ends") << std::vector<float>{nan, 1, nan, nan, 2, 3, inf, 4, nan}
                                                 << QList<QList<QPointF>>{{{1, 1}}, {{4, 2}, {5, 3}}, {{7, 4}}};
    // A line with no defined value still leaves one piece, holding no points.
    QTest::newRow("all undefined") << std::vector<float>{nan, nan} << QList<QList<QPointF>>{{}};
}

// Every run of defined values is its own piece of the line, so nothing joins across a gap;
// the pieces look and behave as the line they belong to.
void TestLinePlot::undefinedValuesLeaveGaps()
{
    QFETCH(std::vector<float>, values);
    QFETCH(QList<QList<QPointF>>, runs);
    auto plot = makePlot();
    // A fully defined line "A" of the same length lets the test tell its series apart from B's
    // pieces and check that it stays whole.
    plot->addData(ramp(int(values.size())), "A", Subject::Protocol::Condition::Block);
    plot->addData(values, "B", Subject::Protocol::Condition::Block);
    plot->plotAll({}, true);
    const QList<QLineSeries*> lines = plot->lineSeries();
    QCOMPARE(lines.size(), 2);
    QList<QLineSeries*> pieces;
    // The chart holds A's line and every piece of B. B's pieces are gathered in chart order, and
    // the first of them must be B's own series from lineSeries().
    for (QAbstractSeries* series : plot->chart()->series())
        if (series != lines[0])
            pieces << qobject_cast<QLineSeries*>(series);
    QCOMPARE(pieces.size(), runs.size());
    QCOMPARE(pieces.first(), lines[1]);
    for (int k = 0; k < runs.size(); ++k) {
        QCOMPARE(pieces[k]->pointsVector(), runs[k].toVector());
        QCOMPARE(pieces[k]->color(), lines[1]->color());
        // Each piece is attached to both the horizontal and the vertical axis, just like the line
        // it belongs to.
        QCOMPARE(pieces[k]->attachedAxes().size(), 2);
    }
    // The defined line beside it stays whole.
    QCOMPARE(lines[0]->count(), int(values.size()));

    plot->toggleLineSeries(1, 0);
    for (QLineSeries* piece : pieces)
        QVERIFY(!piece->isVisible());
    plot->toggleLineSeries(1, 2);
    plot->highlightLineSeries(0, true);
    for (QLineSeries* piece : pieces)
        QCOMPARE(piece->pen().color().alpha(), 64);
    plot->highlightLineSeries(0, false);
    for (QLineSeries* piece : pieces)
        QCOMPARE(piece->pen().color().alpha(), 255);
}

void TestLinePlot::tickCount_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("ticks");
    // Above 50 points the axis keeps 10 ticks; at 50 or fewer it has one tick per point, so 51
    // gives 10 and 50 gives 50.
    QTest::newRow("120 points -> 10") << 120 << 10;
    QTest::newRow("51 points -> 10") << 51 << 10;
    QTest::newRow("50 points -> 50") << 50 << 50;
    QTest::newRow("30 points -> 30") << 30 << 30;
}

void TestLinePlot::tickCount()
{
    QFETCH(int, points);
    auto plot = makePlot();
    plot->addData(ramp(points), "first", Subject::Protocol::Condition::Block);
    // The seven-point second line does not lower the tick count set by the first.
    plot->addData(ramp(7), "second is shorter", Subject::Protocol::Condition::Block);
    plot->plotAll({}, false);

    const auto horizontal = plot->chart()->axes(Qt::Horizontal);
    QCOMPARE(horizontal.size(), 1);
    auto* axis = qobject_cast<QValueAxis*>(horizontal.first());
    QVERIFY(axis);
    QTEST(axis->tickCount(), "ticks");
    // With no labels the horizontal axis is a value axis with integer labels titled "Voxels", and
    // the chart's own legend is hidden.
    QCOMPARE(axis->labelFormat(), QString("%i"));
    QCOMPARE(axis->titleText(), QString("Voxels"));
    const auto vertical = plot->chart()->axes(Qt::Vertical);
    QCOMPARE(vertical.size(), 1);
    QCOMPARE(vertical.first()->titleText(), QString("Clustering coefficient"));
    QVERIFY(!plot->chart()->legend()->isVisible());
}

void TestLinePlot::categoryLabels()
{
    auto plot = makePlot();
    const QStringList labels{"V1", "V2", "MT", "FEF"};
    plot->addData(ramp(4), "A", Subject::Protocol::Condition::Block);
    plot->addData(ramp(4, 1.f), "B", Subject::Protocol::Condition::Block);
    // With labels given, the horizontal axis becomes a category axis titled "VOIs", with its
    // labels turned 90 degrees.
    plot->plotAll(labels, false);

    const auto horizontal = plot->chart()->axes(Qt::Horizontal);
    QCOMPARE(horizontal.size(), 1);
    auto* axis = qobject_cast<QBarCategoryAxis*>(horizontal.first());
    QVERIFY(axis);
    QCOMPARE(axis->categories(), labels);
    QCOMPARE(axis->titleText(), QString("VOIs"));
    QCOMPARE(axis->labelsAngle(), 90);
    // The axis range runs from the first category to the last.
    QCOMPARE(axis->min(), QString("V1"));
    QCOMPARE(axis->max(), QString("FEF"));
    for (auto* series : plot->lineSeries())
        QVERIFY(series->attachedAxes().contains(axis));
}

void TestLinePlot::repeatedLabels()
{
    const QStringList labels{"V1", "V1", "MT", "V1"};
    // Categories on the axis must be distinct, so repeats are made unique with zero-width spaces
    // (U+200B). Removing those spaces gives back each original label, and the first occurrence is
    // left unchanged.
    const QStringList distinct = LinePlot::distinctCategories(labels);
    QCOMPARE(distinct.size(), 4);
    QCOMPARE(QSet<QString>(distinct.begin(), distinct.end()).size(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(QString(distinct.at(i)).remove(QChar(0x200B)), labels.at(i));
    QCOMPARE(distinct.at(0), QString("V1"));

    auto plot = makePlot();
    plot->addData(ramp(4), "A", Subject::Protocol::Condition::Block);
    plot->plotAll(labels, false);
    auto* axis = qobject_cast<QBarCategoryAxis*>(plot->chart()->axes(Qt::Horizontal).first());
    QVERIFY(axis);
    // All four positions stay on the axis, and the range ends at the last distinct label.
    QCOMPARE(axis->count(), 4);
    QCOMPARE(axis->max(), distinct.last());
}

void TestLinePlot::csvExport()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto plot = makePlot();
    // 0.1f is not exact in binary, so nine significant digits print it as 0.100000001, while
    // 1234567 is written without an exponent.
    plot->addData({0.5f, -1.25f, 3.f, 1234567.f, 0.1f}, "A", Subject::Protocol::Condition::Block);
    plot->addData({9.f, 9.f, 9.f, 9.f, 9.f}, "B", Subject::Protocol::Condition::Block);
    // The second "A" line is still its own row: rows follow legend order and are not grouped by
    // condition.
    plot->addData({7.f, 7.f, 7.f, 7.f, 7.f}, "A", Subject::Protocol::Condition::Block);
    plot->plotAll({}, true);

    // One line per series in legend order, nine significant digits, no trailing separator.
    const QByteArray expected("0.5,-1.25,3,1234567,0.100000001\n9,9,9,9,9\n7,7,7,7,7\n");
    const QString path = dir.filePath("line.csv");
    FileDialogSeen seen;
    acceptNextFileDialog(dir.path(), "line.csv", &seen);
    plot->saveCSV();
    QCOMPARE(seen.caption, QString("Save as..."));
    QCOMPARE(seen.filters, QStringList{"Comma-separated values (*.csv)"});
    QCOMPARE(seen.suffix, QString("csv"));
    // The test requires the dialog to carry the non-native option.
    QVERIFY(seen.nonNative);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected);
    file.close();

    // A name without suffix gets ".csv"; an existing file is truncated, not appended to.
    const QString bare = dir.filePath("again");
    QFile old(bare + ".csv");
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(200, 'x'));
    old.close();
    answerNextModal<QFileDialog>([&](QFileDialog* fd) {
        // No overwrite confirmation is asked for the existing again.csv, so answering the file
        // dialog is enough.
        fd->setOption(QFileDialog::DontConfirmOverwrite);
        chooseFile(fd, dir.path(), "again");
        static_cast<QDialog*>(fd)->accept();
    });
    plot->saveCSV();
    QVERIFY(old.open(QIODevice::ReadOnly));
    // The 200 bytes of 'x' are gone; the file now holds exactly the expected text.
    QCOMPARE(old.readAll(), expected);
}

void TestLinePlot::csvExportEverySeries_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("withEvents");
    QTest::newRow("one whole-run line") << 1 << 7 << false;
    // 18 intervals used to come out as their first line only, rounded to 6 digits.
    QTest::newRow("eighteen intervals") << 18 << 24 << false;
    // Trigger lines are hidden in the chart but still belong to the export.
    QTest::newRow("eighteen intervals, every third a trigger") << 18 << 24 << true;
}

// Every line reads back bit for bit as the value given, in the order of the legend, also
// where six digits would have rounded it (values spread over many magnitudes).
void TestLinePlot::csvExportEverySeries()
{
    QFETCH(int, lines);
    QFETCH(int, points);
    QFETCH(bool, withEvents);
    std::vector<std::vector<float>> given(lines, std::vector<float>(points));
    // A linear congruential step on an unsigned 32-bit value wraps modulo 2^32, so the values are
    // the same on every run; seeding with the line count makes the data rows differ from one
    // another.
    std::uint32_t state = 12345u + std::uint32_t(lines);
    for (auto& line : given) {
        for (float& v : line) {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits divided by 2^24 give a fraction in [0, 1) that a float holds
            // exactly.
            const float mantissa = float(state >> 8) / float(1u << 24); // 0 .. 1
            // state % 9 ranges over 0 to 8, so the exponent runs from -4 to 4.
            const int exponent = int(state % 9u) - 4;                   // 1e-4 .. 1e4
            // The lowest bit of the state chooses the sign.
            v = (state & 1u ? -1.f : 1.f) * mantissa * std::pow(10.f, float(exponent));
        }
    }
    auto plot = makePlot();
    for (int i = 0; i < lines; ++i) {
        const bool event = withEvents && i % 3 == 2;
        plot->addData(given[i], i % 2 ? "Task" : "Rest",
                      event ? Subject::Protocol::Condition::Event : Subject::Protocol::Condition::Block);
    }
    // Protocol mode is turned on only when there is more than one line.
    plot->plotAll({}, lines > 1);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    acceptNextFileDialog(dir.path(), "lines.csv");
    plot->saveCSV();
    QFile file(dir.filePath("lines.csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(content.endsWith('\n'));
    // The final newline is dropped before splitting so that no empty trailing row is counted. The
    // row count must equal all the lines, trigger lines included.
    const QList<QByteArray> rows = content.left(content.size() - 1).split('\n');
    QCOMPARE(rows.size(), lines);
    for (int i = 0; i < lines; ++i) {
        const QList<QByteArray> cells = rows.at(i).split(',');
        QCOMPARE(cells.size(), points);
        for (int k = 0; k < points; ++k) {
            bool ok = false;
            // Nine significant digits are enough to round-trip any float, so the value read back
            // must compare exactly equal to the value given.
            const float back = cells.at(k).toFloat(&ok);
            QVERIFY2(ok && back == given[i][k], qPrintable(QString("line %1, value %2: wrote %3 for %4")
                                                               .arg(i)
                                                               .arg(k)
                                                               .arg(QString::fromLatin1(cells.at(k)))
                                                               .arg(double(given[i][k]), 0, 'g', 12)));
        }
    }
}

void TestLinePlot::csvExportCancelled()
{
    QTemporaryDir dir;
    auto plot = makePlot();
    plot->addData({1.f, 2.f}, "A", Subject::Protocol::Condition::Block);
    plot->plotAll({}, false);
    answerNextModal<QFileDialog>([&](QFileDialog* fd) {
        chooseFile(fd, dir.path(), "never.csv");
        // Cancelling leaves saveCSV with no name, and later saveImage as well.
        fd->reject();
    });
    plot->saveCSV();
    answerNextModal<QFileDialog>([&](QFileDialog* fd) {
        chooseFile(fd, dir.path(), "never.png");
        fd->reject();
    });
    plot->saveImage();
    // Neither cancelled export may leave a file behind in the folder.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

void TestLinePlot::failedWritesAreReported()
{
    QTemporaryDir dir;
    auto plot = makePlot();
    plot->addData({1.f, 2.f}, "A", Subject::Protocol::Condition::Block);
    plot->plotAll({}, false);
    plot->show();
    QVERIFY(QTest::qWaitForWindowExposed(plot.get()));

    // The first pass exports CSV and the second exports an image, each to the same unwritable
    // place.
    for (const bool image : {false, true}) {
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // The "missing" subfolder does not exist in the temporary folder, so the file cannot be
        // opened for writing.
        acceptNextFileDialog(dir.path(), image ? "missing/chart.png" : "missing/line.csv");
        // The message box answer is set up before the save call, which is expected to report the
        // failure with a warning titled "Error".
        answerNextModal<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            icon = box->icon();
            box->accept();
        });
        if (image)
            plot->saveImage();
        else
            plot->saveCSV();
        QCOMPARE(title, QString("Error"));
        QCOMPARE(icon, QMessageBox::Warning);
    }
}

void TestLinePlot::imageExport()
{
    QTemporaryDir dir;
    auto plot = makePlot();
    plot->addData(ramp(10), "A", Subject::Protocol::Condition::Block);
    plot->plotAll({}, false);
    plot->show();
    QVERIFY(QTest::qWaitForWindowExposed(plot.get()));

    FileDialogSeen seen;
    // The bare name "chart" becomes chart.png through the dialog's default suffix.
    acceptNextFileDialog(dir.path(), "chart", &seen);
    plot->saveImage();
    QCOMPARE(seen.caption, QString("Save as..."));
    QCOMPARE(seen.filters, QStringList{"PNG (*.png)"});
    QCOMPARE(seen.suffix, QString("png"));

    QImage written(dir.filePath("chart.png"), "PNG");
    QVERIFY(!written.isNull());
    // The image is in device pixels: a view of 800 by 500 at a device pixel ratio of 2 is saved as
    // 1600 by 1000.
    QCOMPARE(written.size(), plot->chartView()->size() * plot->chartView()->devicePixelRatioF());
}

void TestLinePlot::contextMenu()
{
    auto plot = makePlot();
    plot->addData(ramp(10), "A", Subject::Protocol::Condition::Block);
    plot->plotAll({}, false);
    plot->show();
    QVERIFY(QTest::qWaitForWindowExposed(plot.get()));

    // Emitting the signal directly stands in for a right click at (40, 40) in the view's
    // coordinates.
    emit plot->chartView()->customContextMenuRequested(QPoint(40, 40));
    // The menu opens as a popup, so it is found as the active popup widget.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    QCOMPARE(texts, (QStringList{"Export to image...", "Export to CSV..."}));
    // The menu opens at the requested point mapped to global coordinates.
    QCOMPARE(menu->pos(), plot->chartView()->mapToGlobal(QPoint(40, 40)));
    // Closing the menu stops the popup from lingering into the next test.
    menu->close();
}

void TestLinePlot::timeseriesPlot()
{
    // This plot takes data without a condition type and is plotted from category names alone.
    TimeseriesLinePlot plot("Global efficiency", nullptr);
    QCOMPARE(plot.size(), QSize(800, 600));
    QCOMPARE(plot.findChild<QGroupBox*>("groupBox")->title(), QString("Legend"));
    plot.setWindowTitle("Global efficiency");
    plot.prepare();
    plot.addData({0.1f, 0.2f, 0.3f}, "earlier");
    plot.addData({0.4f, 0.5f, 0.45f}, "global efficiency");
    const QStringList categories{"Rest", "Task", "Rest"};
    plot.plotAll(categories);

    QCOMPARE(plot.chart()->title(), QString("<b>Global efficiency</b>"));
    // Both added series are in the chart, but lineSeries() gives only the last one added.
    QCOMPARE(plot.chart()->series().size(), 2);
    QCOMPARE(plot.lineSeries()->name(), QString("global efficiency"));
    QVERIFY(!plot.chart()->legend()->isVisible());
    const auto horizontal = plot.chart()->axes(Qt::Horizontal);
    QCOMPARE(horizontal.size(), 1);
    auto* axis = qobject_cast<QBarCategoryAxis*>(horizontal.first());
    QVERIFY(axis);
    // The category axis here is titled "Conditions" rather than "VOIs".
    QCOMPARE(axis->titleText(), QString("Conditions"));
    QCOMPARE(axis->labelsAngle(), 90);
    QVERIFY(plot.lineSeries()->attachedAxes().contains(axis));
    // Repeated condition names keep one category per interval, reading the same.
    QCOMPARE(axis->count(), 3);
    // Index 2 is the second "Rest", made distinct with zero-width spaces.
    QCOMPARE(axis->at(2).remove(QChar(0x200B)), QString("Rest"));
    QCOMPARE(axis->max(), axis->at(2));
    QCOMPARE(plot.chart()->axes(Qt::Vertical).first()->titleText(), QString("Global efficiency"));

    // No context menu in this window.
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    emit plot.chartView()->customContextMenuRequested(QPoint(20, 20));
    // Requesting a context menu opens no popup.
    QVERIFY(!QApplication::activePopupWidget());
}

void TestLinePlot::screenshot()
{
    // A protocol with two block conditions of two intervals each and one event.
    auto plot = std::make_unique<LinePlot>("Clustering coefficient", nullptr);
    plot->setWindowTitle("Clustering coefficient");
    plot->prepare();
    const QStringList vois{"V1 left", "V1 right", "MT left", "MT right", "FEF left", "FEF right", "IPS left"};
    // Each interval gives a condition name, its type and a base level for its values.
    const struct
    {
        const char* name;
        Type type;
        float offset;
    } intervals[] = {{"Rest", Subject::Protocol::Condition::Block, 0.20f},
                     {"Task", Subject::Protocol::Condition::Block, 0.45f},
                     {"Beep", Subject::Protocol::Condition::Event, 0.30f},
                     {"Rest", Subject::Protocol::Condition::Block, 0.25f},
                     {"Task", Subject::Protocol::Condition::Block, 0.50f}};
    for (const auto& interval : intervals) {
        std::vector<float> values;
        for (int i = 0; i < vois.size(); ++i)
            values.push_back(interval.offset + 0.05f * float((i * 3) % 5));
        plot->addData(values, interval.name, interval.type);
    }
    // Protocol mode with the VOI names as the horizontal categories.
    plot->plotAll(vois, true);
    plot->show();
    QVERIFY(QTest::qWaitForWindowExposed(plot.get()));
    // With the pointer on the chart, no legend label is hovered when the first screenshot is
    // taken.
    QTest::mouseMove(plot->chartView(), plot->chartView()->rect().center());
    // Pending events are handled first so the window is repainted before it is grabbed.
    QCoreApplication::processEvents();

    const QImage shot = plot->grab().toImage();
    // mkpath creates the screenshots folder if needed and also succeeds when it already exists.
    QDir().mkpath(VARNHOLT_BINARY_DIR "/screenshots");
    QVERIFY(shot.save(VARNHOLT_BINARY_DIR "/screenshots/lineplot_protocol.png"));

    // The Rest lines are drawn in their condition colour: pixels of that colour exist in the chart.
    const QColor rest = QColor::fromHsv(0, 127, 242);
    const QImage chart = plot->chartView()->grab().toImage();
    int restPixels = 0;
    for (int y = 0; y < chart.height(); ++y)
        for (int x = 0; x < chart.width(); ++x) {
            const QColor c = chart.pixelColor(x, y);
            // A tolerance below 8 on each channel still counts antialiased edge pixels that lie
            // close to the colour.
            restPixels += (qAbs(c.red() - rest.red()) < 8 && qAbs(c.green() - rest.green()) < 8 &&
                           qAbs(c.blue() - rest.blue()) < 8)
                              ? 1
                              : 0;
        }
    QVERIFY2(restPixels > 100, qPrintable(QString("%1 pixels in the Rest colour").arg(restPixels)));

    // Hovering "Task" fades the others: the screenshot shows the highlight.
    QTest::mouseMove(nameLabel(plot.get(), 1), nameLabel(plot.get(), 1)->rect().center());
    QCoreApplication::processEvents();
    QVERIFY(plot->grab().save(VARNHOLT_BINARY_DIR "/screenshots/lineplot_protocol_hover.png"));

    TimeseriesLinePlot timeseries("Global efficiency", nullptr);
    timeseries.setWindowTitle("Global efficiency");
    timeseries.prepare();
    timeseries.addData({0.41f, 0.52f, 0.39f, 0.55f}, "Global efficiency");
    // Repeated condition names here become four distinct categories.
    timeseries.plotAll({"Rest", "Task", "Rest", "Task"});
    timeseries.show();
    QVERIFY(QTest::qWaitForWindowExposed(&timeseries));
    QVERIFY(timeseries.grab().save(VARNHOLT_BINARY_DIR "/screenshots/timeserieslineplot.png"));
}

// QTEST_MAIN creates the application and runs each private slot as a test.
QTEST_MAIN(TestLinePlot)
#include "tst_lineplot.moc"
