// Circular plot window and the results dialog's connectogram launcher and options:
// interval slider, condition and spanning-tree hand-over, range filter, PNG export,
// closing and reopening.

#include "visfixtures.h"
#include "visresult.h"
#include "widgets/circularplot.h"
#include "widgets/circularplotwidget.h"
#include "widgets/mygraphicssimpletextitem.h"
#include "widgets/myslider.h"
#include "widgets/qxtspanslider.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGraphicsSimpleTextItem>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QSplineSeries>
#include <QtTest>

#include <cmath>
#include <limits>

// Needed so a Matrix can be a QTest data column and be read back with QFETCH in
// undefinedEntriesDrawNothing.
Q_DECLARE_METATYPE(Matrix)

using namespace QtCharts;
using Type = Subject::Protocol::Condition::Type;

namespace {

// Connections the widget drew, keyed by (row, column) of the upper triangle.
QMap<QPair<int, int>, QSplineSeries*> drawn(CircularPlotWidget* w)
{
    // The key pairs "emitting-to" first and "emitting-from" second, the (row, column) order with
    // row below column that checkShows looks up.
    QMap<QPair<int, int>, QSplineSeries*> out;
    for (QSplineSeries* s : w->connectionList())
        out.insert({s->property("emitting-to").toInt(), s->property("emitting-from").toInt()}, s);
    return out;
}

// The widget shows exactly the non-zero upper entries of m with their values, and
// marks red exactly the entries that `mask` holds (none for an empty mask).
void checkShows(CircularPlotWidget* w, const Matrix& m, const MatrixI& mask)
{
    // Walks the upper triangle only; a symmetric 5 by 5 matrix with no zero or undefined entry
    // gives 10 expected connections.
    const auto shown = drawn(w);
    int expected = 0;
    for (int r = 0; r < m.rows(); ++r) {
        for (int c = r + 1; c < m.cols(); ++c) {
            // Zero, NaN and infinite entries must have no series at all.
            if (m(r, c) == 0.0f || !std::isfinite(m(r, c))) {
                QVERIFY2(!shown.contains({r, c}),
                         qPrintable(QString("zero or undefined entry (%1,%2) drawn").arg(r).arg(c)));
                continue;
            }
            ++expected;
            QSplineSeries* s = shown.value({r, c});
            QVERIFY2(s, qPrintable(QString("entry (%1,%2) missing").arg(r).arg(c)));
            QCOMPARE(s->property("value").toFloat(), m(r, c));
            // An empty mask holds no tree entry; the size check keeps it from being indexed.
            const bool tree = mask.size() > 0 && mask(r, c) != 0;
            QVERIFY2(s->property("mst_sig").toBool() == tree,
                     qPrintable(QString("tree mark of (%1,%2) should be %3").arg(r).arg(c).arg(tree)));
            // Tree edges are drawn red, the others black with alpha 30.
            QCOMPARE(s->pen().color(), tree ? QColor(Qt::red) : QColor(0, 0, 0, 30));
        }
    }
    // Equal counts show that no series was drawn beyond the expected entries.
    QCOMPARE(shown.size(), expected);
}

CircularPlot* openConnectogram(vis::Result& result)
{
    // No button means no window; returning null lets the caller's QVERIFY fail instead of
    // dereferencing.
    auto* button = result.dialog->findChild<QPushButton*>("btn_CircularPlotConnMtx");
    if (!button)
        return nullptr;
    // The click creates the window on first use and shows it again afterwards; it is a child of
    // the results dialog, where findChild finds it.
    button->click();
    return result.dialog->findChild<CircularPlot*>();
}

// Three intervals: A at 1, B at 21, A at 41, each with its own matrix.
vis::Result threeIntervals(Type typeOfB, bool trees)
{
    // Distinct seeds give each interval its own values, so showing the wrong matrix is seen in the
    // compared values.
    std::vector<Matrix> matrices{vis::sampleMatrix(5, 1), vis::sampleMatrix(5, 2), vis::sampleMatrix(5, 3)};
    // Zeroing the symmetric pair leaves the third matrix 9 of 10 connections, so a wrong pick
    // shows in the count too.
    matrices[2](0, 1) = matrices[2](1, 0) = 0.0f; // the third differs in shape too
    // Condition A gets two intervals and B one; makeResult gives each ten volumes.
    return vis::makeResult(vis::regionNames(5), matrices,
                           {{1, "A", Type::Block}, {21, "B", typeOfB}, {41, "A", Type::Block}}, trees);
}

void releaseSliderAt(MySlider* slider, int position)
{
    // Holding the slider down first makes the change a drag move, which the window does not redraw
    // on.
    slider->setSliderDown(true);
    slider->setValue(position);
    slider->setSliderDown(false); // emits sliderReleased()
}

} // namespace

