// The results dialog's launchers of the matrix browser and the circular connectogram,
// and the connectogram's display options.

#include "connectivityobjectui.h"
#include "ui_connectivityobjectui.h"

#include <QDebug>

void ConnectivityObjectUI::plotConnectivityMatrix(bool)
{
    qDebug() << Q_FUNC_INFO;
}

void ConnectivityObjectUI::plotCircular(bool)
{
    if (!m_object)
        return;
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

void ConnectivityObjectUI::circularPlot_toggleLabels(bool)
{
    if (!m_circularPlot)
        return;
}

void ConnectivityObjectUI::circularPlot_setNodesSize(int)
{
    if (!m_circularPlot)
        return;
}

void ConnectivityObjectUI::circularPlot_toggleUseWeights(bool)
{
    if (!m_circularPlot)
        return;
}

void ConnectivityObjectUI::circularPlot_thicknessMultiplierChanged(double)
{
    if (!m_circularPlot)
        return;
}

void ConnectivityObjectUI::circularPlot_setFixedThickness(double)
{
    if (!m_circularPlot)
        return;
}

void ConnectivityObjectUI::circularPlot_toggleColorizeEdges(bool)
{
    if (!m_circularPlot)
        return;
}
