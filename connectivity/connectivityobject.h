#pragma once

#include "connectivity/matrixtypes.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <vector>

class Subject;
class ConnectivityObjectUI;

// One estimation result of one subject: its connectivity matrices (one per protocol
// interval, or one for the whole run), their spanning trees once computed, and the
// results window while it is open. The stored matrices never change after prepare();
// every accessor hands out copies.
class ConnectivityObject : public QObject
{
    Q_OBJECT

public:
    ConnectivityObject(QString name, QObject* parent = nullptr);
    ~ConnectivityObject() override;

    // Not owned: the subject must outlive the result.
    void setSubject(Subject* subject);
    Subject* subject() const;
    QString subjectName() const;

    void prepare(std::vector<Eigen::MatrixXf>& matrices);
    std::vector<Eigen::MatrixXf> connectivityMatrix() const;

    // Computes the trees once; later calls return at once.
    void computeMST();
    bool hasMST() const;
    std::vector<Eigen::MatrixXf> mst() const;
    std::vector<Eigen::MatrixXi> mstBinary() const;

    // Interval start -> condition name; entry k (ascending key) names matrix k of a
    // per-interval estimate. Empty without a subject or protocol.
    QMap<int, QString> conditions() const;

    // Opens the results window, or brings the open one to the front.
    void show();

public slots:
    void connectivityObjectUIDestroyed(QObject* object);

private:
    QString m_name;
    Subject* m_subject = nullptr;
    std::vector<Eigen::MatrixXf> m_matrices;
    std::vector<Eigen::MatrixXf> m_mst;
    std::vector<Eigen::MatrixXi> m_mstBinary;
    bool m_mstComputed = false;
    ConnectivityObjectUI* m_ui = nullptr; // owned while open; deletes itself on close
};