// Each test builds its own result or plot data; the windows come from the results dialog's
// connectogram button or are built directly from plot data.
class TestCircularPlot : public QObject
{
    Q_OBJECT

private slots:
    void wholeRunHasNoSlider();
    void wholeRunMarksItsSpanningTree();
    void sliderFollowsIntervals();
    void dragRedrawsOnRelease();
    void redrawsWhenValueSettles_data();
    void redrawsWhenValueSettles();
    void labelsObeyShowLabelsAfterRedraws();
    void undefinedEntriesDrawNothing_data();
    void undefinedEntriesDrawNothing();
    void triggerIntervalShowsCaption();
    void displayRangeFilters();
    void exportSavesConnectogramOnly();
    void exportCancelledWritesNothing();
    void closingHidesAndReports();
    void dialogOpensOneWindow();
    void dialogForwardsOptions();
    void optionsIgnoredWithoutWindow();
    void withoutResultDialogNothingHappens();
    void drawsWhatItIsGiven_data();
    void drawsWhatItIsGiven();
    void screenshots();
};

void TestCircularPlot::wholeRunHasNoSlider()
{
    const Matrix m = vis::sampleMatrix(6, 11);
    vis::Result result = vis::makeResult(vis::regionNames(6), {m}, {}, false);
    CircularPlot* window = openConnectogram(result);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // A whole-run result has no intervals, so the interval slider is hidden.
    QVERIFY(!window->conditionSlider()->isVisible());
    checkShows(window->circularWidget(), m, MatrixI());
    // One label per region: six.
    QCOMPARE(window->circularWidget()->labelItemList().size(), 6);
    QCOMPARE(window->windowTitle(), QString("Connectivity Plot"));
}

void TestCircularPlot::wholeRunMarksItsSpanningTree()
{
    const Matrix m = vis::sampleMatrix(6, 12);
    vis::Result result = vis::makeResult(vis::regionNames(6), {m}, {}, true);
    QVERIFY(result.object->hasMST());
    const std::vector<MatrixI> trees = result.object->mstBinary();
    QCOMPARE(trees.size(), size_t(1));
    // The mask from mstBinary has non-zero entries, so checkShows checks real red marks and not
    // only their absence.
    QVERIFY(trees[0].cwiseAbs().sum() > 0);
    CircularPlot* window = openConnectogram(result);
    QVERIFY(window);
    checkShows(window->circularWidget(), m, trees[0]);
}

void TestCircularPlot::sliderFollowsIntervals()
{
    vis::Result result = threeIntervals(Type::Block, true);
    const std::vector<Matrix> matrices = result.object->connectivityMatrix();
    const std::vector<MatrixI> trees = result.object->mstBinary();
    QCOMPARE(trees.size(), size_t(3));
    CircularPlot* window = openConnectogram(result);
    QVERIFY(window);
    MySlider* slider = window->conditionSlider();
    QVERIFY(slider->isVisible());
    // The slider shows one condition name per interval in onset order, with values from 1 to 3,
    // and starts on the first interval.
    QCOMPARE(slider->strings(), (QStringList{"A", "B", "A"}));
    QCOMPARE(slider->minimum(), 1);
    QCOMPARE(slider->maximum(), 3);
    checkShows(window->circularWidget(), matrices[0], trees[0]);

    // Slider values count from 1 and matrices from 0: value 3 shows matrix 2.
    releaseSliderAt(slider, 3);
    checkShows(window->circularWidget(), matrices[2], trees[2]);
    releaseSliderAt(slider, 2);
    checkShows(window->circularWidget(), matrices[1], trees[1]);
}

