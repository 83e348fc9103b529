// The results dialog's launchers of the matrix browser and the circular connectogram,
// and the connectogram's display options.

#include "connectivityobjectui.h"
#include "ui_connectivityobjectui.h"

#include "circularplot.h"
#include "circularplotwidget.h"
#include "connectivity/connectivityobject.h"
#include "model/subject.h"
#include "qxtspanslider.h"
#include "viewmatrix.h"

#include <QCheckBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QSpinBox>

ResultPlotData ConnectivityObjectUI::plotData() const
{
    ResultPlotData data;
    if (!m_object)
        return data;
    data.matrices = m_object->connectivityMatrix();
    if (m_object->hasMST())
        data.trees = m_object->mstBinary();
    const Subject* subject = m_object->subject();
    if (!subject)
        return data;
    data.labels = subject->voisNames(false);
    if (!subject->useProto())
        return data;
    const Subject::Protocol protocol = subject->protocol();
    // One name per interval pairs with one matrix per interval; a whole-run result of a
    // subject that also has a protocol has no intervals to offer.
    if (protocol.nameOfOnset.size() != static_cast<int>(data.matrices.size()))
        return data;
    for (auto it = protocol.nameOfOnset.cbegin(); it != protocol.nameOfOnset.cend(); ++it)
        data.intervals.push_back({it.key(), it.value(), protocol.typeOfOnset.value(it.key())});
    return data;
}

void ConnectivityObjectUI::plotConnectivityMatrix(bool)
{
    qDebug() << Q_FUNC_INFO;
    if (m_viewMatrix) {
        m_viewMatrix->show();
        return;
    }
    if (!m_object)
        return;
    ResultPlotData data = plotData();
    // A child of this dialog, reused: closing it only hides it.
    m_viewMatrix = new ViewMatrix(this);
    if (data.perInterval()) {
        QStringList conditions;
        QList<int> timings;
        QList<Subject::Protocol::Condition::Type> types;
        for (const ResultPlotData::Interval& interval : data.intervals) {
            conditions << interval.condition;
            timings << interval.onset;
            types << interval.type;
        }
        m_viewMatrix->setConditions(conditions);
        m_viewMatrix->setTimings(timings);
        m_viewMatrix->setConditionTypes(types);
    }
    m_viewMatrix->setMatrices(std::move(data.matrices));
    m_viewMatrix->prepareConditions();
    m_viewMatrix->useFirstMatrix();
    m_viewMatrix->setLabels(data.labels);
    m_viewMatrix->fillTable();
    m_viewMatrix->colorizeMatrix();
    m_viewMatrix->fillOverview();
    m_viewMatrix->prepareColorbar();
    m_viewMatrix->show();
}

void ConnectivityObjectUI::plotCircular(bool)
{
    if (!m_object)
        return;
    ui->groupbox_CircularPlot->setEnabled(true);
    if (m_circularPlot) {
        m_circularPlot->show();
        return;
    }
    // A child of this dialog, reused: closing it only hides it and greys the options.
    m_circularPlot = new CircularPlot(plotData(), this);
    connect(m_circularPlot, &CircularPlot::closingWindow, this, &ConnectivityObjectUI::circularPlot_disableOptions);
    connect(ui->widget_CircPlot_Spanner, &QxtSpanSlider::spanChanged, m_circularPlot,
            &CircularPlot::displayRangeChanged);
    connect(ui->widget_CircPlot_Spanner, &QxtSpanSlider::spanChanged, this,
            &ConnectivityObjectUI::circularPlot_displayRangeChanged);

    // The display options go straight to the connectogram. Values set before it opened are
    // not pushed: it starts from its own defaults and follows later changes.
    CircularPlotWidget* widget = m_circularPlot->circularWidget();
    connect(ui->chkBox_CircPlot_ShowLabels, &QCheckBox::toggled, widget, &CircularPlotWidget::toggleLabels);
    connect(ui->sBox_CircPlot_NodesSize, qOverload<int>(&QSpinBox::valueChanged), widget,
            &CircularPlotWidget::setNodesSize);
    connect(ui->chkBox_CircPlot_ConnWeights, &QCheckBox::toggled, widget, &CircularPlotWidget::setUseWeights);
    connect(ui->sBox_CircPlot_ThicknessMultiplier, qOverload<double>(&QDoubleSpinBox::valueChanged), widget,
            &CircularPlotWidget::setThicknessMultiplier);
    connect(ui->dsBox_CircPlot_EdgesThickness, qOverload<double>(&QDoubleSpinBox::valueChanged), widget,
            [widget](double value) { widget->setFixedThickness(static_cast<float>(value)); });
    connect(ui->chkBox_CircPlot_ConnColors, &QCheckBox::toggled, widget, &CircularPlotWidget::toggleColorizeEdges);

    m_circularPlot->setLabels();
    m_circularPlot->plotFirst();
    m_circularPlot->show();
}

void ConnectivityObjectUI::circularPlot_disableOptions()
{
    ui->groupbox_CircularPlot->setEnabled(false);
}

void ConnectivityObjectUI::circularPlot_displayRangeChanged(int l, int u)
{
    ui->lbl_Spanner_Low->setText(QString::number(l / 1000.0, 'g', 6));
    ui->lbl_Spanner_Upper->setText(QString::number(u / 1000.0, 'g', 6));
}

// The option controls are wired to the connectogram directly when it opens; these slots
// serve callers that set an option by hand, and are ignored while no window exists.

template <typename Value, typename Arg>
void ConnectivityObjectUI::forwardToConnectogram(void (CircularPlotWidget::*setter)(Arg), Value value)
{
    if (m_circularPlot)
        (m_circularPlot->circularWidget()->*setter)(static_cast<Arg>(value));
}

void ConnectivityObjectUI::circularPlot_toggleLabels(bool on)
{
    forwardToConnectogram(&CircularPlotWidget::toggleLabels, on);
}

void ConnectivityObjectUI::circularPlot_setNodesSize(int value)
{
    forwardToConnectogram(&CircularPlotWidget::setNodesSize, value);
}

void ConnectivityObjectUI::circularPlot_toggleUseWeights(bool on)
{
    forwardToConnectogram(&CircularPlotWidget::setUseWeights, on);
}

void ConnectivityObjectUI::circularPlot_thicknessMultiplierChanged(double value)
{
    forwardToConnectogram(&CircularPlotWidget::setThicknessMultiplier, value);
}

void ConnectivityObjectUI::circularPlot_setFixedThickness(double value)
{
    forwardToConnectogram(&CircularPlotWidget::setFixedThickness, value); // narrowed to float
}

void ConnectivityObjectUI::circularPlot_toggleColorizeEdges(bool on)
{
    forwardToConnectogram(&CircularPlotWidget::toggleColorizeEdges, on);
}
