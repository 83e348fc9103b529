/*
 * Tests SubjectsModel, the five-column table over Subject records. It covers Qt's model invariants
 * during add, rename and remove, and the "Subject N" naming that avoids names already taken. It
 * also checks headers and cells, renaming through setData with the subjectNameChanged signal,
 * flags that depend on mutability, pointers to records that stay valid, debug logging by the file
 * setters, and size hints for the widget columns. ProbeModel exposes createIndex so a test can
 * build an index for a row the model lacks.
 */
#include "model/subject.h"
#include "model/subjectsmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// Reaches an index for a row the model does not have.
struct ProbeModel : SubjectsModel
{
    using SubjectsModel::createIndex;
};

class TestSubjectsModel : public QObject
{
    Q_OBJECT

private slots:
    void modelTesterThroughAddRenameRemove();
    void namesFollowTheCount();
    void newSubjectTakesAFreeName_data();
    void newSubjectTakesAFreeName();
    void headersAndCells_data();
    void headersAndCells();
    void renaming_data();
    void renaming();
    void flagsFollowMutability();
    void recordsStayPutWhileRowsComeAndGo();
    void fileSettersLogTheirSignature();
    void sizeHintOfWidgetColumns();
};

void TestSubjectsModel::modelTesterThroughAddRenameRemove()
{
    SubjectsModel model;
    // From here on the tester checks the model's invariants around every change signal and reports
    // breaches as QtTest failures.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (int i = 0; i < 4; ++i)
        model.addSubject();
    QVERIFY(model.setData(model.index(2, 0), QStringLiteral("Renamed")));
    model.makeSubjetImmutable(1);
    model.removeSubject(0);
    // Row 2 here was row 3 before row 0 was removed. Four adds, two removals, one ignored removal
    // and one add leave 3 rows.
    model.removeSubject(2);
    model.removeSubject(7); // out of range: nothing happens
    model.addSubject();
    QCOMPARE(model.rowCount(), 3);
    // The table is flat, so a row has no children.
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    QCOMPARE(model.columnCount(), 5);
}

void TestSubjectsModel::namesFollowTheCount()
{
    SubjectsModel model;
    // addSubject returns the new row count.
    QCOMPARE(model.addSubject(), 1);
    QCOMPARE(model.addSubject(), 2);
    QCOMPARE(model.addSubject(), 3);
    QCOMPARE(model.subject(0)->name(), QStringLiteral("Subject 1"));
    QCOMPARE(model.subject(2)->name(), QStringLiteral("Subject 3"));
}

void TestSubjectsModel::newSubjectTakesAFreeName_data()
{
    QTest::addColumn<int>("added");
    QTest::addColumn<QList<int>>("removedRows");
    QTest::addColumn<QString>("lastRowRenamedTo");
    QTest::addColumn<QStringList>("alsoTaken");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty table") << 0 << QList<int>() << QString() << QStringList() << "Subject 1";
    // Each expected name fits a rule: start at the new row count and step up past any name already
    // in the table or in alsoTaken. After removing the first of three rows, "Subject 3" is taken,
    // so the result is "Subject 4". After removing the last of three, "Subject 3" is free.
    QTest::newRow("first removed") << 3 << QList<int>{0} << QString() << QStringList() << "Subject 4";
    QTest::newRow("middle removed") << 3 << QList<int>{1} << QString() << QStringList() << "Subject 4";
    QTest::newRow("last removed") << 3 << QList<int>{2} << QString() << QStringList() << "Subject 3";
    QTest::newRow("two removed") << 4 << QList<int>{0, 0} << QString() << QStringList() << "Subject 5";
    QTest::newRow("renamed onto the next number") << 2 << QList<int>() << "Subject 3" << QStringList() << "Subject 4";
    QTest::newRow("result keeps a removed name")
        << 2 << QList<int>{1} << QString() << QStringList{"Subject 2", "Subject 3"} << "Subject 4";
}

void TestSubjectsModel::newSubjectTakesAFreeName()
{
    QFETCH(int, added);
    QFETCH(QList<int>, removedRows);
    QFETCH(QString, lastRowRenamedTo);
    QFETCH(QStringList, alsoTaken);
    QFETCH(QString, expected);

    SubjectsModel model;
    for (int i = 0; i < added; ++i)
        model.addSubject();
    for (int row : removedRows)
        model.removeSubject(row);
    if (!lastRowRenamedTo.isEmpty())
        QVERIFY(model.setData(model.index(model.numberOfSubjects() - 1, 0), lastRowRenamedTo));
    // This overload also skips the names in alsoTaken, and it returns the row count.
    const int count = model.addSubject(alsoTaken);
    QCOMPARE(model.subject(count - 1)->name(), expected);

    QStringList names;
    for (int row = 0; row < count; ++row)
        names << model.subject(row)->name();
    // After the add, no two rows share a name.
    names.removeDuplicates();
    QCOMPARE(names.size(), count);
}

void TestSubjectsModel::headersAndCells_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("header");
    QTest::newRow("name") << 0 << "Subject";
    QTest::newRow("document") << 1 << "VMR";
    QTest::newRow("time course") << 2 << "VTC";
    QTest::newRow("regions") << 3 << "VOI";
    QTest::newRow("protocol") << 4 << "PRT";
}

