#pragma once

#include "connectivity/connectivityresult.h"
#include "connectivity/matrixtypes.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <vector>

class Subject;
class ConnectivityObjectUI;

// One estimation result of one subject, and the results window while it is open. It
// holds the whole result value (matrices, trees, labels, intervals, settings, files),
// so it outlives the subject record it was computed from. The stored matrices never
// change after prepare(); every accessor hands out copies.
class ConnectivityObject : public QObject
{
    Q_OBJECT

public:
    ConnectivityObject(QString name, QObject* parent = nullptr);
    // A result of the estimation pipeline; named after its subject.
    explicit ConnectivityObject(ConnectivityResult result, QObject* parent = nullptr);
    ~ConnectivityObject() override;

    const ConnectivityResult& result() const { return m_result; }

    // Takes over what the result shows of the subject: files, region names and time
    // series, protocol intervals and whether the estimate is per interval. Nothing of
    // the subject is referred to afterwards.
    void setSubject(const Subject* subject);
    QString subjectName() const;

    void prepare(std::vector<Eigen::MatrixXf>& matrices);
    std::vector<Eigen::MatrixXf> connectivityMatrix() const;

    // Computes the trees once; later calls return at once.
    void computeMST();
    bool hasMST() const;
    std::vector<Eigen::MatrixXf> mst() const;
    std::vector<Eigen::MatrixXi> mstBinary() const;

    // Interval start -> condition name; entry k (ascending key) names matrix k of a
    // per-interval estimate. Empty without a protocol.
    QMap<int, QString> conditions() const;
    // Interval start -> Block or Event, in the same order.
    QMap<int, ConditionKind::Type> conditionTypes() const;
    // The estimate was made per protocol interval ("use protocol").
    bool usesProtocol() const { return m_result.settings.perInterval; }
    // The selected regions' names in selection order, and every region's name in file order.
    QStringList regionNames() const { return m_result.regionLabels; }
    QStringList allRegionNames() const { return m_result.allRegionNames; }
    // Every region's voxels x volumes time series.
    MatrixList timeSeries() const;

    // Opens the results window, or brings the open one to the front.
    void show();

public slots:
    void connectivityObjectUIDestroyed(QObject* object);

private:
    ConnectivityResult m_result;
    ConnectivityObjectUI* m_ui = nullptr; // owned while open; deletes itself on close
};
