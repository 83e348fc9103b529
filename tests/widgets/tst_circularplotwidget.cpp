// Connectogram widget and jet colour map: layout, connections, hover, filter, widths,
// colours, spanning-tree marking and the trigger caption.

#include "visfixtures.h"
#include "widgets/circularplotwidget.h"
#include "widgets/colormap.h"
#include "widgets/mygraphicssimpletextitem.h"

#include <QGraphicsSimpleTextItem>
#include <QScrollBar>
#include <QtCharts/QChart>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QSplineSeries>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace QtCharts;
using Type = Subject::Protocol::Condition::Type;

namespace {

// Marks an undefined matrix entry; each test that puts it in a matrix expects no connection to be
// drawn for it.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Returns the connection whose "emitting-from" and "emitting-to" properties match, or nullptr. The
// tests always pass the larger node index as from, e.g. entry m(0, 2) is found with
// connectionOf(w, 2, 0).
QSplineSeries* connectionOf(CircularPlotWidget& w, int from, int to)
{
    for (QSplineSeries* s : w.connectionList()) {
        if (s->property("emitting-from").toInt() == from && s->property("emitting-to").toInt() == to)
            return s;
    }
    return nullptr;
}

// Collects the shown connections as (to, from) pairs, so each pair reads (smaller index, larger
// index) and can be compared with literals such as {0, 2}.
QSet<QPair<int, int>> visibleConnections(CircularPlotWidget& w)
{
    QSet<QPair<int, int>> out;
    for (QSplineSeries* s : w.connectionList()) {
        if (s->isVisible())
            out.insert({s->property("emitting-to").toInt(), s->property("emitting-from").toInt()});
    }
    return out;
}

// Wraps a spanning-tree mask as the "mst" plot option, flattened in the matrix's storage order.
// The masks used here are symmetric, so row-major and column-major storage give the same vector.
QVariant mstOption(const MatrixI& mask)
{
    QVariantHash options;
    options.insert("mst", QVariant::fromValue(std::vector<int>(mask.data(), mask.data() + mask.size())));
    return options;
}

} // namespace

// Qt Test runs each private slot as a test case. A slot ending in _data supplies rows to the test
// of the same name, which reads each row with QFETCH.
class TestCircularPlotWidget : public QObject
{
    Q_OBJECT

private slots:
    void jetColour_data();
    void jetColour();
    void nodeLayoutAndControlPoints();
    void labelOrderAndPlacement_data();
    void labelOrderAndPlacement();
    void allZeroMatrixDrawsNodesOnly();
    void singleNode();
    void connectionsSortedByWeight();
    void penWidthsFollowWeights_data();
    void penWidthsFollowWeights();
    void widthUpdateModes();
    void filterUsesStrictBounds();
    void nanConnectionHoverShowsNothing();
    void hoverFadesOthersAndShowsValue();
    void labelHoverIsolatesNode();
    void labelHoverByPointer();
    void mstStaysRedThroughFadeAndColour();
    void colourMapAndFadeIn();
    void triggerCaptionAndBack();
    void optionsSurvivePasses();
    void wheelDoesNotScroll();
    void resizeReplacesLabels();
    void screenshots();
};

// The expected values fit a trapezoid that is 1 for |t| <= 0.25 and falls by 2 per unit to 0 at
// |t| = 0.75. For x = 0.2, red = trapezoid(-0.3) = 0.9 and blue = trapezoid(0.7) = 0.1.
void TestCircularPlotWidget::jetColour_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("r");
    QTest::addColumn<double>("g");
    QTest::addColumn<double>("b");
    // Channel = trapezoid(x - 0.5), trapezoid(x), trapezoid(x + 0.5), worked by hand.
    QTest::newRow("-1 dark blue") << -1.0 << 0.0 << 0.0 << 0.5;
    QTest::newRow("0 green") << 0.0 << 0.5 << 1.0 << 0.5;
    QTest::newRow("1 dark red") << 1.0 << 0.5 << 0.0 << 0.0;
    QTest::newRow("0.5 orange") << 0.5 << 1.0 << 0.5 << 0.0;
    QTest::newRow("-0.5 blue-cyan") << -0.5 << 0.0 << 0.5 << 1.0;
    QTest::newRow("0.2 flat green") << 0.2 << 0.9 << 1.0 << 0.1;
    // At 1.3 each shifted argument is at least 0.8, past the point where the trapezoid reaches 0,
    // so all three channels are 0.
    QTest::newRow("beyond 1.25 black") << 1.3 << 0.0 << 0.0 << 0.0;
    QTest::newRow("below -1.25 black") << -1.3 << 0.0 << 0.0 << 0.0;
    // NaN must still give a valid opaque colour, namely black, rather than an invalid QColor.
    QTest::newRow("NaN black") << std::numeric_limits<double>::quiet_NaN() << 0.0 << 0.0 << 0.0;
}

