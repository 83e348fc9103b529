// Timings of the visualisation windows on the GUI thread:
//  - one connectogram plotting pass for a fully connected 10-node matrix,
//  - fillTable + colorizeMatrix + fillOverview of the matrix browser for 116 nodes,
//  - the longest gap between event-loop turns while browsing intervals, cells and the
//    overview of a 116-node result and while stepping through connectogram intervals.
// Prints medians and maxima; the goal for each is under 100 ms.

#include "tests/widgets/visfixtures.h"
#include "tests/widgets/visresult.h"
#include "widgets/circularplot.h"
#include "widgets/circularplotwidget.h"
#include "widgets/myslider.h"
#include "widgets/viewmatrix.h"
#include "widgets/viewmatrixtable.h"

#include <QGraphicsView>
#include <QGridLayout>
#include <QPushButton>
#include <QtTest>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using Type = Subject::Protocol::Condition::Type;

namespace {

// Averages the two middle values for even counts and returns 0 for an empty vector.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

double maximum(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

double msSince(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1.0e6;
}

// CPU time of the GUI thread: on a machine shared by many jobs the wall clock also
// counts the time spent waiting for a core.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1.0e3 + ts.tv_nsec / 1.0e6;
}

// The goal is judged on the maximum, not the median.
void report(const char* what, const std::vector<double>& samples)
{
    std::printf("%-58s median %8.2f ms   max %8.2f ms   (n=%zu, goal < 100 ms: %s)\n", what, median(samples),
                maximum(samples), samples.size(), maximum(samples) < 100.0 ? "met" : "missed");
}

void reportCpu(const char* what, const std::vector<double>& samples)
{
    std::printf("%-58s median %8.2f ms   max %8.2f ms   (thread CPU time)\n", what, median(samples), maximum(samples));
}

// Runs `steps` one after another from the event loop, `gapMs` apart, and returns the
// longest time the GUI thread went without turning the loop (the worst stall a user
// would feel), measured by a zero-interval heartbeat timer.
double longestStall(const std::vector<std::function<void()>>& steps, int gapMs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 worst = 0;
    QTimer heartbeat;
    // The zero-interval timer fires on every event-loop turn, recording the gap since the previous
    // turn. A step that blocks the loop shows up as one long gap.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    heartbeat.start(0);
    QEventLoop loop;
    for (size_t k = 0; k < steps.size(); ++k)
        QTimer::singleShot(static_cast<int>((k + 1) * gapMs), steps[k]);
    // Quitting two gaps after the last step leaves the last step time to finish and be measured.
    QTimer::singleShot(static_cast<int>((steps.size() + 2) * gapMs), &loop, &QEventLoop::quit);
    loop.exec();
    heartbeat.stop();
    return worst / 1.0e6;
}

} // namespace