void TestCircularPlot::dragRedrawsOnRelease()
{
    vis::Result result = threeIntervals(Type::Block, false);
    const std::vector<Matrix> matrices = result.object->connectivityMatrix();
    CircularPlot* window = openConnectogram(result);
    QVERIFY(window);
    MySlider* slider = window->conditionSlider();
    // A call from anything but the slider is ignored.
    QMetaObject::invokeMethod(window, "valueChanged");
    // The direct call did not change the plot: the first interval is still shown.
    checkShows(window->circularWidget(), matrices[0], MatrixI());

    // A real drag of the handle with the mouse, released at the last position.
    window->resize(700, 800);
    // The handle position depends on real geometry, so the window gets a size and waits to be
    // shown.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    slider->setValue(1);
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->value();
    option.sliderValue = slider->value();
    // The handle rectangle comes from the slider's style with an option set from the slider's own
    // range and value, so the press lands on the handle.
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, handle.center());
    // QTest::mouseMove carries no button state on widgets; a drag needs it.
    QMouseEvent drag(QEvent::MouseMove, QPointF(slider->width() - 2, handle.center().y()), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(slider, &drag);
    // While the handle is held the plot stays on the first interval.
    checkShows(window->circularWidget(), matrices[0], MatrixI());
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() - 2, handle.center().y()));
    QCOMPARE(slider->value(), 3);
    // Release settles the value at the far right, 3, and redraws the third interval.
    checkShows(window->circularWidget(), matrices[2], MatrixI());
}

void TestCircularPlot::redrawsWhenValueSettles_data()
{
    // How the value is moved from the first interval, and where it settles.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("settled");
    // One arrow step moves 1 to 2, End jumps to the last value 3, and one wheel notch and one
    // groove click each move one step.
    QTest::newRow("arrow key") << "right" << 2;
    QTest::newRow("page key") << "pageup" << 2; // a page is one interval
    QTest::newRow("end key") << "end" << 3;
    QTest::newRow("wheel") << "wheel" << 2;
    QTest::newRow("groove click") << "groove" << 2;
}

void TestCircularPlot::redrawsWhenValueSettles()
{
    QFETCH(QString, how);
    QFETCH(int, settled);
    vis::Result result = threeIntervals(Type::Block, false);
    const std::vector<Matrix> matrices = result.object->connectivityMatrix();
    CircularPlot* window = openConnectogram(result);
    QVERIFY(window);
    window->resize(700, 800);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* intervalLabel = window->findChild<QLabel*>("lbl_Interval");
    QVERIFY(intervalLabel && intervalLabel->isVisible());
    // The label shows the interval's condition and onset volume.
    QCOMPARE(intervalLabel->text(), QString("A, onset volume 1"));

    MySlider* slider = window->conditionSlider();
    // Key clicks go to the focused widget.
    slider->setFocus();
    if (how == "right") {
        QTest::keyClick(slider, Qt::Key_Right);
    } else if (how == "pageup") {
        QTest::keyClick(slider, Qt::Key_PageUp);
    } else if (how == "end") {
        QTest::keyClick(slider, Qt::Key_End);
    } else if (how == "wheel") {
        const QPoint at = slider->rect().center();
        // An angle delta of 120 is one wheel notch; the upward notch moves the value up one step.
        QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &wheel);
    } else {
        // On the groove, right of the handle and away from it.
        const QPoint at(slider->width() - 3, slider->height() / 2);
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, at);
    }
    QCOMPARE(slider->value(), settled);
    // Value 2 shows matrix 1, value 3 matrix 2.
    checkShows(window->circularWidget(), matrices[size_t(settled - 1)], MatrixI());
    QCOMPARE(intervalLabel->text(), settled == 2 ? QString("B, onset volume 21") : QString("A, onset volume 41"));
}

void TestCircularPlot::labelsObeyShowLabelsAfterRedraws()
{
    vis::Result result = threeIntervals(Type::Block, false);
    CircularPlot* window = openConnectogram(result);
    QVERIFY(window);
    CircularPlotWidget* widget = window->circularWidget();
    auto* showLabels = result.dialog->findChild<QCheckBox*>("chkBox_CircPlot_ShowLabels");
    QVERIFY(showLabels);
    const auto visibleLabels = [widget] {
        int n = 0;
        for (auto* item : widget->labelItemList())
            n += item->isVisible() ? 1 : 0;
        return n;
    };
    // Checking first makes the uncheck emit toggled whatever the box's state was, so the labels
    // are hidden through the dialog.
    showLabels->setChecked(true);
    showLabels->setChecked(false);
    QCOMPARE(visibleLabels(), 0);
    releaseSliderAt(window->conditionSlider(), 2); // a new interval
    // A new interval redraws the plot, yet keeps one label per region: five.
    QCOMPARE(widget->labelItemList().size(), 5);
    QCOMPARE(visibleLabels(), 0);
    window->resize(window->width() + 40, window->height() + 30); // labels placed anew
    // Lets the resize be handled, which places the labels anew.
    QTest::qWait(20);
    QCOMPARE(visibleLabels(), 0);
    showLabels->setChecked(true);
    QCOMPARE(visibleLabels(), 5);
    releaseSliderAt(window->conditionSlider(), 3);
    // The next interval keeps the labels shown.
    QCOMPARE(visibleLabels(), 5);
}

