#include "circularplotwidget.h"

#include "colormap.h"
#include "mygraphicssimpletextitem.h"

#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QMutexLocker>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QSplineSeries>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace QtCharts;

namespace {

using ConditionType = Subject::Protocol::Condition::Type;

// Chart value coordinates span 0..640 in both directions; the circle is centred in them.
constexpr double kAxisMax = 640.0;
constexpr double kCentre = 320.0;
// 640 / 3 in single precision, kept as the exact float value.
constexpr double kRadius = 213.3333282470703;
// Control points are pulled toward a point a little below the centre (value y grows
// upwards), which bends every connection the same way.
const QPointF kControlTarget(320.0, 330.0);

// Pen widths are integers; NaN, infinite and negative products would be undefined as an
// int or as a pen width, so they collapse to 0 (the thinnest cosmetic line).
int penWidthOf(float width)
{
    if (!(width > 0.0f))
        return 0;
    if (width >= 1.0e6f)
        return 1000000;
    return static_cast<int>(width);
}

bool isMst(const QObject* series)
{
    return series->property("mst_sig").toBool();
}

bool isFilteredOut(const QObject* series)
{
    return series->property("filtered-out").toBool();
}

} // namespace

bool sort_splines(const QSplineSeries* a, const QSplineSeries* b)
{
    const double va = a->property("value").toDouble();
    const double vb = b->property("value").toDouble();
    // std::sort needs a strict weak ordering; NaN entries are ordered first (drawn
    // beneath everything) instead of comparing false both ways.
    if (std::isnan(va))
        return !std::isnan(vb);
    if (std::isnan(vb))
        return false;
    return vb > va;
}

CircularPlotWidget::CircularPlotWidget(QWidget* parent)
    : QGraphicsView(parent)
    , m_labelFont(QStringLiteral("Arial"), 10)
    , m_highlightPen(QColor(Qt::blue))
    , m_mstPen(QColor(Qt::red))
    , m_defaultColor(0, 0, 0, 30)
{
    m_defaultPen = QPen(m_defaultColor);

    setScene(new QGraphicsScene(this));

    m_chart = new QChart();
    m_chart->legend()->hide();
    m_chart->layout()->setContentsMargins(0, 0, 0, 0);
    m_chart->setMargins(QMargins(0, 0, 0, 0));
    m_chart->setBackgroundRoundness(0);
    m_chart->setAcceptHoverEvents(true);
    m_chart->setPreferredSize(660, 660);
    m_chart->resize(660, 660);
    scene()->addItem(m_chart);

    m_valueText = new QGraphicsSimpleTextItem(m_chart);
    m_valueText->setFont(QFont(QStringLiteral("Arial"), 10, QFont::Bold));
    m_valueText->setZValue(1000.0);
    m_valueText->hide();

    setRenderHint(QPainter::Antialiasing);
    setDragMode(QGraphicsView::NoDrag);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
}

CircularPlotWidget::~CircularPlotWidget()
{
    // Drop the scene (chart, series, labels) while this object is still whole, so no
    // item outlives the lists that point at it.
    m_labelItems.clear();
    m_connections.clear();
    m_connectionsByIndex.clear();
    delete scene();
}

void CircularPlotWidget::setLabels(const QStringList& labels)
{
    m_labels = labels;
}

QSize CircularPlotWidget::roundedChartSize() const
{
    const QSizeF size = m_chart->size();
    return QSize(qRound(size.width()), qRound(size.height()));
}

void CircularPlotWidget::computeNodeLayout()
{
    m_nodeAngles.clear();
    m_nodePositions.clear();
    if (m_nodeCount <= 0)
        return;
    m_nodeAngles.reserve(m_nodeCount);
    m_nodePositions.reserve(m_nodeCount);
    // The running angle is single precision and stepped before use, so node 0 sits one
    // step past 0 and the last node at a full turn.
    const float step = (360.0f / static_cast<float>(m_nodeCount)) * 0.017453292f;
    float angle = 0.0f;
    for (int k = 0; k < m_nodeCount; ++k) {
        angle += step;
        const double a = angle;
        m_nodeAngles.append(a);
        const float x = static_cast<float>(kCentre + kRadius * std::cos(a));
        const float y = static_cast<float>(kCentre + kRadius * std::sin(a));
        m_nodePositions.append(QPointF(x, y));
    }
}