int main(int argc, char** argv)
{
    // Falls back to the offscreen platform when neither a platform nor a display is set, so the
    // benchmark can run headless.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int repeats = 25;
    // The load average is printed because wall times on a shared machine depend on it.
    std::printf("machine load: %s\n", qPrintable(QString::fromLatin1([] {
                    QFile f("/proc/loadavg");
                    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
                }())));

    // 1. Connectogram pass, 10 nodes, all 45 connections.
    {
        CircularPlotWidget widget;
        QStringList names = vis::regionNames(10);
        widget.setLabels(names);
        widget.resize(660, 660);
        widget.show();
        (void)QTest::qWaitForWindowExposed(&widget);
        const Matrix m = vis::sampleMatrix(10, 1);
        std::vector<double> pass, passPaint, passCpu, passPaintCpu;
        for (int k = 0; k < repeats; ++k) {
            QElapsedTimer t;
            t.start();
            const double cpu = threadCpuMs();
            // The same timer and CPU start serve both samples, so the repaint figures include the
            // plotting pass.
            widget.plotMatrix(m);
            pass.push_back(msSince(t));
            passCpu.push_back(threadCpuMs() - cpu);
            widget.viewport()->repaint();
            passPaint.push_back(msSince(t));
            passPaintCpu.push_back(threadCpuMs() - cpu);
            // Pending events are handled between repeats so that they do not fall into the next
            // timed pass.
            QApplication::processEvents();
        }
        report("connectogram pass, 10 nodes fully connected", pass);
        reportCpu("  same", passCpu);
        report("connectogram pass + repaint", passPaint);
        reportCpu("  same", passPaintCpu);
        std::printf("   (%d connections, %d label items kept)\n", widget.connectionList().size(),
                    widget.labelItemList().size());
    }

    // 2. Matrix browser fill, 116 nodes.
    {
        vis::Result result = vis::makeResult(vis::regionNames(116), {vis::sampleMatrix(116, 2)}, {}, false);
        // Clicking the button opens the matrix browser, which is then found as a child of the
        // dialog.
        result.dialog->findChild<QPushButton*>("btn_PlotConnMtx")->click();
        auto* browser = result.dialog->findChild<ViewMatrix*>();
        (void)QTest::qWaitForWindowExposed(browser);
        std::vector<double> fill, table, colour, overview, fillPaint, fillCpu, fillPaintCpu;
        for (int k = 0; k < repeats; ++k) {
            // The table and overview are cleared and pending events flushed before each repeat, so
            // every fill starts from empty.
            browser->clearTable();
            browser->clearOverview();
            QApplication::processEvents();
            QElapsedTimer t;
            t.start();
            const double cpu = threadCpuMs();
            browser->fillTable();
            // a, b and c are cumulative stamps; their differences give the time of each of the
            // three stages.
            const double a = msSince(t);
            browser->colorizeMatrix();
            const double b = msSince(t);
            browser->fillOverview();
            const double c = msSince(t);
            fillCpu.push_back(threadCpuMs() - cpu);
            browser->repaint();
            fillPaint.push_back(msSince(t));
            fillPaintCpu.push_back(threadCpuMs() - cpu);
            table.push_back(a);
            colour.push_back(b - a);
            overview.push_back(c - b);
            fill.push_back(c);
        }
        report("browser fillTable, 116 nodes", table);
        report("browser colorizeMatrix, 116 nodes", colour);
        report("browser fillOverview, 116 nodes", overview);
        report("browser fillTable+colorizeMatrix+fillOverview, 116 nodes", fill);
        reportCpu("  same", fillCpu);
        report("browser fill + repaint", fillPaint);
        reportCpu("  same", fillPaintCpu);
    }

    // 3. Longest GUI stall while browsing a 116-node result with six intervals.
    {
        std::vector<Matrix> matrices;
        std::vector<vis::Interval> intervals;
        const char* names[] = {"Rest", "Motor", "Visual"};
        for (int k = 0; k < 6; ++k) {
            matrices.push_back(vis::sampleMatrix(116, 10 + k));
            // Six intervals starting at volumes 1, 21, ..., 101, with the three names repeating.
            intervals.push_back({1 + 20 * k, names[k % 3], Type::Block});
        }
        vis::Result result = vis::makeResult(vis::regionNames(116), matrices, intervals, false);
        result.dialog->findChild<QPushButton*>("btn_PlotConnMtx")->click();
        auto* browser = result.dialog->findChild<ViewMatrix*>();
        (void)QTest::qWaitForWindowExposed(browser);
        auto* grid = browser->findChild<QGridLayout*>("gridLayout_Conditions");
        auto* table = browser->findChild<ViewMatrixTable*>("tableMatrix");
        auto* overview = browser->findChild<QGraphicsView*>("graphicsView");

        std::vector<std::function<void()>> steps;
        for (int k = 0; k < 6; ++k) {
            // Each of the six rounds clicks the widget at row k, column 1 of the conditions grid,
            // hovers over ten cells, then clicks the overview.
            steps.push_back([grid, k] { QTest::mouseClick(grid->itemAtPosition(k, 1)->widget(), Qt::LeftButton); });
            for (int cell = 0; cell < 10; ++cell) {
                // Moves over the cell (cell, cell + 1), just above the diagonal.
                steps.push_back([table, cell] {
                    QTest::mouseMove(table->viewport(), table->visualItemRect(table->item(cell, cell + 1)).center());
                });
            }
            steps.push_back([overview, k] {
                // Scene point (10 * (100 - 10k) + 5, 10 * 15k + 5): (1005, 5) for k = 0 and (505,
                // 755) for k = 5.
                QTest::mouseClick(overview->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  overview->mapFromScene(QPointF(10 * (100 - 10 * k) + 5, 10 * (15 * k) + 5)));
            });
        }
        std::vector<double> stalls;
        // Three complete runs of all 72 steps; report shows the median and maximum of the three
        // worst stalls.
        for (int run = 0; run < 3; ++run)
            stalls.push_back(longestStall(steps, 15));
        report("longest GUI stall browsing 116 nodes x 6 intervals", stalls);
    }

    // 4. Longest GUI stall stepping through connectogram intervals (10 nodes, 8 intervals).
    {
        std::vector<Matrix> matrices;
        std::vector<vis::Interval> intervals;
        for (int k = 0; k < 8; ++k) {
            matrices.push_back(vis::sampleMatrix(10, 40 + k));
            intervals.push_back({1 + 20 * k, k % 2 ? "Task" : "Rest", Type::Block});
        }
        vis::Result result = vis::makeResult(vis::regionNames(10), matrices, intervals, true);
        result.dialog->findChild<QPushButton*>("btn_CircularPlotConnMtx")->click();
        auto* window = result.dialog->findChild<CircularPlot*>();
        (void)QTest::qWaitForWindowExposed(window);
        MySlider* slider = window->conditionSlider();
        std::vector<std::function<void()>> steps;
        for (int k = 0; k < 24; ++k) {
            steps.push_back([slider, k] {
                // The value is set while the slider is held down and then released.
                slider->setSliderDown(true);
                // 1 + (3k mod 8) gives 1, 4, 7, 2, 5, 8, 3, 6 for k = 0..7, so every 24 steps
                // visit each of the 8 intervals three times, in jumps.
                slider->setValue(1 + (k * 3) % 8);
                slider->setSliderDown(false);
            });
        }
        std::vector<double> stalls;
        for (int run = 0; run < 3; ++run)
            stalls.push_back(longestStall(steps, 20));
        report("longest GUI stall stepping connectogram intervals", stalls);
    }
    return 0;
}
