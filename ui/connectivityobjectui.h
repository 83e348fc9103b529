#pragma once

#include "widgets/resultplotdata.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class CircularPlot;
class CircularPlotWidget;
class ConnectivityObject;
class ViewMatrix;

namespace Ui {
class ConnectivityObjectUI;
}

// The window of one connectivity result: visualisation launchers and connectogram
// options, graph features, nodes, filter, export and metadata tabs. The connectogram
// window and the matrix browser are its children and are handed the result's data.
class ConnectivityObjectUI : public QDialog
{
    Q_OBJECT

public:
    ConnectivityObjectUI(ConnectivityObject* object, QWidget* parent = nullptr);
    ~ConnectivityObjectUI() override;

    ConnectivityObject* parentConnectivityObject() const;

    // Greys out the pages that are not in service (filter and node inclusion).
    void forceDisableFutureFunctionality();

public slots:
    void prepareNodesTable();
    void prepareGraphFeatures();
    // Plot and compute the measure of that name; other names do nothing.
    void inspectGraphFeature(const QString& measure);
    void computeGraphFeature(const QString& measure);
    void graphfeatures_useFilteredMatrix(bool state);
    void plotConnectivityMatrix(bool);
    void plotCircular(bool);
    void circularPlot_disableOptions();
    void circularPlot_displayRangeChanged(int l, int u);
    void circularPlot_toggleLabels(bool);
    void circularPlot_setNodesSize(int value);
    void circularPlot_toggleUseWeights(bool);
    void circularPlot_thicknessMultiplierChanged(double);
    void circularPlot_setFixedThickness(double);
    void circularPlot_toggleColorizeEdges(bool);
    void data_exportTimeseries();
    void data_exportConnectivityMatrix();
    void data_exportMSTMatrix();

private:
    // The export file chosen by the user, or an empty string when cancelled.
    QString chooseExportFile();
    // Base name of an export: the chosen name with every ".csv" removed.
    static QString exportBaseName(QString fileName);
    void reportFailedWrites(const QStringList& files);
    // Asks once when any of `paths` exists, saying how many; true to go on writing.
    bool confirmOverwrite(const QStringList& paths);
    // What the connectogram and the matrix browser draw.
    ResultPlotData plotData() const;
    template <typename Value, typename Arg>
    void forwardToConnectogram(void (CircularPlotWidget::*setter)(Arg), Value value);

    std::unique_ptr<Ui::ConnectivityObjectUI> ui;
    ConnectivityObject* m_object = nullptr; // not owned: the result outlives its window
    CircularPlot* m_circularPlot = nullptr; // child, created on first use
    ViewMatrix* m_viewMatrix = nullptr;     // child, created on first use
};