void TestCircularPlotWidget::jetColour()
{
    QFETCH(double, x);
    QFETCH(double, r);
    QFETCH(double, g);
    QFETCH(double, b);
    const QColor c = Colormap::jet(x);
    QVERIFY(c.isValid());
    // A tolerance of 1e-4 allows for the float-to-channel rounding inside QColor; the message
    // prints the actual channel when the check fails.
    QVERIFY2(std::abs(c.redF() - r) < 1e-4, qPrintable(QString::number(c.redF())));
    QVERIFY2(std::abs(c.greenF() - g) < 1e-4, qPrintable(QString::number(c.greenF())));
    QVERIFY2(std::abs(c.blueF() - b) < 1e-4, qPrintable(QString::number(c.blueF())));
    QCOMPARE(c.alpha(), 255);
}

void TestCircularPlotWidget::nodeLayoutAndControlPoints()
{
    CircularPlotWidget w;
    QStringList names{"A", "B", "C", "D"};
    w.setLabels(names);
    Matrix m = Matrix::Zero(4, 4);
    m(0, 2) = m(2, 0) = 0.5f;
    // Only m(0, 2) is non-zero, so exactly one curve is drawn, between nodes 0 and 2.
    w.plotMatrix(m);

    // Four nodes, a quarter turn apart, the first one a quarter turn from angle 0.
    const double r = 640.0 / 3.0;
    // Positions are in value space with y up, counter-clockwise from +x: node 0 at 90 degrees
    // (top), then 180, 270 and 0 degrees, each at radius 640/3 around (320, 320).
    const QVector<QPointF> expected{{320, 320 + r}, {320 - r, 320}, {320, 320 - r}, {320 + r, 320}};
    QCOMPARE(w.nodePositions().size(), 4);
    QVERIFY(w.nodeSeries());
    QCOMPARE(w.nodeSeries()->count(), 4);
    for (int k = 0; k < 4; ++k) {
        const QPointF p = w.nodePositions().at(k);
        QVERIFY2(std::abs(p.x() - expected[k].x()) < 1e-3 && std::abs(p.y() - expected[k].y()) < 1e-3,
                 qPrintable(QString("node %1 at (%2, %3)").arg(k).arg(p.x()).arg(p.y())));
        // The dot series must hold the very same points as nodePositions, in node order.
        QCOMPARE(w.nodeSeries()->at(k), p);
    }

    // The curve runs from node c through a control point halfway from the chord's
    // midpoint toward (320, 330), to node r.
    QSplineSeries* s = connectionOf(w, 2, 0);
    QVERIFY(s);
    // Exactly three points: start node, control point and end node.
    QCOMPARE(s->count(), 3);
    QCOMPARE(s->at(0), w.nodePositions().at(2));
    QCOMPARE(s->at(2), w.nodePositions().at(0));
    const QPointF mid = (expected[0] + expected[2]) / 2.0; // (320, 320)
    const QPointF control = s->at(1);
    // Nodes 0 and 2 are opposite each other, so the midpoint is (320, 320). The control point is
    // then (320 + 0/2, 320 + 10/2) = (320, 325).
    QVERIFY(std::abs(control.x() - (mid.x() + (320 - mid.x()) / 2)) < 1e-3);
    QVERIFY(std::abs(control.y() - 325.0) < 1e-3);
}

void TestCircularPlotWidget::labelOrderAndPlacement_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QList<int>>("shown");
    // Item y runs down while value y runs up: position i is the mirror of node i and
    // lies beside node n-i-2; the last position is on the mirror axis.
    QTest::newRow("n=4") << 4 << QList<int>{2, 1, 0, 3};
    QTest::newRow("n=5") << 5 << QList<int>{3, 2, 1, 0, 4};
    QTest::newRow("n=2") << 2 << QList<int>{0, 1};
}