void CircularPlotWidget::plotLabels(const QSize& size)
{
    if (m_conditionType == ConditionType::Event)
        return;
    const float cx = static_cast<float>(size.width() * 0.5);
    const float cy = static_cast<float>(size.height() * 0.5);
    const int n = m_nodePositions.size();
    for (int i = 0; i < n; ++i) {
        const QPointF p = m_nodePositions.at(i);
        float dx = static_cast<float>(p.x()) - cx;
        float dy = static_cast<float>(p.y()) - cy;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length > 0.0f) {
            dx /= length;
            dy /= length;
        }
        const double degrees = m_nodeAngles.at(i) * 180.0 / 3.14156;

        // Node positions are value coordinates (y up) used as item coordinates (y down),
        // so position i is the mirror image of node i and lies beside node n-i-2.
        const int j = (i == n - 1) ? n - 1 : n - i - 2;

        double rotation = 0.0;
        float factor = 1.0f;
        float offset = 5.0f;
        if (dx > 0.0f && dy != 0.0f) {
            rotation = degrees;
            factor = 1.25f;
            offset = 0.0f;
        } else if (dx < 0.0f && dy != 0.0f) {
            rotation = degrees + 180.0;
            factor = 2.0f;
            offset = 0.0f;
        }

        auto* item = new MyGraphicsSimpleTextItem(m_labels.value(j), m_chart);
        item->setFont(m_labelFont);
        item->setRotation(rotation);
        const float ox = dx * 60.0f * factor + offset;
        const float oy = dy * 60.0f * factor + offset;
        item->setPos(p.x() + ox, p.y() + oy);
        // Every redraw (resize, interval change) obeys the "Show labels" choice.
        item->setVisible(m_labelsVisible);
        item->setProperty("index", j);
        connect(item, &MyGraphicsSimpleTextItem::hovering, this, [this, j](bool state) { hoveringLabel(j, state); });
        m_labelItems.append(item);
    }
}

void CircularPlotWidget::updateLabelsPosition(const QSize& size)
{
    const QList<MyGraphicsSimpleTextItem*> old = m_labelItems;
    m_labelItems.clear();
    qDeleteAll(old);
    plotLabels(size);
}

void CircularPlotWidget::makeConnectionsSplines()
{
    const int n = m_nodeCount;
    const int columns = std::min<int>(n, static_cast<int>(m_weights.cols()));
    int creation = 0;
    for (int r = 0; r < n; ++r) {
        for (int c = r + 1; c < columns; ++c) {
            const float w = m_weights(r, c);
            // An undefined entry (a constant or empty region, a too-short interval) is no
            // connection, just as the graph measures read it.
            if (w == 0.0f || !std::isfinite(w))
                continue;
            const bool mst = m_mstEnabled && r < m_mstMask.rows() && c < m_mstMask.cols() && m_mstMask(r, c) != 0;
            QPen pen = mst ? m_mstPen : m_defaultPen;
            if (m_useWeights)
                pen.setWidth(penWidthOf(m_thicknessMultiplier * w));

            const QPointF pc = m_nodePositions.at(c);
            const QPointF pr = m_nodePositions.at(r);
            const QPointF mid = (pc + pr) / 2.0;
            const QPointF control = mid + (kControlTarget - mid) * 0.5;

            auto* series = new QSplineSeries(m_chart);
            series->setPen(pen);
            series->append(pc);
            series->append(control);
            series->append(pr);
            series->setProperty("value", static_cast<double>(w));
            series->setProperty("pen-width", static_cast<double>(m_thicknessMultiplier * w));
            series->setProperty("cmap-color", Colormap::jet(w));
            series->setProperty("default-color", m_defaultColor);
            series->setProperty("pen", QVariant::fromValue(pen));
            series->setProperty("fadein-pen", QVariant::fromValue(pen));
            series->setProperty("emitting-from", c);
            series->setProperty("emitting-to", r);
            if (mst)
                series->setProperty("mst_sig", true);
            m_connectionsByIndex.insert(creation++, series);
        }
    }
    if (m_connectionsByIndex.isEmpty())
        return;
    m_connections.clear();
    m_connections.reserve(creation);
    for (int k = 0; k < creation; ++k)
        m_connections.append(m_connectionsByIndex.value(k));
    std::sort(m_connections.begin(), m_connections.end(), sort_splines);
}

void CircularPlotWidget::plotConnections()
{
    for (QSplineSeries* series : qAsConst(m_connections)) {
        m_chart->addSeries(series);
        connect(series, &QXYSeries::hovered, this,
                [this, series](const QPointF&, bool state) { highlightEdge(series, state); });
    }
}

void CircularPlotWidget::plotPoints()
{
    m_nodeSeries = new QScatterSeries(m_chart);
    m_nodeSeries->setColor(QColor(Qt::black));
    m_nodeSeries->setBorderColor(QColor(Qt::white));
    m_nodeSeries->setMarkerSize(m_nodeMarkerSize);
    for (const QPointF& p : qAsConst(m_nodePositions))
        m_nodeSeries->append(p);
    m_chart->addSeries(m_nodeSeries);
}

