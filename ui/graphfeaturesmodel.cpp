/*
 * Keeps the rows of the graph-features table and the outcomes of computed measures. addMeasure
 * appends one row per call, either a heading (its row kept in groupRows) or a measure (kept in
 * measures by name), and rowNames holds one entry per row, which sets rowCount. Outcomes live in
 * computeResults under the key from measureIndexByName. setComputeResult and setUseProto announce
 * the Result column to views, so data() reads it again.
 */
#include "graphfeaturesmodel.h"

#include <QFont>

#include <cmath>

GraphFeaturesModel::GraphFeaturesModel(QObject* parent)
    : QAbstractTableModel(parent)
    , headers({QStringLiteral("Type"), QStringLiteral("Name"), QStringLiteral("Description"), QString(),
               QStringLiteral("Result")})
{
    // Registering the nested vector type lets per-node outcomes be held as QVariant values in
    // computeResults.
    qRegisterMetaType<std::vector<std::vector<float>>>();
}

int GraphFeaturesModel::addMeasure(QString type, QString caption, QString description, QString name, bool global)
{
    // nextRow stays equal to rowNames.size(), because each call appends exactly one row, heading
    // or measure.
    const int row = nextRow;
    beginInsertRows(QModelIndex(), row, row);
    // A heading stores its type as the row text, and its row number in groupRows marks it for
    // data() and rowOfMeasure.
    if (caption.isEmpty() && description.isEmpty() && name.isEmpty()) {
        rowNames.append(type);
        groupRows.append(row);
    } else {
        GraphFeatureModelMeasure measure{type, caption, description, name, global};
        // A name already known replaces the stored measure and keeps its key, yet another row is
        // still appended, so both rows show the replacement.
        const int index = measureIndexByName(name);
        if (index < static_cast<int>(measures.size()))
            measures[static_cast<size_t>(index)] = std::move(measure);
        else
            measures.push_back(std::move(measure));
        rowNames.append(name);
    }
    ++nextRow;
    endInsertRows();
    return row;
}

GraphFeatureModelMeasure GraphFeaturesModel::measureByName(QString name) const
{
    const int index = measureIndexByName(name);
    return index < static_cast<int>(measures.size()) ? measures[static_cast<size_t>(index)]
                                                     : GraphFeatureModelMeasure();
}

int GraphFeaturesModel::measureIndexByName(QString name) const
{
    int index = 0;
    for (const GraphFeatureModelMeasure& measure : measures) {
        if (measure.name == name)
            return index;
        ++index;
    }
    // An unknown name leaves the loop with index equal to measures.size(), which callers compare
    // against.
    return index;
}

int GraphFeaturesModel::rowOfMeasure(const QString& name) const
{
    for (int row = 0; row < rowNames.size(); ++row) {
        // Heading rows are skipped, so a heading whose type text equals a measure name never
        // matches; the first matching measure row wins.
        if (!groupRows.contains(row) && rowNames.at(row) == name)
            return row;
    }
    return -1;
}

void GraphFeaturesModel::resultChanged(int row)
{
    // A -1 from rowOfMeasure, for a measure with no row, emits nothing.
    if (row >= 0)
        emit dataChanged(index(row, 4), index(row, 4), {Qt::DisplayRole});
}

void GraphFeaturesModel::setComputeResult(int key, QVariant value)
{
    computeResults.insert(key, value);
    // Any key is stored, but only a key of an existing measure refreshes its row.
    if (key >= 0 && key < static_cast<int>(measures.size()))
        resultChanged(rowOfMeasure(measures[static_cast<size_t>(key)].name));
}

QVariant GraphFeaturesModel::fetchComputeResult(int key)
{
    // QHash::operator[] on this non-const hash inserts an empty QVariant for an absent key and
    // returns it.
    return computeResults[key];
}

void GraphFeaturesModel::setUseProto(bool flag)
{
    // An unchanged flag returns early, so views are not refreshed for nothing.
    if (useProto == flag)
        return;
    useProto = flag;
    // Only the Result column depends on it.
    if (!rowNames.isEmpty())
        emit dataChanged(index(0, 4), index(rowNames.size() - 1, 4), {Qt::DisplayRole});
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
        // A heading's text in column 1 is drawn with a heavier font weight.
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
        // A measure's description shows as tool tip only over the Description column.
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
            // A number is shown only for a complete global measure without protocol; every other
            // measure leaves this cell empty.
            if (!measure.type.isEmpty() && !measure.caption.isEmpty() && !measure.name.isEmpty() && !useProto &&
                measure.global) {
                // A measure with no stored outcome reads 0. For example, a global measure not yet
                // computed shows 0, and a stored NaN float shows n/a.
                const QVariant value = computeResults.value(measureIndexByName(measure.name), QVariant(0.0f));
                // An undefined measure is no number.
                if (value.userType() == QMetaType::Float && std::isnan(value.toFloat()))
                    return QStringLiteral("n/a");
                return value;
            }
            return {};
        // Column 3, the compute-button column, gives no text.
        default: return {};
        }
    }
    default: return {};
    }
}
