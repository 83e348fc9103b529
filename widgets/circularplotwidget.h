#pragma once

#include "connectivity/matrixtypes.h"
#include "model/subject.h"

#include <QColor>
#include <QFont>
#include <QGraphicsView>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPen>
#include <QPointF>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace QtCharts {
class QChart;
class QScatterSeries;
class QSplineSeries;
} // namespace QtCharts

class QGraphicsSimpleTextItem;
class MyGraphicsSimpleTextItem;

// Strongest last: a goes before b when b's "value" is larger.
bool sort_splines(const QtCharts::QSplineSeries* a, const QtCharts::QSplineSeries* b);

// Connectogram of one connectivity matrix: nodes on a circle, one curved series per
// non-zero upper-triangle entry, rotated node labels outside the circle. Every piece of
// interactive state of a connection lives in dynamic properties on its series, so hover,
// fading, filtering, width and colour updates are plain walks over the connection list.
class CircularPlotWidget : public QGraphicsView
{
    Q_OBJECT

public:
    explicit CircularPlotWidget(QWidget* parent = nullptr);
    ~CircularPlotWidget() override;

    QtCharts::QChart* chart() const { return m_chart; }

    void setLabels(const QStringList& labels);
    void plotMatrix(const Matrix& m);
    void plotMatrix(const Matrix& m, Subject::Protocol::Condition::Type type, QVariant options);
    void clear();

    void filterWeights(double low, double high);
    void toggleLabels(bool on);
    void setNodesSize(int size);
    void setUseWeights(bool on);
    void setThicknessMultiplier(double k);
    void setFixedThickness(float t);
    void toggleColorizeEdges(bool on);

    void updateEdgesWidth();
    void updateEdgesColor();
    void edgesFadeOut();
    void edgesFadeIn();

    // Steps of a plotting pass.
    void plotLabels(const QSize& size);
    void updateLabelsPosition(const QSize& size);
    void makeConnectionsSplines();
    void plotConnections();
    void plotPoints();
    void removeGridAxis();

    // Read access for the windows around the widget and for inspection.
    const QList<QtCharts::QSplineSeries*>& connectionList() const { return m_connections; }
    const QList<MyGraphicsSimpleTextItem*>& labelItemList() const { return m_labelItems; }
    QtCharts::QScatterSeries* nodeSeries() const { return m_nodeSeries; }
    QGraphicsSimpleTextItem* valueTextItem() const { return m_valueText; }
    QGraphicsSimpleTextItem* conditionTextItem() const { return m_conditionText; }
    const QVector<QPointF>& nodePositions() const { return m_nodePositions; }
    bool labelsVisible() const { return m_labelsVisible; }
    bool useWeights() const { return m_useWeights; }
    float thicknessMultiplier() const { return m_thicknessMultiplier; }
    float fixedThickness() const { return m_fixedThickness; }
    bool colorizeEdges() const { return m_colorizeEdges; }

public slots:
    // The pointer entered (left) the label of `node`: only its connections stay (all return).
    // A node outside the graph is ignored.
    void hoveringLabel(int node, bool state);
    // The pointer entered (left) a connection of this plot; other series are ignored.
    void highlightEdge(QtCharts::QSplineSeries* series, bool state);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize roundedChartSize() const;
    void fitDrawing();
    void computeNodeLayout();

    QtCharts::QChart* m_chart = nullptr; // owned by the scene
    QtCharts::QScatterSeries* m_nodeSeries = nullptr;
    QHash<int, QtCharts::QSplineSeries*> m_connectionsByIndex;
    QList<QtCharts::QSplineSeries*> m_connections;
    QList<MyGraphicsSimpleTextItem*> m_labelItems;
    QGraphicsSimpleTextItem* m_valueText = nullptr;
    QGraphicsSimpleTextItem* m_conditionText = nullptr;
    QStringList m_labels;
    int m_nodeCount = 0;
    QVector<QPointF> m_nodePositions;
    QVector<double> m_nodeAngles;
    Matrix m_weights;
    MatrixI m_mstMask;
    bool m_mstEnabled = false;
    QFont m_labelFont;
    double m_nodeMarkerSize = 10.0;
    QPen m_highlightPen;
    QPen m_defaultPen;
    QPen m_mstPen;
    QColor m_defaultColor;
    bool m_labelsVisible = true;
    bool m_useWeights = true;
    float m_thicknessMultiplier = 5.0f;
    float m_fixedThickness = 1.0f;
    bool m_colorizeEdges = false;
    QMutex m_plotLock;
    Subject::Protocol::Condition::Type m_conditionType = Subject::Protocol::Condition::Block;
};