void TestCircularPlotWidget::labelOrderAndPlacement()
{
    QFETCH(int, n);
    QFETCH(QList<int>, shown);
    CircularPlotWidget w;
    QStringList names;
    for (int k = 0; k < n; ++k)
        names << QString("Region %1").arg(k);
    w.setLabels(names);
    // A constant non-zero matrix makes every label visible and relevant.
    w.plotMatrix(Matrix::Constant(n, n, 0.3f));

    const auto& items = w.labelItemList();
    QCOMPARE(items.size(), n);
    for (int i = 0; i < n; ++i) {
        QCOMPARE(items[i]->toPlainText(), names[shown[i]]);
        // The "index" property is what label hovering uses to pick the node, so it must match the
        // shown text.
        QCOMPARE(items[i]->property("index").toInt(), shown[i]);
        QVERIFY(items[i]->isVisible());
        // Each label lies outside the circle, beside the node it names (in item space).
        const QPointF node = w.nodePositions().at(shown[i]);
        // The node's value-space y is flipped into item space as the test writes it, 660 - y - 20.
        // The 140 tolerance is then measured against where the node appears.
        const QPointF mirrored(node.x(), 660.0 - node.y() - 20.0);
        const QPointF itemPos = items[i]->pos();
        const QPointF fromCentre = itemPos - QPointF(330, 330);
        // Labels are measured from (330, 330) in item space and must lie farther out than the node
        // radius 640/3.
        QVERIFY2(std::hypot(fromCentre.x(), fromCentre.y()) > 640.0 / 3.0,
                 qPrintable(QString("label %1 inside the circle").arg(i)));
        QVERIFY2(std::hypot(itemPos.x() - mirrored.x(), itemPos.y() - mirrored.y()) < 140.0,
                 qPrintable(QString("label %1 far from its node").arg(i)));
    }
}

void TestCircularPlotWidget::allZeroMatrixDrawsNodesOnly()
{
    CircularPlotWidget w;
    QStringList names{"a", "b", "c", "d"};
    w.setLabels(names);
    // No entry passes, so only the dot series is added and no curve.
    w.plotMatrix(Matrix::Zero(4, 4));
    QVERIFY(w.connectionList().isEmpty());
    QVERIFY(w.nodeSeries());
    QCOMPARE(w.nodeSeries()->count(), 4);
    // Only the node series is in the chart; no empty connection series is left behind.
    QCOMPARE(w.chart()->series().size(), 1);
    QCOMPARE(w.labelItemList().size(), 4);
}

void TestCircularPlotWidget::singleNode()
{
    CircularPlotWidget w;
    QStringList names{"only"};
    w.setLabels(names);
    // The diagonal is never drawn, so a 1x1 matrix gives a dot and a label but no curve.
    w.plotMatrix(Matrix::Constant(1, 1, 1.0f));
    QVERIFY(w.connectionList().isEmpty());
    QCOMPARE(w.nodeSeries()->count(), 1);
    QCOMPARE(w.labelItemList().size(), 1);
    QCOMPARE(w.labelItemList().first()->toPlainText(), QString("only"));
}

void TestCircularPlotWidget::connectionsSortedByWeight()
{
    CircularPlotWidget w;
    QStringList names{"a", "b", "c", "d"};
    w.setLabels(names);
    Matrix m(4, 4);
    // Upper-triangle entries: (0,1)=0.9, (0,2)=0.1, (0,3)=NaN, (1,2)=0.5, (1,3)=0.3, (2,3)=0.
    m << 0, 0.9f, 0.1f, kNaN, //
        0.9f, 0, 0.5f, 0.3f,  //
        0.1f, 0.5f, 0, 0,     //
        kNaN, 0.3f, 0, 0;
    w.plotMatrix(m);
    // Four defined non-zero upper entries; the zero at (2, 3) and the undefined (0, 3) give none.
    QCOMPARE(w.connectionList().size(), 4);
    QVERIFY(!connectionOf(w, 3, 2));
    QVERIFY(!connectionOf(w, 3, 0));
    QList<double> order;
    for (QSplineSeries* s : w.connectionList())
        order << s->property("value").toDouble();
    QCOMPARE(order.size(), 4);
    for (int k = 1; k < order.size(); ++k)
        QVERIFY2(order[k - 1] <= order[k], "connections not in ascending order");
    // The float cast compares against 0.9f exactly, avoiding a double-versus-float mismatch.
    QCOMPARE(float(order.last()), 0.9f);
    // Series are added in that order, so the strongest is drawn last (before the dots).
    const QList<QAbstractSeries*> drawn = w.chart()->series();
    // Four connections plus the node series give five series, with the dots at the end and the
    // heaviest connection at index 3.
    QCOMPARE(drawn.size(), 5);
    QCOMPARE(drawn.at(3), static_cast<QAbstractSeries*>(w.connectionList().last()));
    QCOMPARE(drawn.last(), static_cast<QAbstractSeries*>(w.nodeSeries()));
}

