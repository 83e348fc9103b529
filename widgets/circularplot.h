#pragma once

#include "connectivity/matrixtypes.h"
#include "model/subject.h"
#include "resultplotdata.h"

#include <QMainWindow>
#include <QMutex>
#include <QVariant>

#include <memory>

namespace Ui {
class CircularPlotWindow;
}

class CircularPlotWidget;
class QLabel;
class MySlider;

// Window around one connectogram of the result it is given; a labelled slider picks the
// protocol interval whose matrix is shown, and the widget gets the interval's condition
// and spanning-tree mask with it.
class CircularPlot : public QMainWindow
{
    Q_OBJECT

public:
    explicit CircularPlot(ResultPlotData data = {}, QWidget* parent = nullptr);
    ~CircularPlot() override;

    CircularPlotWidget* circularWidget() const { return m_widget; }
    MySlider* conditionSlider() const;

    void setLabels();
    void setupConditions();
    void plotFirst();
    void plotMatrix(const Matrix& m);
    void plotMatrix(const Matrix& m, Subject::Protocol::Condition::Type type, QVariant options);

signals:
    void closingWindow();

public slots:
    void valueChanged();
    void displayRangeChanged(int l, int u);
    void showContextMenu(const QPoint& pos);
    void saveImage();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void plotIndex(int index);
    // Draws the slider's interval unless it is the one drawn.
    void followSlider();

    const ResultPlotData m_data;
    QMutex m_windowLock;
    std::unique_ptr<Ui::CircularPlotWindow> m_ui;
    CircularPlotWidget* m_widget = nullptr; // child widget
    QLabel* m_intervalLabel = nullptr;      // child widget
    int m_drawnIndex = -1;                  // the matrix drawn last
};