void TestCircularPlot::undefinedEntriesDrawNothing_data()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::addColumn<Matrix>("matrix");
    QTest::addColumn<int>("connections");
    // Every entry undefined, so nothing is drawn.
    Matrix allNan = Matrix::Constant(5, 5, nan); // a constant run or a too-short interval
    QTest::newRow("all undefined") << allNan << 0;
    Matrix empty = vis::sampleMatrix(5, 7); // sample entries are all non-zero
    // NaN row and column 3 remove the four pairs holding region 3 from the ten of a 5 by 5 matrix,
    // leaving six.
    empty.row(3).setConstant(nan);          // a region without voxels
    empty.col(3).setConstant(nan);
    QTest::newRow("empty region") << empty << 6;
    Matrix infinite = vis::sampleMatrix(5, 8);
    // One infinite pair removes one of ten connections, leaving nine.
    infinite(0, 4) = infinite(4, 0) = std::numeric_limits<float>::infinity();
    QTest::newRow("infinite entry") << infinite << 9;
}

void TestCircularPlot::undefinedEntriesDrawNothing()
{
    QFETCH(Matrix, matrix);
    QFETCH(int, connections);
    ResultPlotData data;
    data.labels = vis::regionNames(5);
    data.matrices.push_back(matrix);
    CircularPlot window(std::move(data));
    // Built from plot data alone, with no results dialog; labels are set before the first plot, as
    // in drawsWhatItIsGiven.
    window.setLabels();
    window.plotFirst();
    checkShows(window.circularWidget(), matrix, MatrixI());
    QCOMPARE(window.circularWidget()->connectionList().size(), connections);
}

void TestCircularPlot::triggerIntervalShowsCaption()
{
    vis::Result result = threeIntervals(Type::Event, true);
    const std::vector<Matrix> matrices = result.object->connectivityMatrix();
    const std::vector<MatrixI> trees = result.object->mstBinary();
    CircularPlot* window = openConnectogram(result);
    QVERIFY(window);
    CircularPlotWidget* widget = window->circularWidget();

    // B is an event condition: its interval shows a caption and no connections.
    releaseSliderAt(window->conditionSlider(), 2);
    QVERIFY(widget->conditionTextItem());
    QVERIFY(widget->conditionTextItem()->isVisible());
    QCOMPARE(widget->conditionTextItem()->text(), QString("Trigger \"B\""));
    QVERIFY(widget->connectionList().isEmpty());

    releaseSliderAt(window->conditionSlider(), 3);
    QVERIFY(!widget->conditionTextItem()->isVisible());
    // The third interval is a block of A again: the caption hides and the matrix is drawn with its
    // tree.
    checkShows(widget, matrices[2], trees[2]);
}

void TestCircularPlot::displayRangeFilters()
{
    const Matrix m = vis::sampleMatrix(8, 5);
    vis::Result result = vis::makeResult(vis::regionNames(8), {m}, {}, false);
    CircularPlot* window = openConnectogram(result);
    QVERIFY(window);
    auto* spanner = result.dialog->findChild<QxtSpanSlider*>("widget_CircPlot_Spanner");
    QVERIFY(spanner);
    // Span 200 to 800 is shown as 0.2 to 0.8, and only values strictly between stay visible.
    spanner->setSpan(200, 800);
    int visible = 0;
    for (QSplineSeries* s : window->circularWidget()->connectionList()) {
        const double v = s->property("value").toDouble();
        QCOMPARE(s->isVisible(), v > 0.2 && v < 0.8);
        visible += s->isVisible() ? 1 : 0;
    }
    // At least one connection on each side of the range shows that the filter hid some and not
    // all.
    QVERIFY(visible > 0 && visible < window->circularWidget()->connectionList().size());
    QCOMPARE(result.dialog->findChild<QLabel*>("lbl_Spanner_Low")->text(), QString("0.2"));
    QCOMPARE(result.dialog->findChild<QLabel*>("lbl_Spanner_Upper")->text(), QString("0.8"));

    // A new interval plot shows all its connections again.
    window->plotFirst();
    // Drawing anew resets the filter's visibility.
    for (QSplineSeries* s : window->circularWidget()->connectionList())
        QVERIFY(s->isVisible());
}