void TestSubjectsModel::headersAndCells()
{
    QFETCH(int, section);
    QFETCH(QString, header);
    SubjectsModel model;
    model.addSubject();
    QCOMPARE(model.headerData(section, Qt::Horizontal, Qt::DisplayRole).toString(), header);
    // Headers exist only for the horizontal display role.
    QVERIFY(!model.headerData(section, Qt::Vertical, Qt::DisplayRole).isValid());
    QVERIFY(!model.headerData(section, Qt::Horizontal, Qt::ToolTipRole).isValid());
    const QModelIndex cell = model.index(0, section);
    if (section == 0) {
        QCOMPARE(model.data(cell, Qt::DisplayRole).toString(), QStringLiteral("Subject 1"));
        QCOMPARE(model.data(cell, Qt::EditRole).toString(), QStringLiteral("Subject 1"));
        QVERIFY(!model.data(cell, Qt::ToolTipRole).isValid());
    } else {
        // The widget columns hold nothing in the model, even where a button is shown.
        QVERIFY(!model.data(cell, Qt::DisplayRole).isValid());
    }
}

void TestSubjectsModel::renaming_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<int>("emitted");
    QTest::newRow("new name") << "Anna" << int(Qt::EditRole) << "Anna" << 1;
    // Empty text and roles other than EditRole leave the name unchanged and emit nothing, yet
    // setData still returns true.
    QTest::newRow("empty text keeps the old name") << "" << int(Qt::EditRole) << "Subject 2" << 0;
    QTest::newRow("other role changes nothing") << "Bert" << int(Qt::DisplayRole) << "Subject 2" << 0;
}

void TestSubjectsModel::renaming()
{
    QFETCH(QString, text);
    QFETCH(int, role);
    QFETCH(QString, expectedName);
    QFETCH(int, emitted);
    SubjectsModel model;
    model.addSubject();
    model.addSubject();
    QSignalSpy spy(&model, &SubjectsModel::subjectNameChanged);
    QVERIFY(model.setData(model.index(1, 0), text, role)); // always true
    QCOMPARE(model.subject(1)->name(), expectedName);
    QCOMPARE(spy.count(), emitted);
    if (emitted) {
        // The signal carries the new name first and the row second.
        QCOMPARE(spy.at(0).at(0).toString(), expectedName);
        QCOMPARE(spy.at(0).at(1).toInt(), 1);
    }
}

void TestSubjectsModel::flagsFollowMutability()
{
    ProbeModel model;
    model.addSubject();
    QCOMPARE(model.flags(QModelIndex()), Qt::ItemFlags(Qt::NoItemFlags));
    // Row 3 is beyond the single row, and its index gets only ItemIsEnabled.
    QCOMPARE(model.flags(model.createIndex(3, 0)), Qt::ItemFlags(Qt::ItemIsEnabled)); // beyond the rows
    const Qt::ItemFlags editable = model.flags(model.index(0, 0));
    QVERIFY(editable & Qt::ItemIsEditable);
    QVERIFY(editable & Qt::ItemIsSelectable);
    // Making the record immutable removes editability but keeps it selectable.
    model.makeSubjetImmutable(0);
    QVERIFY(!model.subject(0)->isMuttable());
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsSelectable);
}

void TestSubjectsModel::recordsStayPutWhileRowsComeAndGo()
{
    // Results and the estimation task keep pointers to their subject; a reallocating
    // container would leave them dangling (ASan reports it in the sanitizer build).
    SubjectsModel model;
    model.addSubject();
    model.addSubject();
    // This raw pointer must stay valid through the adds and removals below.
    Subject* second = model.subject(1);
    second->setVTC(QStringLiteral("/data/s2.vtc"));
    // A hundred more adds would force any growing contiguous container to reallocate.
    for (int i = 0; i < 100; ++i)
        model.addSubject();
    QCOMPARE(model.subject(1), second);
    model.removeSubject(0);
    // After row 0 is removed, the same object moves up to row 0.
    QCOMPARE(model.subject(0), second);
    QCOMPARE(model.rowOf(second), 0);
    QCOMPARE(second->vtc(), QStringLiteral("/data/s2.vtc"));

    // takeSubject gives ownership to the caller and removes the row. rowOf then returns -1, and a
    // negative row yields null.
    std::unique_ptr<Subject> taken = model.takeSubject(0);
    QCOMPARE(taken.get(), second);
    QCOMPARE(taken->name(), QStringLiteral("Subject 2"));
    QCOMPARE(model.rowOf(second), -1);
    // subject() returns null one past the last row.
    QVERIFY(!model.subject(model.numberOfSubjects()));
    QVERIFY(!model.takeSubject(-1));
}

void TestSubjectsModel::fileSettersLogTheirSignature()
{
    SubjectsModel model;
    model.addSubject();
    // ignoreMessage expects this exact debug line, which holds the function signature. If the line
    // is never logged, the test fails.
    QTest::ignoreMessage(QtDebugMsg, "void SubjectsModel::addSubjectVTC(int, QString)");
    model.addSubjectVTC(0, QStringLiteral("/a.vtc"));
    QTest::ignoreMessage(QtDebugMsg, "void SubjectsModel::addSubjectVOI(int, QString)");
    model.addSubjectVOI(0, QStringLiteral("/a.voi"));
    QCOMPARE(model.subject(0)->vtc(), QStringLiteral("/a.vtc"));
    QCOMPARE(model.subject(0)->voi(), QStringLiteral("/a.voi"));
    QVERIFY(model.subject(0)->valid());
}

void TestSubjectsModel::sizeHintOfWidgetColumns()
{
    SubjectsModel model;
    model.addSubject();
    const QRect cell(0, 0, 300, 27);
    // The name column has no size hint (an invalid QSize). Widget columns use width 128 and the
    // cell's height of 27.
    QVERIFY(!model.sizeHint(cell, model.index(0, 0)).isValid());
    QCOMPARE(model.sizeHint(cell, model.index(0, 2)), QSize(128, 27));
    QCOMPARE(model.sizeHint(cell, model.index(0, 4)), QSize(128, 27));
}

QTEST_GUILESS_MAIN(TestSubjectsModel)
#include "tst_subjectsmodel.moc"
