#include "graphfeaturesmodel.h"

#include <QFont>

GraphFeaturesModel::GraphFeaturesModel(QObject* parent)
    : QAbstractTableModel(parent)
    , headers({QStringLiteral("Type"), QStringLiteral("Name"), QStringLiteral("Description"), QString(),
               QStringLiteral("Result")})
{
    qRegisterMetaType<std::vector<std::vector<float>>>();
}

int GraphFeaturesModel::addMeasure(QString type, QString caption, QString description, QString name, bool global)
{
    emit layoutAboutToBeChanged();
    if (caption.isEmpty() && description.isEmpty() && name.isEmpty()) {
        rowNames.append(type);
        const int row = nextRow++;
        groupRows.append(row);
        emit layoutChanged();
        return row;
    }
    measures.insert(name, GraphFeatureModelMeasure{type, caption, description, name, global});
    rowNames.append(name);
    emit layoutChanged();
    return nextRow++;
}

GraphFeatureModelMeasure GraphFeaturesModel::measureByName(QString name) const
{
    return measures.value(name);
}

int GraphFeaturesModel::measureIndexByName(QString name) const
{
    // The key is the measure's position in the hash; the measures are all added before
    // anything is stored, so a measure keeps its key for the model's life.
    int index = 0;
    for (auto it = measures.cbegin(); it != measures.cend(); ++it, ++index) {
        if (it.key() == name)
            return index;
    }
    return index;
}

void GraphFeaturesModel::setComputeResult(int key, QVariant value)
{
    emit layoutAboutToBeChanged();
    computeResults.insert(key, value);
    emit layoutChanged();
}

QVariant GraphFeaturesModel::fetchComputeResult(int key)
{
    return computeResults[key];
}

void GraphFeaturesModel::setUseProto(bool flag)
{
    useProto = flag;
}

int GraphFeaturesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rowNames.size();
}

int GraphFeaturesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 5;
}

QVariant GraphFeaturesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < headers.size())
        return headers.at(section);
    return {};
}

QVariant GraphFeaturesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowNames.size())
        return {};
    const int row = index.row();
    const int column = index.column();
    const bool isGroup = groupRows.contains(row);

    switch (role) {
    case Qt::FontRole:
        if (isGroup && column == 1) {
            QFont font;
            font.setWeight(75);
            return font;
        }
        return {};
    case Qt::ToolTipRole:
    case Qt::WhatsThisRole:
        if (isGroup)
            return column == 1 ? QVariant(rowNames.at(row)) : QVariant();
        if (column == 2)
            return measureByName(rowNames.at(row)).description;
        return {};
    case Qt::DisplayRole: {
        if (isGroup)
            return column == 1 ? QVariant(rowNames.at(row)) : QVariant();
        const GraphFeatureModelMeasure measure = measureByName(rowNames.at(row));
        switch (column) {
        case 0: return measure.type;
        case 1: return measure.caption;
        case 2: return measure.description;
        case 4:
            if (!measure.type.isEmpty() && !measure.caption.isEmpty() && !measure.name.isEmpty() && !useProto &&
                measure.global)
                return computeResults.value(measureIndexByName(measure.name), QVariant(0.0f));
            return {};
        default: return {};
        }
    }
    default: return {};
    }
}