void CircularPlotWidget::removeGridAxis()
{
    // Replace the default value axes by grid-less ones over the same 0..640 range, so
    // node positions stay valid item coordinates of the plot area.
    const QList<QAbstractAxis*> old = m_chart->axes();
    for (QAbstractAxis* axis : old) {
        m_chart->removeAxis(axis);
        delete axis;
    }
    const QList<QAbstractSeries*> series = m_chart->series();
    for (Qt::Alignment alignment : {Qt::AlignBottom, Qt::AlignLeft}) {
        auto* axis = new QCategoryAxis();
        axis->setGridLineVisible(false);
        axis->setRange(0.0, kAxisMax);
        m_chart->addAxis(axis, alignment);
        for (QAbstractSeries* s : series)
            s->attachAxis(axis);
    }
    // Pin the plot area to 0..640 pixels so that value coordinates double as item
    // coordinates of the chart, which the label placement relies on.
    m_chart->setPlotArea(QRectF(0.0, 0.0, kAxisMax, kAxisMax));
}

void CircularPlotWidget::plotMatrix(const Matrix& m)
{
    QMutexLocker lock(&m_plotLock);
    clear();
    m_weights = m;
    m_nodeCount = static_cast<int>(m.rows());
    computeNodeLayout();
    plotLabels(roundedChartSize());
    makeConnectionsSplines();
    plotConnections();
    plotPoints();
    m_chart->createDefaultAxes();
    const QList<QAbstractAxis*> horizontal = m_chart->axes(Qt::Horizontal);
    if (!horizontal.isEmpty())
        horizontal.first()->setRange(0.0, kAxisMax);
    const QList<QAbstractAxis*> vertical = m_chart->axes(Qt::Vertical);
    if (!vertical.isEmpty())
        vertical.first()->setRange(0.0, kAxisMax);
    removeGridAxis();
    fitDrawing();
}

void CircularPlotWidget::plotMatrix(const Matrix& m, Subject::Protocol::Condition::Type type, QVariant options)
{
    m_mstEnabled = false;
    m_conditionType = type;
    const QVariantHash hash = options.toHash();

    if (type != ConditionType::Block) {
        QMutexLocker lock(&m_plotLock);
        clear();
        if (!m_conditionText) {
            m_conditionText = new QGraphicsSimpleTextItem(m_chart);
            m_conditionText->setZValue(1000.0);
        }
        m_conditionText->setText(
            QStringLiteral("Trigger \"%1\"").arg(hash.value(QStringLiteral("condition_str")).toString()));
        m_conditionText->setFont(QFont(QStringLiteral("Arial"), 14));
        const QSize size = roundedChartSize();
        m_conditionText->setPos(size.width() * 0.5, size.height() * 0.5);
        m_conditionText->show();
        fitDrawing();
        return;
    }

    if (m_conditionText)
        m_conditionText->hide();
    const std::vector<int> mst = hash.value(QStringLiteral("mst")).value<std::vector<int>>();
    if (!mst.empty()) {
        m_mstEnabled = true;
        const int side = static_cast<int>(std::sqrt(static_cast<double>(mst.size())));
        m_mstMask = MatrixI(side, side);
        for (int k = 0; k < side * side; ++k)
            m_mstMask(k % side, k / side) = mst[static_cast<size_t>(k)];
    }
    plotMatrix(m);
}

void CircularPlotWidget::clear()
{
    // removeAllSeries() deletes the series, node dots included.
    m_chart->removeAllSeries();
    m_connections.clear();
    m_connectionsByIndex.clear();
    m_nodeSeries = nullptr;
    // The labels of the previous pass go too: kept hidden they would pile up with every
    // interval change and all come back, stacked, when labels are switched on again.
    const QList<MyGraphicsSimpleTextItem*> labels = m_labelItems;
    m_labelItems.clear();
    qDeleteAll(labels);
    // The hovered connection is gone; its value must not linger.
    m_valueText->hide();
}

void CircularPlotWidget::filterWeights(double low, double high)
{
    for (QSplineSeries* series : qAsConst(m_connections)) {
        const double v = series->property("value").toDouble();
        const bool inside = std::isnan(v) || (low < v && v < high);
        series->setVisible(inside);
        series->setProperty("filtered-out", !inside);
    }
}

void CircularPlotWidget::toggleLabels(bool on)
{
    m_labelsVisible = on;
    for (MyGraphicsSimpleTextItem* item : qAsConst(m_labelItems))
        item->setVisible(on);
    fitDrawing();
    update();
    viewport()->repaint();
}

void CircularPlotWidget::setNodesSize(int size)
{
    if (!m_nodeSeries)
        return;
    m_nodeSeries->setMarkerSize(size);
    update();
    viewport()->repaint();
}

void CircularPlotWidget::setUseWeights(bool on)
{
    m_useWeights = on;
    updateEdgesWidth();
    update();
    viewport()->repaint();
}