void TestCircularPlot::exportSavesConnectogramOnly()
{
    vis::Result result = threeIntervals(Type::Block, false);
    CircularPlot* window = openConnectogram(result);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());

    QString caption;
    QStringList filters;
    answerNextModal<QMenu>([](QMenu* menu) {
        // The context menu holds only the export action.
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QString("Export to image..."));
        // Down selects the first and only action, Return triggers it.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // The file dialog opens once the menu has closed; answer it then.
    QTimer::singleShot(0, [&] {
        answerNextModal<QFileDialog>([&](QFileDialog* dialog) {
            caption = dialog->windowTitle();
            filters = dialog->nameFilters();
            dialog->setDirectory(tmp.path());
            // The name has no suffix; the PNG filter adds ".png", which is the file checked below.
            dialog->selectFile("connectogram");
            static_cast<QDialog*>(dialog)->accept();
        });
    });
    // Emitting the signal directly opens the menu without a real right click.
    emit window->customContextMenuRequested(QPoint(50, 50));

    QCOMPARE(caption, QString("Save as..."));
    QCOMPARE(filters, QStringList{"PNG (*.png)"});
    const QString path = tmp.filePath("connectogram.png");
    QVERIFY2(QFile::exists(path), qPrintable(path));
    QImage image(path);
    QVERIFY(!image.isNull());
    // The connectogram alone: the widget's size, not the window's with its slider.
    QCOMPARE(image.size(), window->circularWidget()->size());
    QVERIFY(image.height() < window->height());
}

void TestCircularPlot::exportCancelledWritesNothing()
{
    vis::Result result = threeIntervals(Type::Block, false);
    CircularPlot* window = openConnectogram(result);
    QVERIFY(window);
    QTemporaryDir tmp;
    answerNextModal<QFileDialog>([&](QFileDialog* dialog) {
        dialog->setDirectory(tmp.path());
        dialog->selectFile("never");
        // Rejecting cancels after a file was named, so nothing may be written.
        static_cast<QDialog*>(dialog)->reject();
    });
    window->saveImage();
    // No file in the temporary directory: the cancelled export wrote nothing.
    QVERIFY(QDir(tmp.path()).entryList(QDir::Files).isEmpty());
}

void TestCircularPlot::closingHidesAndReports()
{
    vis::Result result = threeIntervals(Type::Block, false);
    CircularPlot* window = openConnectogram(result);
    QVERIFY(window);
    // The guard turns null if close() deletes the window, which the check below rules out.
    QPointer<CircularPlot> guard(window);
    auto* options = result.dialog->findChild<QGroupBox*>("groupbox_CircularPlot");
    QVERIFY(options->isEnabled());
    QSignalSpy closing(window, &CircularPlot::closingWindow);

    // The window is left on interval 3, so reopening can show whether it keeps its last plot.
    releaseSliderAt(window->conditionSlider(), 3);
    QVERIFY(window->close());
    QCOMPARE(closing.count(), 1);
    QVERIFY(guard);
    QVERIFY(!window->isVisible());
    // With the window closed, its options group in the results dialog is disabled.
    QVERIFY(!options->isEnabled());

    // Reopening shows the same window with its last plot, and enables the options again.
    QCOMPARE(openConnectogram(result), window);
    QVERIFY(window->isVisible());
    QVERIFY(options->isEnabled());
    QCOMPARE(window->conditionSlider()->value(), 3);
    checkShows(window->circularWidget(), result.object->connectivityMatrix()[2], MatrixI());
    window->close();
    // Each close emits closingWindow once: two closes, two signals.
    QCOMPARE(closing.count(), 2);
}

