#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// Per-node results of a graph measure: one inner list per connectivity matrix, one
// value per node. Registered so that it travels in a QVariant.
Q_DECLARE_METATYPE(std::vector<std::vector<float>>)

// One row of the graph-features table.
struct GraphFeatureModelMeasure
{
    QString type;        // heading the measure is listed under
    QString caption;     // shown in the table
    QString description; // shown in the table and as tool tip
    QString name;        // identifier, key of the measure
    bool global = false; // one number per matrix instead of one per node
};

// The graph-features table: group headings and measures, and the stored outcome of
// every computed measure. Columns: type (hidden), name, description, "compute" button,
// result ("inspect" button, or the number of a global measure without protocol).
class GraphFeaturesModel : public QAbstractTableModel
{
public:
    explicit GraphFeaturesModel(QObject* parent = nullptr);

    // Empty caption, description and name make the row a group heading.
    int addMeasure(QString type, QString caption, QString description, QString name, bool global);
    GraphFeatureModelMeasure measureByName(QString name) const;
    // The key of a measure's outcome: its position among the measures in the order they
    // were added, so one measure keeps one key. An unknown name gives the number of measures.
    int measureIndexByName(QString name) const;
    // The table row of a measure, or -1.
    int rowOfMeasure(const QString& name) const;

    void setComputeResult(int key, QVariant value);
    QVariant fetchComputeResult(int key);
    void setUseProto(bool useProto);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    void resultChanged(int row);

    std::vector<GraphFeatureModelMeasure> measures; // in the order they were added
    QList<int> groupRows;
    QHash<int, QVariant> computeResults;
    QStringList rowNames;
    QStringList headers;
    bool useProto = false;
    int nextRow = 0;
};
