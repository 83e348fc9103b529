#pragma once

#include <QAbstractTableModel>
#include <QStringList>

// The node-inclusion table: node names and an inclusion column whose check boxes the
// view places over the cells.
class NodesModel : public QAbstractTableModel
{
public:
    explicit NodesModel(QObject* parent = nullptr);

    // Announces nothing to attached views: call it before the model is set on a view.
    void setLabels(QStringList& labels);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QStringList labels;
    QStringList headers;
};
