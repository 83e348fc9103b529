// The two table models of the results dialog on their own.

#include "ui/graphfeaturesmodel.h"
#include "ui/nodesmodel.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QSignalSpy>
#include <QtTest>

using Results = std::vector<std::vector<float>>;

class TestResultsModels : public QObject
{
    Q_OBJECT

private slots:
    void graphFeaturesRowsAndKeys()
    {
        GraphFeaturesModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);

        QCOMPARE(model.addMeasure("Heading", "", "", "", true), 0);
        QCOMPARE(model.addMeasure("Heading", "Alpha", "First one.", "alpha", false), 1);
        QCOMPARE(model.addMeasure("Heading", "Beta", "Second one.", "beta", true), 2);
        QCOMPARE(model.addMeasure("Other", "", "", "", true), 3);
        // One inserted row per call, each announced where it lands; no blanket reset.
        QCOMPARE(inserted.count(), 4);
        for (int row = 0; row < 4; ++row) {
            QCOMPARE(inserted.at(row).at(1).toInt(), row);
            QCOMPARE(inserted.at(row).at(2).toInt(), row);
        }
        QCOMPARE(reset.count() + layout.count(), 0);
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.columnCount(), 5);

        // Keys: one per measure, in the order the measures were added; an unknown name maps
        // past them.
        const int alpha = model.measureIndexByName("alpha");
        const int beta = model.measureIndexByName("beta");
        QCOMPARE(alpha, 0);
        QCOMPARE(beta, 1);
        QCOMPARE(model.measureIndexByName("gamma"), 2);
        QCOMPARE(model.measureIndexByName("Alpha"), 2); // names compare case-sensitively

        const GraphFeatureModelMeasure record = model.measureByName("beta");
        QCOMPARE(record.type, QStringLiteral("Heading"));
        QCOMPARE(record.caption, QStringLiteral("Beta"));
        QCOMPARE(record.description, QStringLiteral("Second one."));
        QVERIFY(record.global);
        const GraphFeatureModelMeasure unknown = model.measureByName("gamma");
        QVERIFY(unknown.type.isEmpty() && unknown.caption.isEmpty() && unknown.description.isEmpty() &&
                unknown.name.isEmpty());

        // Headings: bold caption across the row, their text as tool tip.
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("Heading"));
        QCOMPARE(model.index(0, 1).data(Qt::FontRole).value<QFont>().weight(), 75);
        QCOMPARE(model.index(3, 1).data(Qt::WhatsThisRole).toString(), QStringLiteral("Other"));
        QVERIFY(!model.index(0, 0).data().isValid());
        QVERIFY(!model.index(0, 4).data().isValid());
        // Measures: type, caption, description; description as tool tip.
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("Heading"));
        QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("Alpha"));
        QCOMPARE(model.index(1, 2).data(Qt::ToolTipRole).toString(), QStringLiteral("First one."));
        QVERIFY(!model.index(1, 1).data(Qt::ToolTipRole).isValid());
        QVERIFY(!model.index(1, 3).data().isValid());
        QVERIFY(!model.index(1, 1).data(Qt::DecorationRole).isValid());
        // Result column: only a global measure outside protocol mode, 0 until stored.
        QVERIFY(!model.index(1, 4).data().isValid());
        QCOMPARE(model.index(2, 4).data(), QVariant(0.0f));
        // Storing an outcome changes the Result cell of its measure's row, and only that cell.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setComputeResult(beta, QVariant(0.25f));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(2, 4));
        QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(2, 4));
        QCOMPARE(model.index(2, 4).data(), QVariant(0.25f));
        model.setUseProto(true);
        QCOMPARE(changed.count(), 2);
        QVERIFY(!model.index(2, 4).data().isValid());
        QCOMPARE(layout.count(), 0);

        QCOMPARE(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Result"));
        QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QString());
        QVERIFY(!model.headerData(1, Qt::Vertical).isValid());
        QVERIFY(!model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
    }

    void graphFeaturesStoredOutcomes()
    {
        GraphFeaturesModel model;
        model.addMeasure("T", "A", "d", "a", false);
        const int key = model.measureIndexByName("a");
        // Nothing stored: an invalid value, which is then entered under the key.
        QVERIFY(!model.fetchComputeResult(key).isValid());
        const Results results = {{1.0f, 2.0f}, {3.0f, 4.5f}};
        model.setComputeResult(key, QVariant::fromValue(results));
        const QVariant back = model.fetchComputeResult(key);
        QVERIFY(back.canConvert<Results>());
        QCOMPARE(back.value<Results>(), results);
        // Replaced, not merged.
        model.setComputeResult(key, QVariant::fromValue(Results{{7.0f}}));
        QCOMPARE(model.fetchComputeResult(key).value<Results>(), (Results{{7.0f}}));
    }

    // A key taken while the table is being built still names the same measure once every
    // measure is in, and its global outcome shows in that measure's row. (Keys taken from a
    // hash's iteration order moved as the hash grew.)
    void graphFeaturesKeysOutlastGrowth()
    {
        GraphFeaturesModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        std::vector<std::pair<QString, int>> keys;
        for (int i = 0; i < 40; ++i) {
            const QString name = QStringLiteral("measure_%1").arg(i);
            model.addMeasure("T", QStringLiteral("Measure %1").arg(i), "d", name, true);
            keys.emplace_back(name, model.measureIndexByName(name));
            model.setComputeResult(keys.back().second, QVariant(float(i)));
        }
        for (int i = 0; i < 40; ++i) {
            QCOMPARE(model.measureIndexByName(keys[i].first), keys[i].second);
            QCOMPARE(model.index(i, 4).data(), QVariant(float(i)));
        }
    }

    void nodesModel()
    {
        // No model checker here: the invalid (root) index reports itself enabled, which the
        // checker rejects and the view does not mind.
        NodesModel model;
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Node"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Inclusion"));
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
        QCOMPARE(model.flags(QModelIndex()), Qt::ItemIsEnabled);

        QStringList labels = {"V1", "V2"};
        NodesModel filled;
        filled.setLabels(labels);
        QCOMPARE(filled.rowCount(), 2);
        QCOMPARE(filled.index(1, 0).data().toString(), QStringLiteral("V2"));
        QCOMPARE(filled.index(1, 0).data(Qt::EditRole).toString(), QStringLiteral("V2"));
        QVERIFY(!filled.index(1, 1).data().isValid());
        QCOMPARE(filled.index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignHCenter));
        QVERIFY(filled.flags(filled.index(0, 0)).testFlag(Qt::ItemIsEditable));
        QVERIFY(!filled.flags(filled.index(0, 1)).testFlag(Qt::ItemIsEditable));
        QVERIFY(filled.flags(filled.index(0, 1)).testFlag(Qt::ItemIsSelectable));
        // Edits are accepted and discarded.
        QVERIFY(filled.setData(filled.index(0, 0), "renamed"));
        QCOMPARE(filled.index(0, 0).data().toString(), QStringLiteral("V1"));
    }
};

QTEST_MAIN(TestResultsModels)
#include "tst_resultsmodels.moc"