void TestCircularPlotWidget::penWidthsFollowWeights_data()
{
    QTest::addColumn<float>("weight");
    QTest::addColumn<int>("width");
    // Expected width is the truncation of 5 * weight: 0.95 gives 0, 3.0 gives 3 and 5.0 gives 5.
    QTest::newRow("0.19 truncates to 0") << 0.19f << 0;
    QTest::newRow("0.6 gives 3") << 0.6f << 3;
    QTest::newRow("1 gives 5") << 1.0f << 5;
    // 5 * -0.6 = -3; the expected drawn width is 0 while "pen-width" still holds the unrounded -3.
    QTest::newRow("negative is thinnest") << -0.6f << 0;
    QTest::newRow("NaN draws nothing") << kNaN << 0;
}

void TestCircularPlotWidget::penWidthsFollowWeights()
{
    QFETCH(float, weight);
    QFETCH(int, width);
    CircularPlotWidget w;
    QStringList names{"a", "b"};
    w.setLabels(names);
    Matrix m = Matrix::Zero(2, 2);
    m(0, 1) = weight;
    w.plotMatrix(m);
    if (std::isnan(weight)) { // undefined: no connection to give a width
        QVERIFY(w.connectionList().isEmpty());
        return;
    }
    QCOMPARE(w.connectionList().size(), 1);
    QSplineSeries* s = w.connectionList().first();
    QCOMPARE(s->pen().width(), width);
    // The stored "pen" property must carry the same width as the live pen, since later updates
    // restore from it.
    QCOMPARE(s->property("pen").value<QPen>().width(), width);
    const float product = 5.0f * weight;
    QCOMPARE(s->property("pen-width").toFloat(), product); // unrounded
    // The map colour is kept on the series even though the default pen stays faint black until
    // colouring is switched on.
    QCOMPARE(s->property("cmap-color").value<QColor>(), Colormap::jet(weight));
    QCOMPARE(s->property("default-color").value<QColor>(), QColor(0, 0, 0, 30));
    QCOMPARE(s->pen().color(), QColor(0, 0, 0, 30));
}

void TestCircularPlotWidget::widthUpdateModes()
{
    CircularPlotWidget w;
    QStringList names{"a", "b", "c"};
    w.setLabels(names);
    Matrix m = Matrix::Zero(3, 3);
    m(0, 1) = 0.25f;
    m(1, 2) = 0.8f;
    w.plotMatrix(m);
    QSplineSeries* weak = connectionOf(w, 1, 0);
    QSplineSeries* strong = connectionOf(w, 2, 1);

    // With multiplier 10, 0.25 gives 2.5, truncated to 2, and 0.8 gives 8.
    w.setThicknessMultiplier(10.0);
    QCOMPARE(weak->pen().width(), 2);
    QCOMPARE(strong->pen().width(), 8);

    w.setUseWeights(false);
    // With weights off each connection takes the fixed value; 3.5 truncates to 3 for both, while
    // "pen-width" keeps 3.5.
    w.setFixedThickness(3.5f);
    QCOMPARE(weak->pen().width(), 3);
    QCOMPARE(strong->pen().width(), 3);
    QCOMPARE(weak->property("pen-width").toFloat(), 3.5f);

    // A new pass with weights off keeps the default pen's width until the next update.
    w.plotMatrix(m);
    QCOMPARE(connectionOf(w, 1, 0)->pen().width(), 1);
    w.updateEdgesWidth();
    QCOMPARE(connectionOf(w, 1, 0)->pen().width(), 3);
}

void TestCircularPlotWidget::filterUsesStrictBounds()
{
    CircularPlotWidget w;
    QStringList names{"a", "b", "c", "d", "e"};
    w.setLabels(names);
    // Values exactly representable in single precision, so the bounds are hit exactly.
    Matrix m = Matrix::Zero(5, 5);
    // 0.25, 0.375, 0.5 and 0.75 are exact binary fractions, so a comparison at a bound cannot be
    // tipped by rounding.
    m(0, 1) = 0.25f;
    m(0, 2) = 0.375f;
    m(0, 3) = 0.5f;
    m(0, 4) = kNaN;
    m(1, 2) = 0.75f;
    w.plotMatrix(m);

    // Strict bounds keep only 0.25 < v < 0.5: 0.375 stays, 0.25 and 0.5 are hidden, and 0.75 is
    // above the range.
    w.filterWeights(0.25, 0.5);
    // Both bounds exclude; the undefined entry has no connection to filter.
    QCOMPARE(visibleConnections(w), (QSet<QPair<int, int>>{{0, 2}}));
    QVERIFY(!connectionOf(w, 4, 0));
    // The "filtered-out" flag records the filter's verdict separately from visibility, so hover
    // code can tell filtered curves apart.
    QCOMPARE(connectionOf(w, 1, 0)->property("filtered-out").toBool(), true);
    QCOMPARE(connectionOf(w, 3, 0)->property("filtered-out").toBool(), true);
    QCOMPARE(connectionOf(w, 2, 0)->property("filtered-out").toBool(), false);

    // A range of 0 to 1 shows every defined connection again and clears the flags.
    w.filterWeights(0.0, 1.0);
    QCOMPARE(visibleConnections(w).size(), 4);
    QCOMPARE(connectionOf(w, 1, 0)->property("filtered-out").toBool(), false);
}

