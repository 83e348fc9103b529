/*
 * Presents the heap-held Subject records as a Qt table, one row per vector slot, with only column
 * 0 carrying data, the subject's name, and five fixed header labels. Editing a name through
 * setData updates the record and emits both dataChanged and subjectNameChanged. addSubject and
 * takeSubject wrap the vector changes in the begin/end insert and remove calls, so attached views
 * stay in step, and moving unique_ptrs never relocates the records themselves. Row lookups are
 * bounds-checked and give null or -1 instead of failing.
 */
#include "subjectsmodel.h"

#include "subject.h"

#include <QDebug>

SubjectsModel::SubjectsModel(QObject* parent)
    : QAbstractTableModel(parent)
    , m_headers{QStringLiteral("Subject"), QStringLiteral("VMR"), QStringLiteral("VTC"), QStringLiteral("VOI"),
                QStringLiteral("PRT")}
{}

SubjectsModel::~SubjectsModel() = default;

int SubjectsModel::rowCount(const QModelIndex& parent) const
{
    // A table: no item has children.
    return parent.isValid() ? 0 : numberOfSubjects();
}

int SubjectsModel::columnCount(const QModelIndex& parent) const
{
    // The column count equals the five header labels.
    return parent.isValid() ? 0 : m_headers.size();
}

QVariant SubjectsModel::data(const QModelIndex& index, int role) const
{
    // Columns other than 0 report no data; their cells are covered by widgets.
    if (!index.isValid() || index.column() != 0 || index.row() >= numberOfSubjects())
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    return m_subjects[index.row()]->name();
}

bool SubjectsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Every path returns true; a wrong role, an invalid or stale index, or an empty name leaves
    // the record unchanged and emits nothing.
    if (role != Qt::EditRole || !index.isValid() || index.row() >= numberOfSubjects())
        return true;
    const QString name = value.toString();
    if (name.isEmpty())
        return true;
    m_subjects[index.row()]->setName(name);
    // Views are refreshed first, then listeners learn the new name with its row.
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    emit subjectNameChanged(name, index.row());
    return true;
}

QVariant SubjectsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= m_headers.size())
        return QVariant();
    return m_headers.at(section);
}

Qt::ItemFlags SubjectsModel::flags(const QModelIndex& index) const
{
    // The root is not an item and carries no flags (item views and the model tester
    // rely on that); a stale index past the last row is merely enabled.
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.row() >= numberOfSubjects())
        return Qt::ItemIsEnabled;
    // The base flags are extended with editing only while the record is still mutable.
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (m_subjects[index.row()]->isMuttable())
        result |= Qt::ItemIsEditable;
    return result;
}

Subject* SubjectsModel::subject(int row)
{
    // Bounds-checked, so a negative or stale row gives null instead of indexing past the vector.
    return row >= 0 && row < numberOfSubjects() ? m_subjects[row].get() : nullptr;
}

const Subject* SubjectsModel::subject(int row) const
{
    return row >= 0 && row < numberOfSubjects() ? m_subjects[row].get() : nullptr;
}

int SubjectsModel::rowOf(const Subject* subject) const
{
    // Linear scan comparing record addresses, not names.
    for (int row = 0; row < numberOfSubjects(); ++row) {
        if (m_subjects[row].get() == subject)
            return row;
    }
    return -1;
}

int SubjectsModel::addSubject(const QStringList& alsoTaken)
{
    const int row = numberOfSubjects();
    // After a removal the count no longer says which numbers are used: take the next
    // number that no row (and no name the caller still holds, such as a result) carries.
    auto taken = [&](const QString& name) {
        if (alsoTaken.contains(name))
            return true;
        for (const auto& s : m_subjects) {
            if (s->name() == name)
                return true;
        }
        return false;
    };
    // With rows "Subject 1" and "Subject 3" left after a removal, row is 2 and the search starts
    // at 3, which is taken, so the new name is "Subject 4"; if alsoTaken holds "Subject 4", it
    // becomes "Subject 5".
    int number = row + 1;
    while (taken(QStringLiteral("Subject %1").arg(number)))
        ++number;
    auto subject = std::make_unique<Subject>();
    subject->setName(QStringLiteral("Subject %1").arg(number));
    // The row is announced before the push and closed after it, as Qt requires for inserted rows.
    beginInsertRows(QModelIndex(), row, row);
    m_subjects.push_back(std::move(subject));
    endInsertRows();
    // The new count is one more than the new row's index.
    return numberOfSubjects();
}

void SubjectsModel::removeSubject(int row)
{
    // The returned record is dropped here, so the Subject is destroyed.
    takeSubject(row);
}

std::unique_ptr<Subject> SubjectsModel::takeSubject(int row)
{
    if (row < 0 || row >= numberOfSubjects())
        return nullptr;
    beginRemoveRows(QModelIndex(), row, row);
    // The record is moved out before the erase, so the caller receives it alive; erasing shifts
    // only the pointers of the later rows.
    std::unique_ptr<Subject> taken = std::move(m_subjects[row]);
    m_subjects.erase(m_subjects.begin() + row);
    endRemoveRows();
    return taken;
}

void SubjectsModel::makeSubjetImmutable(int row)
{
    if (Subject* s = subject(row))
        s->setMuttable(false);
}

void SubjectsModel::addSubjectVTC(int row, const QString& path)
{
    // Each call writes a trace line to the debug output.
    qDebug() << "void SubjectsModel::addSubjectVTC(int, QString)";
    if (Subject* s = subject(row))
        s->setVTC(path);
}

void SubjectsModel::addSubjectVOI(int row, const QString& path)
{
    qDebug() << "void SubjectsModel::addSubjectVOI(int, QString)";
    if (Subject* s = subject(row))
        s->setVOI(path);
}

QSize SubjectsModel::sizeHint(const QRect& optionRect, const QModelIndex& index) const
{
    // Column 0 and an invalid index (column -1) get an invalid size, leaving their width to the
    // view; the widget columns ask for 128 pixels at the given height.
    if (index.column() <= 0)
        return QSize();
    return QSize(128, optionRect.height());
}