void TestCircularPlot::dialogOpensOneWindow()
{
    vis::Result result = threeIntervals(Type::Block, false);
    auto* button = result.dialog->findChild<QPushButton*>("btn_CircularPlotConnMtx");
    button->click();
    // A second click shows the existing window rather than making another.
    button->click();
    QCOMPARE(result.dialog->findChildren<CircularPlot*>().size(), 1);
    CircularPlot* window = result.dialog->findChild<CircularPlot*>();
    QVERIFY(window->isVisible());
    QCOMPARE(window->parent(), result.dialog.get());
    // Without delete-on-close a closed window is only hidden, so the dialog can reopen it.
    QVERIFY(!window->testAttribute(Qt::WA_DeleteOnClose));
}

void TestCircularPlot::dialogForwardsOptions()
{
    vis::Result result = threeIntervals(Type::Block, false);
    CircularPlot* window = openConnectogram(result);
    QVERIFY(window);
    CircularPlotWidget* widget = window->circularWidget();
    auto& dialog = *result.dialog;

    dialog.findChild<QCheckBox*>("chkBox_CircPlot_ShowLabels")->setChecked(false);
    // Unchecking the box in the dialog hides every label in the window.
    QVERIFY(!widget->labelsVisible());
    for (auto* label : widget->labelItemList())
        QVERIFY(!label->isVisible());

    dialog.findChild<QSpinBox*>("sBox_CircPlot_NodesSize")->setValue(23);
    QCOMPARE(widget->nodeSeries()->markerSize(), 23.0);

    dialog.findChild<QDoubleSpinBox*>("sBox_CircPlot_ThicknessMultiplier")->setValue(7.5);
    QCOMPARE(widget->thicknessMultiplier(), 7.5f);
    for (QSplineSeries* s : widget->connectionList())
        QCOMPARE(s->pen().width(), int(7.5f * s->property("value").toFloat()));

    dialog.findChild<QDoubleSpinBox*>("dsBox_CircPlot_EdgesThickness")->setValue(4.5);
    QCOMPARE(widget->fixedThickness(), 4.5f);
    dialog.findChild<QCheckBox*>("chkBox_CircPlot_ConnWeights")->setChecked(false);
    QVERIFY(!widget->useWeights());
    for (QSplineSeries* s : widget->connectionList())
        QCOMPARE(s->pen().width(), 4);

    dialog.findChild<QCheckBox*>("chkBox_CircPlot_ConnColors")->setChecked(true);
    QVERIFY(widget->colorizeEdges());
    // Colored edges take each series' own "cmap-color".
    for (QSplineSeries* s : widget->connectionList())
        QCOMPARE(s->pen().color(), s->property("cmap-color").value<QColor>());
}

void TestCircularPlot::optionsIgnoredWithoutWindow()
{
    vis::Result result = threeIntervals(Type::Block, false);
    auto& dialog = *result.dialog;
    // The group is disabled, but the slots may still be reached by signal.
    dialog.circularPlot_toggleLabels(false);
    dialog.circularPlot_setNodesSize(20);
    dialog.circularPlot_toggleUseWeights(false);
    dialog.circularPlot_thicknessMultiplierChanged(2.0);
    dialog.circularPlot_setFixedThickness(3.0);
    dialog.circularPlot_toggleColorizeEdges(true);
    // The calls open no window and leave the group disabled.
    QVERIFY(!dialog.findChild<CircularPlot*>());
    QVERIFY(!dialog.findChild<QGroupBox*>("groupbox_CircularPlot")->isEnabled());

    // The window starts from its own defaults, not from earlier option changes.
    CircularPlot* window = openConnectogram(result);
    QVERIFY(window);
    QVERIFY(window->circularWidget()->labelsVisible());
    // A new window uses its own defaults: labels shown, multiplier 5 and no coloring.
    QCOMPARE(window->circularWidget()->thicknessMultiplier(), 5.0f);
    QVERIFY(!window->circularWidget()->colorizeEdges());
}

void TestCircularPlot::withoutResultDialogNothingHappens()
{
    CircularPlot window;
    window.setLabels();
    // With no plot data, drawing adds no connection and no node series.
    window.plotFirst();
    QVERIFY(window.circularWidget()->connectionList().isEmpty());
    QVERIFY(!window.circularWidget()->nodeSeries());

    ConnectivityObjectUI empty(nullptr);
    // A results dialog without a result object opens no window.
    empty.plotCircular(false);
    QVERIFY(!empty.findChild<CircularPlot*>());
}