void TestCircularPlotWidget::nanConnectionHoverShowsNothing()
{
    CircularPlotWidget w;
    QStringList names{"a", "b", "c"};
    w.setLabels(names);
    Matrix m = Matrix::Zero(3, 3);
    m(0, 1) = kNaN;
    m(1, 2) = 0.6f;
    w.plotMatrix(m);
    // The undefined entry draws nothing that could be hovered; the defined one still shows.
    QVERIFY(!connectionOf(w, 1, 0));
    QCOMPARE(w.connectionList().size(), 1);
    QSplineSeries* other = connectionOf(w, 2, 1);
    QVERIFY(other);
    // The remaining curve keeps the default faint colour; nothing was faded.
    QCOMPARE(other->pen().color(), QColor(0, 0, 0, 30));
    // The value text may not exist yet; either way nothing is shown.
    QVERIFY(!w.valueTextItem() || !w.valueTextItem()->isVisible());
}

void TestCircularPlotWidget::hoverFadesOthersAndShowsValue()
{
    CircularPlotWidget w;
    QStringList names{"a", "b", "c"};
    w.setLabels(names);
    Matrix m = Matrix::Zero(3, 3);
    m(0, 1) = 0.6f;
    m(1, 2) = 0.123456789f;
    w.plotMatrix(m);
    QSplineSeries* hovered = connectionOf(w, 2, 1);
    QSplineSeries* other = connectionOf(w, 1, 0);

    // The test emits the series' own hovered signal at the control point, as a pointer over the
    // curve would.
    emit hovered->hovered(hovered->at(1), true);
    QVERIFY(w.valueTextItem()->isVisible());
    // QString::number with its defaults gives six significant digits, so 0.123456789 shows as
    // 0.123457.
    QCOMPARE(w.valueTextItem()->text(), QString("0.123457"));
    QCOMPARE(w.valueTextItem()->pos(), w.chart()->mapToPosition(hovered->at(1), hovered));
    QCOMPARE(hovered->pen().color(), QColor(Qt::blue));
    QCOMPARE(hovered->pen().width(), 0);
    // The other connection fades to alpha 10 but keeps its width 3 (0.6 * 5).
    QCOMPARE(other->pen().color(), QColor(0, 0, 0, 10));
    QCOMPARE(other->pen().width(), 3);

    // Leaving restores alpha 30 on every connection and hides the value.
    emit hovered->hovered(hovered->at(1), false);
    QVERIFY(!w.valueTextItem()->isVisible());
    QCOMPARE(other->pen().color(), QColor(0, 0, 0, 30));
    QCOMPARE(hovered->pen().color(), QColor(0, 0, 0, 30));

    // A series that is not one of this plot's connections does not react.
    QSplineSeries stranger;
    stranger << QPointF(0, 0) << QPointF(1, 1) << QPointF(2, 0);
    stranger.setProperty("value", 0.7);
    // A foreign series and nullptr are both ignored: no value text and no fading.
    w.highlightEdge(&stranger, true);
    w.highlightEdge(nullptr, true);
    QVERIFY(!w.valueTextItem()->isVisible());
    QCOMPARE(other->pen().color(), QColor(0, 0, 0, 30));

    // A hidden (filtered) connection does not react.
    w.filterWeights(0.5, 1.0);
    emit hovered->hovered(hovered->at(1), true);
    QVERIFY(!w.valueTextItem()->isVisible());
    QCOMPARE(other->pen().color(), QColor(0, 0, 0, 30));
}

