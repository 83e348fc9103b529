#pragma once

#include <QAbstractTableModel>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <memory>
#include <vector>

class Subject;

// The subjects table of the main dialog: one row per Subject, the name in column 0.
// The other columns are covered by widgets the dialog places over the cells.
//
// Each record lives on the heap at a fixed address: the estimation task and every
// result object keep a pointer to their subject, so adding or removing rows must
// never move the records of the remaining ones.
class SubjectsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit SubjectsModel(QObject* parent = nullptr);
    ~SubjectsModel() override;

    int numberOfSubjects() const { return static_cast<int>(m_subjects.size()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Null for a row outside the table.
    Subject* subject(int row);
    const Subject* subject(int row) const;
    // Row of the given record, or -1.
    int rowOf(const Subject* subject) const;

    // Appends a subject named "Subject <N>", N the first number from the new count on that
    // neither a row nor `alsoTaken` uses, and returns the new count.
    int addSubject(const QStringList& alsoTaken = QStringList());
    void removeSubject(int row);
    // Removes the row but hands its record to the caller, for subjects that results
    // still refer to.
    std::unique_ptr<Subject> takeSubject(int row);
    void makeSubjetImmutable(int row);
    void addSubjectVTC(int row, const QString& path);
    void addSubjectVOI(int row, const QString& path);

    // Width wanted by the widget columns; column 0 sizes itself.
    QSize sizeHint(const QRect& optionRect, const QModelIndex& index) const;

signals:
    void subjectNameChanged(const QString& name, int row);

private:
    std::vector<std::unique_ptr<Subject>> m_subjects;
    const QStringList m_headers;
};