void CircularPlotWidget::setThicknessMultiplier(double k)
{
    m_thicknessMultiplier = static_cast<float>(k);
    updateEdgesWidth();
    update();
    viewport()->repaint();
}

void CircularPlotWidget::setFixedThickness(float t)
{
    m_fixedThickness = t;
    updateEdgesWidth();
    update();
    viewport()->repaint();
}

void CircularPlotWidget::toggleColorizeEdges(bool on)
{
    m_colorizeEdges = on;
    updateEdgesColor();
    update();
    viewport()->repaint();
}

void CircularPlotWidget::updateEdgesWidth()
{
    for (QSplineSeries* series : qAsConst(m_connections)) {
        const float v = series->property("value").toFloat();
        const float width = m_useWeights ? m_thicknessMultiplier * v : m_fixedThickness;
        QPen pen = series->property("pen").value<QPen>();
        pen.setWidth(penWidthOf(width));
        series->setPen(pen);
        series->setProperty("pen", QVariant::fromValue(pen));
        series->setProperty("pen-width", static_cast<double>(width));
    }
}

void CircularPlotWidget::updateEdgesColor()
{
    for (QSplineSeries* series : qAsConst(m_connections)) {
        if (isMst(series))
            continue;
        QPen pen = series->property("pen").value<QPen>();
        const char* key = m_colorizeEdges ? "cmap-color" : "default-color";
        pen.setColor(series->property(key).value<QColor>());
        series->setPen(pen);
    }
}

void CircularPlotWidget::edgesFadeOut()
{
    for (QSplineSeries* series : qAsConst(m_connections)) {
        if (isMst(series))
            continue;
        QPen pen = series->property("pen").value<QPen>();
        series->setProperty("fadein-pen", QVariant::fromValue(pen));
        pen.setColor(QColor(0, 0, 0, 10));
        series->setPen(pen);
        series->setProperty("pen", QVariant::fromValue(pen));
    }
}

void CircularPlotWidget::edgesFadeIn()
{
    for (QSplineSeries* series : qAsConst(m_connections)) {
        if (isMst(series))
            continue;
        const QVariant pen = series->property("fadein-pen");
        series->setPen(pen.value<QPen>());
        series->setProperty("pen", pen);
    }
    if (m_colorizeEdges)
        updateEdgesColor();
}

void CircularPlotWidget::highlightEdge(QSplineSeries* series, bool state)
{
    if (!series || !series->isVisible() || !m_connections.contains(series))
        return;
    const float penWidth = series->property("pen-width").toFloat();
    const float value = series->property("value").toFloat();
    if (std::isnan(value))
        return;

    m_valueText->setText(QString::number(value, 'g', 6));
    if (series->count() > 1)
        m_valueText->setPos(m_chart->mapToPosition(series->at(1), series));

    if (state) {
        QPen highlight = m_highlightPen;
        highlight.setWidth(penWidthOf(penWidth));
        edgesFadeOut();
        if (!isMst(series))
            series->setPen(highlight);
        m_valueText->show();
    } else {
        edgesFadeIn();
        series->setPointLabelsVisible(false);
        m_valueText->hide();
    }
}

void CircularPlotWidget::hoveringLabel(int j, bool state)
{
    if (j < 0 || j >= m_nodeCount)
        return;
    for (QSplineSeries* series : qAsConst(m_connections)) {
        if (isFilteredOut(series))
            continue;
        if (state) {
            const bool touches =
                series->property("emitting-from").toInt() == j || series->property("emitting-to").toInt() == j;
            if (!touches)
                series->hide();
        } else {
            series->show();
        }
    }
}

void CircularPlotWidget::fitDrawing()
{
    // Long region names reach past the fixed-size chart; the view shows the chart and
    // every visible label whole, shrinking the drawing when the viewport is too small
    // for it (never enlarging it).
    QRectF bounds = m_chart->sceneBoundingRect();
    for (MyGraphicsSimpleTextItem* item : qAsConst(m_labelItems)) {
        if (item->isVisible())
            bounds |= item->sceneBoundingRect();
    }
    if (m_conditionText && m_conditionText->isVisible())
        bounds |= m_conditionText->sceneBoundingRect();
    bounds.adjust(-4.0, -4.0, 4.0, 4.0);
    scene()->setSceneRect(bounds);
    const QSize port = viewport()->size();
    const double scale = std::min({1.0, port.width() / bounds.width(), port.height() / bounds.height()});
    setTransform(QTransform::fromScale(scale, scale));
    centerOn(bounds.center());
}

void CircularPlotWidget::wheelEvent(QWheelEvent* event)
{
    // The chart has a fixed layout: no scrolling, no zoom.
    event->accept();
}

void CircularPlotWidget::resizeEvent(QResizeEvent* event)
{
    updateLabelsPosition(roundedChartSize());
    QGraphicsView::resizeEvent(event);
    fitDrawing();
}