void TestCircularPlotWidget::labelHoverIsolatesNode()
{
    CircularPlotWidget w;
    QStringList names{"a", "b", "c", "d"};
    w.setLabels(names);
    Matrix m = Matrix::Constant(4, 4, 0.4f);
    // Six pairs among four nodes give six connections; only (0, 3) is heavier, at 0.9.
    m(0, 3) = m(3, 0) = 0.9f;
    w.plotMatrix(m);
    QCOMPARE(w.connectionList().size(), 6);

    // Label at position 0 names node 2.
    MyGraphicsSimpleTextItem* label = w.labelItemList().at(0);
    QCOMPARE(label->property("index").toInt(), 2);
    emit label->hovering(true);
    // Only the three connections that touch node 2 stay visible.
    QCOMPARE(visibleConnections(w), (QSet<QPair<int, int>>{{0, 2}, {1, 2}, {2, 3}}));
    emit label->hovering(false);
    QCOMPARE(visibleConnections(w).size(), 6);

    // With a value filter, only the node's connections that the filter allows stay, and
    // leaving restores exactly what the filter allows.
    w.filterWeights(0.5, 1.0);
    MyGraphicsSimpleTextItem* label0 = w.labelItemList().at(2); // names node 0
    QCOMPARE(label0->property("index").toInt(), 0);
    emit label0->hovering(true);
    QCOMPARE(visibleConnections(w), (QSet<QPair<int, int>>{{0, 3}}));
    emit label0->hovering(false);
    QCOMPARE(visibleConnections(w), (QSet<QPair<int, int>>{{0, 3}}));

    // Nodes outside the graph are ignored.
    w.hoveringLabel(-1, true);
    w.hoveringLabel(4, true);
    QCOMPARE(visibleConnections(w), (QSet<QPair<int, int>>{{0, 3}}));
}

void TestCircularPlotWidget::labelHoverByPointer()
{
    CircularPlotWidget w;
    QStringList names{"North", "West", "South", "East"};
    w.setLabels(names);
    w.resize(660, 660);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.plotMatrix(Matrix::Constant(4, 4, 0.5f));
    QCOMPARE(w.labelItemList().size(), 4);

    MyGraphicsSimpleTextItem* label = w.labelItemList().at(1); // names node 1
    const int j = label->property("index").toInt();
    const QPointF centre = label->mapToScene(label->boundingRect().center());
    const QPoint inView = w.mapFromScene(centre);
    // The pointer first moves to a corner away from the labels, so the next move is a real entry
    // into the label.
    QTest::mouseMove(w.viewport(), QPoint(5, 5));
    QTest::mouseMove(w.viewport(), inView);
    // QTRY_VERIFY spins the event loop until the hover state arrives from the scene.
    QTRY_VERIFY(label->isHovered());
    for (QSplineSeries* s : w.connectionList()) {
        // A connection touches node j if j is at either end.
        const bool touches = s->property("emitting-from").toInt() == j || s->property("emitting-to").toInt() == j;
        QCOMPARE(s->isVisible(), touches);
    }
    QTest::mouseMove(w.viewport(), QPoint(5, 5));
    QTRY_VERIFY(!label->isHovered());
    // After leaving, all six connections of the constant matrix are shown again.
    QCOMPARE(visibleConnections(w).size(), 6);
}

void TestCircularPlotWidget::mstStaysRedThroughFadeAndColour()
{
    CircularPlotWidget w;
    QStringList names{"a", "b", "c"};
    w.setLabels(names);
    Matrix m(3, 3);
    // The triangle's weights are 0.8, 0.2 and 0.6; dropping the lightest edge leaves the maximum
    // spanning tree.
    m << 0, 0.8f, 0.2f, //
        0.8f, 0, 0.6f,  //
        0.2f, 0.6f, 0;
    // Maximum spanning tree of this triangle keeps 0.8 and 0.6; the mask is symmetric.
    MatrixI mask = MatrixI::Zero(3, 3);
    mask(0, 1) = mask(1, 0) = 1;
    mask(1, 2) = mask(2, 1) = 1;
    w.plotMatrix(m, Type::Block, mstOption(mask));

    QSplineSeries* t1 = connectionOf(w, 1, 0);
    QSplineSeries* t2 = connectionOf(w, 2, 1);
    QSplineSeries* plain = connectionOf(w, 2, 0);
    QVERIFY(t1->property("mst_sig").toBool());
    QVERIFY(t2->property("mst_sig").toBool());
    // Non-tree connections carry no "mst_sig" property at all, not a false one.
    QVERIFY(!plain->property("mst_sig").isValid());
    QCOMPARE(t1->pen().color(), QColor(Qt::red));
    QCOMPARE(plain->pen().color(), QColor(0, 0, 0, 30));

    // Hovering the plain connection fades nothing of the tree; hovering a tree
    // connection keeps it red rather than blue.
    emit plain->hovered(plain->at(1), true);
    QCOMPARE(t1->pen().color(), QColor(Qt::red));
    QCOMPARE(plain->pen().color(), QColor(Qt::blue));
    emit plain->hovered(plain->at(1), false);
    emit t2->hovered(t2->at(1), true);
    QCOMPARE(t2->pen().color(), QColor(Qt::red));
    QCOMPARE(plain->pen().color(), QColor(0, 0, 0, 10));
    QVERIFY(w.valueTextItem()->isVisible());
    emit t2->hovered(t2->at(1), false);

    // Colouring applies the jet map only to non-tree connections.
    w.toggleColorizeEdges(true);
    QCOMPARE(t1->pen().color(), QColor(Qt::red));
    QCOMPARE(plain->pen().color(), Colormap::jet(0.2f));
    w.setThicknessMultiplier(2.0);
    QCOMPARE(t1->pen().color(), QColor(Qt::red));
    // Multiplier 2 gives 0.8 * 2 = 1.6, truncated to 1, and the tree keeps its red.
    QCOMPARE(t1->pen().width(), 1);

    // The next plain pass (no options) marks no tree.
    w.plotMatrix(m, Type::Block, QVariantHash());
    QCOMPARE(connectionOf(w, 1, 0)->pen().color(), QColor(0, 0, 0, 30));
}

