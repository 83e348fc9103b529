/*
 * Table model of node names in column 0 and an empty, centred inclusion column. setLabels copies
 * the names and sets the row count, and edits are accepted but not stored.
 */
#include "nodesmodel.h"

NodesModel::NodesModel(QObject* parent)
    : QAbstractTableModel(parent)
    , headers({QStringLiteral("Node"), QStringLiteral("Inclusion")})
{}

void NodesModel::setLabels(QStringList& newLabels)
{
    labels = newLabels;
}

int NodesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : labels.size();
}

int NodesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant NodesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < headers.size())
        return headers.at(section);
    return {};
}

QVariant NodesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // Column 0 answers EditRole too, so an editor opens holding the node name. Rows past the
    // labels give nothing.
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && index.column() == 0) {
        if (index.row() < labels.size())
            return labels.at(index.row());
        return {};
    }
    if (role == Qt::TextAlignmentRole && index.column() == 1)
        return int(Qt::AlignHCenter);
    return {};
}

bool NodesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Node inclusion is not in service: edits are accepted and discarded.
    Q_UNUSED(index)
    Q_UNUSED(value)
    Q_UNUSED(role)
    return true;
}

Qt::ItemFlags NodesModel::flags(const QModelIndex& index) const
{
    // An invalid index is only enabled.
    if (!index.isValid())
        return Qt::ItemIsEnabled;
    // Column 0 is flagged editable, but setData keeps nothing, so an edited name reverts to the
    // stored label.
    if (index.column() == 0)
        return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
    return QAbstractTableModel::flags(index);
}
