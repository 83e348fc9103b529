// The result object: copies in and out, spanning trees, conditions, and the lifetime of
// its results window.

#include "resultsfixture.h"
#include "ui/connectivityobject.h"
#include "ui/connectivityobjectui.h"

#include <QPointer>
#include <QtTest>

using namespace fixture;

class TestConnectivityObject : public QObject
{
    Q_OBJECT

private:
    // The open results windows of `object`.
    static QList<ConnectivityObjectUI*> windowsOf(ConnectivityObject* object)
    {
        QList<ConnectivityObjectUI*> found;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* ui = qobject_cast<ConnectivityObjectUI*>(w);
            if (ui && ui->parentConnectivityObject() == object)
                found << ui;
        }
        return found;
    }

private slots:
    void storesCopiesInAndOut()
    {
        ConnectivityObject object(QStringLiteral("Subject 1"), nullptr);
        QCOMPARE(object.subjectName(), QStringLiteral("Subject 1"));
        QVERIFY(object.result().files.vtc.isEmpty());
        QVERIFY(object.connectivityMatrix().empty());
        QVERIFY(!object.hasMST());

        std::vector<Eigen::MatrixXf> input = {path4(), star4()};
        object.prepare(input);
        input[0](0, 1) = 42.0f; // the caller's list is its own
        input.clear();

        std::vector<Eigen::MatrixXf> out = object.connectivityMatrix();
        QCOMPARE(int(out.size()), 2);
        QVERIFY(out[0] == path4());
        QVERIFY(out[1] == star4());
        out[1](2, 0) = -1.0f; // and so is the list handed out
        QVERIFY(object.connectivityMatrix()[1] == star4());

        // A second prepare replaces, it does not append.
        std::vector<Eigen::MatrixXf> single = {complete4()};
        object.prepare(single);
        QCOMPARE(int(object.connectivityMatrix().size()), 1);
        QVERIFY(object.connectivityMatrix()[0] == complete4());
    }

    void spanningTreesAreComputedOnce()
    {
        ConnectivityObject object(QStringLiteral("s"), nullptr);
        // A path and a star are trees already, so each is its own spanning tree.
        std::vector<Eigen::MatrixXf> input = {path4(), star4()};
        object.prepare(input);
        object.computeMST();
        object.computeMST();
        QVERIFY(object.hasMST());
        const auto weighted = object.mst();
        const auto binary = object.mstBinary();
        QCOMPARE(int(weighted.size()), 2);
        QCOMPARE(int(binary.size()), 2);
        for (int k = 0; k < 2; ++k) {
            const Eigen::MatrixXf& graph = input[k];
            QVERIFY2(weighted[k].isApprox(graph), qPrintable(QString("weighted tree %1 differs").arg(k)));
            const Eigen::MatrixXi adjacency = (graph.array() > 0.0f).cast<int>();
            QVERIFY2(binary[k] == adjacency, qPrintable(QString("binary tree %1 differs").arg(k)));
        }
        // The stored estimate is untouched by the tree computation.
        QVERIFY(object.connectivityMatrix()[0] == path4());

        // Trees are copies too.
        auto copy = object.mstBinary();
        copy[0].setZero();
        QCOMPARE(object.mstBinary()[0].sum(), 6);
    }

    void spanningTreeOfDenseGraphKeepsStrongestEdges()
    {
        // Complete graph with one weak edge set: the tree must be n - 1 edges of the strongest.
        Eigen::MatrixXf m = complete4(0.9f);
        m(0, 1) = m(1, 0) = 0.1f;
        m(2, 3) = m(3, 2) = 0.1f;
        ConnectivityObject object(QStringLiteral("s"), nullptr);
        std::vector<Eigen::MatrixXf> input = {m};
        object.prepare(input);
        object.computeMST();
        const Eigen::MatrixXi tree = object.mstBinary().front();
        QCOMPARE(tree.sum(), 2 * 3); // symmetric, three edges
        QVERIFY(tree == tree.transpose());
        QCOMPARE(tree(0, 1), 0);
        QCOMPARE(tree(2, 3), 0);
    }

    void spanningTreesOfNoMatrices()
    {
        ConnectivityObject object(QStringLiteral("s"), nullptr);
        object.computeMST();
        QVERIFY(object.hasMST());
        QVERIFY(object.mst().empty());
        QVERIFY(object.mstBinary().empty());
    }

    void conditions_data()
    {
        QTest::addColumn<bool>("withSubject");
        QTest::addColumn<bool>("withProtocol");
        QTest::newRow("no subject") << false << false;
        QTest::newRow("subject without protocol") << true << false;
        QTest::newRow("three intervals") << true << true;
    }

    void conditions()
    {
        QFETCH(bool, withSubject);
        QFETCH(bool, withProtocol);
        auto subject = makeSubject(3);
        if (withProtocol)
            subject->setProtocol(threeIntervalProtocol());
        ConnectivityObject object(QStringLiteral("s"), nullptr);
        if (withSubject)
            object.setSubject(subject.get());
        QMap<int, QString> expected;
        if (withProtocol)
            expected = {{1, QStringLiteral("Rest")}, {21, QStringLiteral("Task")}, {41, QStringLiteral("Rest")}};
        QCOMPARE(object.conditions(), expected);
    }

    void showOpensOneWindowAtATime()
    {
        auto subject = makeSubject(4);
        ConnectivityObject object(QStringLiteral("Subject 1"), nullptr);
        object.setSubject(subject.get());
        std::vector<Eigen::MatrixXf> input = {path4()};
        object.prepare(input);

        object.show();
        QCOMPARE(windowsOf(&object).size(), 1);
        QPointer<ConnectivityObjectUI> first = windowsOf(&object).front();
        QVERIFY(first->isVisible());
        QVERIFY(first->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(first->parentWidget() == nullptr);

        // Showing again while open reuses the window, also when the user had hidden it.
        first->hide();
        object.show();
        QCOMPARE(windowsOf(&object).size(), 1);
        QVERIFY(windowsOf(&object).front() == first);
        QVERIFY(first->isVisible());

        // Closing deletes the window; the next show() builds a fresh one.
        QVERIFY(first->close());
        QTRY_VERIFY(first.isNull());
        QCOMPARE(windowsOf(&object).size(), 0);
        object.show();
        QCOMPARE(windowsOf(&object).size(), 1);
        QVERIFY(windowsOf(&object).front()->isVisible());
    }

    void deletingTheResultClosesItsWindow()
    {
        auto subject = makeSubject(4);
        QPointer<ConnectivityObjectUI> window;
        {
            QObject owner; // stands for the main dialog, which owns every result
            auto* object = new ConnectivityObject(QStringLiteral("s"), &owner);
            object->setSubject(subject.get());
            object->show();
            window = windowsOf(object).value(0);
            QVERIFY(!window.isNull());
        }
        QVERIFY(window.isNull());
        QCoreApplication::processEvents();
        QVERIFY(window.isNull());
    }
};

QTEST_MAIN(TestConnectivityObject)
#include "tst_connectivityobject.moc"