void TestCircularPlotWidget::colourMapAndFadeIn()
{
    CircularPlotWidget w;
    QStringList names{"a", "b", "c"};
    w.setLabels(names);
    Matrix m = Matrix::Zero(3, 3);
    // A negative weight still gets its map colour, jet(-0.7).
    m(0, 1) = -0.7f;
    m(1, 2) = 0.9f;
    w.plotMatrix(m);
    QSplineSeries* a = connectionOf(w, 1, 0);
    QSplineSeries* b = connectionOf(w, 2, 1);
    w.toggleColorizeEdges(true);
    QCOMPARE(a->pen().color(), Colormap::jet(-0.7f));
    QCOMPARE(b->pen().color(), Colormap::jet(0.9f));
    // Colouring does not change the stored pen; a hover round trip brings the map back.
    QCOMPARE(a->property("pen").value<QPen>().color(), QColor(0, 0, 0, 30));
    // Fading and unfading with colouring on returns the map colour, not the stored black.
    emit b->hovered(b->at(1), true);
    QCOMPARE(a->pen().color(), QColor(0, 0, 0, 10));
    emit b->hovered(b->at(1), false);
    QCOMPARE(a->pen().color(), Colormap::jet(-0.7f));
    w.toggleColorizeEdges(false);
    QCOMPARE(a->pen().color(), QColor(0, 0, 0, 30));
    // A width update re-applies the stored pen's colour, dropping the map colour.
    w.toggleColorizeEdges(true);
    // After a width update b shows the stored faint black even though colouring is still on.
    w.setThicknessMultiplier(5.0);
    QCOMPARE(b->pen().color(), QColor(0, 0, 0, 30));
}

