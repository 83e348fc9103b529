#pragma once

#include "connectivity/matrixtypes.h"
#include "model/subject.h"
#include "viewmatrixitemdata.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <memory>
#include <vector>

namespace Ui {
class ViewMatrix;
}

class QGraphicsScene;

// "Browse Connectivity Map": one matrix of a result as a grid of coloured cells, with the
// protocol's intervals to pick from, an overview of the whole matrix and a colour bar.
// The results dialog hands it the result's matrices and intervals.
class ViewMatrix : public QDialog
{
    Q_OBJECT

public:
    explicit ViewMatrix(QWidget* parent = nullptr);
    ~ViewMatrix() override;

    void setLabels(const QStringList& labels);
    void setConditions(const QStringList& conditions);
    void setTimings(const QList<int>& timings);
    // One matrix per interval in onset order, or the single whole-run matrix.
    void setMatrices(std::vector<Matrix> matrices);
    // The condition type of each interval, in the order of the conditions.
    void setConditionTypes(const QList<Subject::Protocol::Condition::Type>& types);

    void useFirstMatrix();
    void prepareConditions();
    void fillTable();
    void colorizeMatrix();
    void clearTable();
    void fillOverview();
    void clearOverview();
    void prepareColorbar();
    void fillHistogram();

    const Matrix& currentMatrix() const { return m_currentMatrix; }
    double valueMin() const { return m_valueMin; }
    double valueMax() const { return m_valueMax; }
    const ViewMatrixItemData* cellData(int row, int column) const;

public slots:
    // Shows the matrix of the interval at `index`.
    void browseMatrix(int index);
    void pickValue(int x, int y);
    void clearPickValue();

private:
    void markInterval(int index);

    std::unique_ptr<Ui::ViewMatrix> m_ui;
    std::vector<std::vector<ViewMatrixItemData>> m_cellData;
    Matrix m_currentMatrix;
    double m_valueMin = 0.0;
    double m_valueMax = 0.0;
    QStringList m_labels;
    QStringList m_conditions;
    QList<int> m_timings;
    QList<Subject::Protocol::Condition::Type> m_types;
    std::vector<Matrix> m_matrices;
    bool m_hasUndefined = false;               // some matrix holds a non-finite entry
    QGraphicsScene* m_overviewScene = nullptr; // child object
};