void TestCircularPlot::drawsWhatItIsGiven_data()
{
    QTest::addColumn<int>("intervals");
    QTest::addColumn<bool>("withTrees");
    QTest::newRow("whole run") << 0 << false;
    QTest::newRow("whole run with its tree") << 0 << true;
    QTest::newRow("three intervals with trees") << 3 << true;
}

// No results dialog needed: the window draws the matrices, trees and intervals it is given.
void TestCircularPlot::drawsWhatItIsGiven()
{
    QFETCH(int, intervals);
    QFETCH(bool, withTrees);
    ResultPlotData data;
    data.labels = vis::regionNames(5);
    // A whole run still has one matrix, so at least one is built.
    const int count = std::max(intervals, 1);
    for (int k = 0; k < count; ++k) {
        data.matrices.push_back(vis::sampleMatrix(5, 40 + k));
        if (withTrees)
            data.trees.push_back(vis::spanningTreeMask(data.matrices.back()));
    }
    const QStringList names{"A", "B", "C"};
    // Intervals start at 1, 21 and 41 and are named A, B and C.
    for (int k = 0; k < intervals; ++k)
        data.intervals.push_back({1 + 20 * k, names.at(k), Type::Block});
    // A copy kept before the data is moved into the window, so the expectations can still be read.
    const ResultPlotData given = data;

    CircularPlot window(std::move(data));
    window.setLabels();
    window.plotFirst();
    // isVisibleTo works on the window that is never shown: the slider is meant to be visible only
    // when there are intervals.
    QCOMPARE(window.conditionSlider()->isVisibleTo(&window), intervals > 0);
    checkShows(window.circularWidget(), given.matrices[0], withTrees ? given.trees[0] : MatrixI());
    QCOMPARE(window.circularWidget()->labelItemList().size(), 5);
    if (intervals > 0) {
        QCOMPARE(window.conditionSlider()->strings(), names.mid(0, intervals));
        releaseSliderAt(window.conditionSlider(), intervals);
        // The last interval shows the last matrix and tree.
        checkShows(window.circularWidget(), given.matrices.back(), given.trees.back());
    }
}

void TestCircularPlot::screenshots()
{
    std::vector<Matrix> matrices;
    for (int k = 0; k < 4; ++k)
        matrices.push_back(vis::sampleMatrix(8, 20 + k));
    vis::Result result = vis::makeResult(
        vis::regionNames(8), matrices,
        {{1, "Rest", Type::Block}, {21, "Motor", Type::Block}, {41, "Rest", Type::Block}, {61, "Visual", Type::Block}},
        true);
    CircularPlot* window = openConnectogram(result);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Value 2 shows the "Motor" interval in the screenshot.
    releaseSliderAt(window->conditionSlider(), 2);
    QVERIFY(vis::saveAndCheck(window, vis::screenshotDir() + "/circularplot_window.png"));
    result.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(result.dialog.get()));
    QVERIFY(vis::saveAndCheck(result.dialog.get(), vis::screenshotDir() + "/results_dialog_visualization.png"));

    // Undefined entries: an empty region (its row and column) and a one-volume interval.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Matrix> undefined{vis::sampleMatrix(8, 30), Matrix::Constant(8, 8, nan), vis::sampleMatrix(8, 31)};
    // NaN row and column 5 leave an 8-region matrix without any pair of region 5.
    undefined[0].row(5).setConstant(nan);
    undefined[0].col(5).setConstant(nan);
    vis::Result partly =
        vis::makeResult(vis::regionNames(8), undefined,
                        {{1, "Rest", Type::Block}, {21, "Cue", Type::Block}, {22, "Motor", Type::Block}}, false);
    CircularPlot* second = openConnectogram(partly);
    QVERIFY(second);
    QVERIFY(QTest::qWaitForWindowExposed(second));
    QCOMPARE(second->circularWidget()->connectionList().size(), 21); // 28 pairs less region 5's 7
    QVERIFY(vis::saveAndCheck(second, vis::screenshotDir() + "/circularplot_empty_region.png"));
    // Set without holding the slider down, so the value settles and the all-NaN second interval is
    // drawn at once.
    second->conditionSlider()->setValue(2);
    // Every entry of the second interval is undefined, so nothing is drawn.
    QVERIFY(second->circularWidget()->connectionList().isEmpty());
    QVERIFY(vis::saveAndCheck(second, vis::screenshotDir() + "/circularplot_undefined_interval.png"));
}

QTEST_MAIN(TestCircularPlot)
#include "tst_circularplot.moc"
