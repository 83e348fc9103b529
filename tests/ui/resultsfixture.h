#pragma once

// Hand-made subjects and results for the results-dialog tests, so that these tests do
// not depend on loading through the host or on the estimation pipeline.

#include "model/subject.h"
#include "ui/connectivityobject.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace fixture {

// 4-node graphs whose measures are easy to derive by hand.
// Complete graph, every weight 0.5.
inline Eigen::MatrixXf complete4(float w = 0.5f)
{
    Eigen::MatrixXf m = Eigen::MatrixXf::Constant(4, 4, w);
    m.diagonal().setZero();
    return m;
}

// Path 0-1-2-3, weights 1.
inline Eigen::MatrixXf path4()
{
    Eigen::MatrixXf m = Eigen::MatrixXf::Zero(4, 4);
    for (int i = 0; i < 3; ++i)
        m(i, i + 1) = m(i + 1, i) = 1.0f;
    return m;
}

// Star with centre 2, weights 0.25.
inline Eigen::MatrixXf star4()
{
    Eigen::MatrixXf m = Eigen::MatrixXf::Zero(4, 4);
    for (int i : {0, 1, 3})
        m(i, 2) = m(2, i) = 0.25f;
    return m;
}

// Symmetric, positive off-diagonal, zero diagonal.
inline Eigen::MatrixXf randomGraph(int n, unsigned seed)
{
    std::srand(seed);
    Eigen::MatrixXf m = (Eigen::MatrixXf::Random(n, n).array().abs() + 0.01f).matrix();
    m = ((m + m.transpose()) / 2).eval();
    m.diagonal().setZero();
    return m;
}

// A subject with `regions` regions of (i + 1) voxels x `volumes` volumes, region names
// "R0", "R1", ..., all regions selected in file order.
inline std::unique_ptr<Subject> makeSubject(int regions, int volumes = 60)
{
    auto subject = std::make_unique<Subject>();
    subject->setName(QStringLiteral("Subject 1"));
    subject->setVTC(QStringLiteral("/data/run1.vtc"));
    subject->setVOI(QStringLiteral("/data/regions.voi"));
    MatrixList series;
    QStringList names;
    ConnectivityConfiguration configuration;
    for (int r = 0; r < regions; ++r) {
        Eigen::MatrixXf ts(r + 1, volumes);
        for (int v = 0; v < r + 1; ++v)
            for (int t = 0; t < volumes; ++t)
                ts(v, t) = 100.0f * r + 0.5f * v + 0.01f * t;
        series.push_back(ts);
        names << QStringLiteral("R%1").arg(r);
        configuration.selectedVois.push_back(r);
    }
    subject->setTimeSeries(series);
    subject->setVOIsNames(names);
    subject->setConnectivityConfiguration(configuration);
    return subject;
}

// Three intervals, in onset order: Rest 1-20, Task 21-40, Rest 41-60.
inline Subject::Protocol threeIntervalProtocol(bool taskIsEvent = false)
{
    Subject::Protocol protocol;
    protocol.name = QStringLiteral("Experiment");
    Subject::Protocol::Condition rest;
    rest.name = QStringLiteral("Rest");
    rest.index = 0;
    rest.intervals = {{1, 20}, {41, 60}};
    rest.numberOfIntervals = 2;
    Subject::Protocol::Condition task;
    task.name = QStringLiteral("Task");
    task.index = 1;
    task.intervals = {{21, 40}};
    task.numberOfIntervals = 1;
    if (taskIsEvent)
        task.type = Subject::Protocol::Condition::Event;
    protocol.addCondition(rest);
    protocol.addCondition(task);
    protocol.numberOfConditions = 2;
    return protocol;
}

// While alive, hands every modal window that opens to `handler`, which must close it
// (accept, reject or click a button). Modal windows run nested event loops, so the
// polling timer fires inside them.
class ModalAnswerer
{
public:
    explicit ModalAnswerer(std::function<void(QWidget*)> handler)
        : m_handler(std::move(handler))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || m_busy)
                return;
            m_busy = true;
            ++m_count;
            m_handler(modal);
            m_busy = false;
        });
        m_timer.start(10);
    }
    int count() const { return m_count; }

private:
    std::function<void(QWidget*)> m_handler;
    QTimer m_timer;
    bool m_busy = false;
    int m_count = 0;
};

// Reads a CSV file written by the library's writer back into a matrix (empty on failure).
inline Eigen::MatrixXf readCsv(const QString& path, bool* ok = nullptr)
{
    if (ok)
        *ok = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QList<QList<float>> rows;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        QList<float> row;
        for (const QByteArray& cell : line.split(',')) {
            bool cellOk = false;
            row << cell.trimmed().toFloat(&cellOk);
            if (!cellOk)
                return {};
        }
        if (!rows.isEmpty() && rows.front().size() != row.size())
            return {};
        rows << row;
    }
    Eigen::MatrixXf m(rows.size(), rows.isEmpty() ? 0 : rows.front().size());
    for (int i = 0; i < rows.size(); ++i)
        for (int j = 0; j < rows[i].size(); ++j)
            m(i, j) = rows[i][j];
    if (ok)
        *ok = true;
    return m;
}

} // namespace fixture