void TestCircularPlotWidget::triggerCaptionAndBack()
{
    CircularPlotWidget w;
    QStringList names{"a", "b", "c"};
    w.setLabels(names);
    const Matrix m = Matrix::Constant(3, 3, 0.5f);
    w.plotMatrix(m);
    QCOMPARE(w.connectionList().size(), 3);

    QVariantHash options;
    // The "condition_str" option supplies the quoted name in the caption.
    options.insert("condition_str", "Button press");
    // An Event pass shows only the caption: no series and no visible labels.
    w.plotMatrix(m, Type::Event, options);
    QVERIFY(w.conditionTextItem());
    QVERIFY(w.conditionTextItem()->isVisible());
    QCOMPARE(w.conditionTextItem()->text(), QString("Trigger \"Button press\""));
    // The caption sits at (330, 330) at point size 14.
    QCOMPARE(w.conditionTextItem()->pos(), QPointF(330, 330));
    QCOMPARE(w.conditionTextItem()->font().pointSize(), 14);
    QVERIFY(w.connectionList().isEmpty());
    QVERIFY(w.chart()->series().isEmpty());
    for (auto* label : w.labelItemList())
        QVERIFY(!label->isVisible());
    // A resize while a trigger is shown places no labels.
    w.resize(700, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (auto* label : w.labelItemList())
        QVERIFY(!label->isVisible());

    // A Block pass hides the caption and brings back the three connections and labels.
    w.plotMatrix(m, Type::Block, QVariantHash());
    QVERIFY(!w.conditionTextItem()->isVisible());
    QCOMPARE(w.connectionList().size(), 3);
    int visibleLabels = 0;
    for (auto* label : w.labelItemList())
        visibleLabels += label->isVisible() ? 1 : 0;
    QCOMPARE(visibleLabels, 3);

    // Without a name the caption still appears, with empty quotes.
    w.plotMatrix(m, Type::Event, QVariantHash());
    QCOMPARE(w.conditionTextItem()->text(), QString("Trigger \"\""));
}

void TestCircularPlotWidget::optionsSurvivePasses()
{
    CircularPlotWidget w;
    QStringList names{"a", "b", "c"};
    w.setLabels(names);
    Matrix m = Matrix::Zero(3, 3);
    m(0, 1) = 0.6f;
    w.plotMatrix(m);
    w.setNodesSize(25);
    QCOMPARE(w.nodeSeries()->markerSize(), 25.0);
    w.toggleLabels(false);
    for (auto* label : w.labelItemList())
        QVERIFY(!label->isVisible());
    w.setThicknessMultiplier(10.0);
    // The multiplier survives the new pass (0.6 * 10 = 6), but the rebuilt node series returns to
    // marker size 10.
    w.plotMatrix(m);
    // The multiplier survives; a new node series starts at the default size.
    QCOMPARE(connectionOf(w, 1, 0)->pen().width(), 6);
    QCOMPARE(w.nodeSeries()->markerSize(), 10.0);
    QCOMPARE(w.thicknessMultiplier(), 10.0f);
    // Each pass replaces the labels; switching labels on again shows one set, not every
    // earlier pass's set stacked.
    QCOMPARE(w.labelItemList().size(), 3);
    // Labels replaced while hidden must not pile up: one set of three after showing them again.
    w.toggleLabels(false);
    w.plotMatrix(m);
    w.toggleLabels(true);
    QCOMPARE(w.labelItemList().size(), 3);
}

void TestCircularPlotWidget::wheelDoesNotScroll()
{
    CircularPlotWidget w;
    // At 300 x 300 the view is smaller than its scene, so a wheel event would otherwise scroll.
    w.resize(300, 300); // smaller than the chart, so there would be something to scroll
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QStringList names{"a", "b", "c"};
    w.setLabels(names);
    w.plotMatrix(Matrix::Constant(3, 3, 0.5f));
    const QTransform before = w.transform();
    const int h = w.horizontalScrollBar()->value();
    const int v = w.verticalScrollBar()->value();
    // One notch downward, with a delta of -120 for both pixel and angle.
    QWheelEvent wheel(QPointF(150, 150), w.viewport()->mapToGlobal(QPoint(150, 150)), QPoint(0, -120), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.viewport(), &wheel);
    // The event is accepted, so it goes no further; the transform and both scroll bars stay
    // unchanged.
    QVERIFY(wheel.isAccepted());
    QCOMPARE(w.transform(), before);
    QCOMPARE(w.horizontalScrollBar()->value(), h);
    QCOMPARE(w.verticalScrollBar()->value(), v);
}

void TestCircularPlotWidget::resizeReplacesLabels()
{
    CircularPlotWidget w;
    QStringList names{"a", "b", "c", "d"};
    w.setLabels(names);
    w.plotMatrix(Matrix::Constant(4, 4, 0.5f));
    // Two passes must still leave only four labels.
    w.plotMatrix(Matrix::Constant(4, 4, 0.5f));
    QCOMPARE(w.labelItemList().size(), 4);
    // Showing at a new size re-places the labels without adding more, and all of them stay
    // visible.
    w.resize(500, 500);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.labelItemList().size(), 4);
    for (auto* label : w.labelItemList())
        QVERIFY(label->isVisible());
}

void TestCircularPlotWidget::screenshots()
{
    const QString dir = vis::screenshotDir();
    const QStringList names = vis::regionNames(10);
    // Ten regions with matrix data from the shared fixtures; each saveAndCheck call writes one
    // image and checks it.
    const Matrix m = vis::sampleMatrix(10, 7);

    CircularPlotWidget w;
    w.setLabels(names);
    w.resize(660, 660);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.plotMatrix(m);
    QVERIFY(vis::saveAndCheck(&w, dir + "/connectogram_plain.png"));

    w.toggleColorizeEdges(true);
    QVERIFY(vis::saveAndCheck(&w, dir + "/connectogram_colormap.png"));
    w.toggleColorizeEdges(false);

    // A pass with a spanning-tree mask built from the same matrix produces the tree image.
    w.plotMatrix(m, Type::Block, mstOption(vis::spanningTreeMask(m)));
    QVERIFY(vis::saveAndCheck(&w, dir + "/connectogram_mst.png"));

    MyGraphicsSimpleTextItem* label = w.labelItemList().last();
    emit label->hovering(true);
    QVERIFY(vis::saveAndCheck(&w, dir + "/connectogram_label_hover.png"));
    emit label->hovering(false);

    // Connections are sorted by ascending weight, so the last one is the strongest.
    QSplineSeries* strongest = w.connectionList().last();
    emit strongest->hovered(strongest->at(1), true);
    QVERIFY(vis::saveAndCheck(&w, dir + "/connectogram_edge_hover.png"));
    emit strongest->hovered(strongest->at(1), false);
}

QTEST_MAIN(TestCircularPlotWidget)
#include "tst_circularplotwidget.moc"
