// The results dialog's launchers of the matrix browser and the circular connectogram,
// and the connectogram's display options.

#include "connectivityobjectui.h"
#include "ui_connectivityobjectui.h"

#include "model/subject.h"
#include "ui/connectivityobject.h"
#include "widgets/circularplot.h"
#include "widgets/circularplotwidget.h"
#include "widgets/qxtspanslider.h"
#include "widgets/viewmatrix.h"

#include <QDebug>

void ConnectivityObjectUI::plotConnectivityMatrix(bool)
{
    qDebug() << Q_FUNC_INFO;
    if (m_viewMatrix) {
        m_viewMatrix->show();
        return;
    }
    if (!m_object)
        return;
    // A child of this dialog, reused: closing it only hides it.
    m_viewMatrix = new ViewMatrix(this);

    const QStringList names = m_object->regionNames();
    if (m_object->usesProtocol()) {
        const QMap<int, QString> onsets = m_object->conditions();
        // One name per interval pairs with one matrix per interval; a whole-run result
        // of a subject that also has a protocol has no intervals to offer.
        if (onsets.size() == static_cast<int>(m_object->connectivityMatrix().size())) {
            m_viewMatrix->setConditions(onsets.values());
            m_viewMatrix->setTimings(onsets.keys());
        }
    }
    m_viewMatrix->prepareConditions();
    m_viewMatrix->useFirstMatrix();
    m_viewMatrix->setLabels(names);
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
    m_circularPlot = new CircularPlot(this);
    connect(m_circularPlot, &CircularPlot::closingWindow, this, &ConnectivityObjectUI::circularPlot_disableOptions);
    connect(ui->widget_CircPlot_Spanner, &QxtSpanSlider::spanChanged, m_circularPlot,
            &CircularPlot::displayRangeChanged);
    connect(ui->widget_CircPlot_Spanner, &QxtSpanSlider::spanChanged, this,
            &ConnectivityObjectUI::circularPlot_displayRangeChanged);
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

// The options follow the open connectogram only; without a window they are ignored.

void ConnectivityObjectUI::circularPlot_toggleLabels(bool on)
{
    if (!m_circularPlot)
        return;
    m_circularPlot->circularWidget()->toggleLabels(on);
}

void ConnectivityObjectUI::circularPlot_setNodesSize(int value)
{
    if (!m_circularPlot)
        return;
    m_circularPlot->circularWidget()->setNodesSize(value);
}

void ConnectivityObjectUI::circularPlot_toggleUseWeights(bool on)
{
    if (!m_circularPlot)
        return;
    m_circularPlot->circularWidget()->setUseWeights(on);
}

void ConnectivityObjectUI::circularPlot_thicknessMultiplierChanged(double value)
{
    if (!m_circularPlot)
        return;
    m_circularPlot->circularWidget()->setThicknessMultiplier(value);
}

void ConnectivityObjectUI::circularPlot_setFixedThickness(double value)
{
    if (!m_circularPlot)
        return;
    m_circularPlot->circularWidget()->setFixedThickness(static_cast<float>(value));
}

void ConnectivityObjectUI::circularPlot_toggleColorizeEdges(bool on)
{
    if (!m_circularPlot)
        return;
    m_circularPlot->circularWidget()->toggleColorizeEdges(on);
}
