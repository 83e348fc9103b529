/*
 * Keeps one subject's connectivity matrices, computes their spanning trees on demand, and runs a
 * single results window. prepare() copies the matrices in, and computeMST() fills the weighted and
 * binary tree lists in matrix order behind a flag so that it runs only once. Every accessor
 * returns a copy. show() builds the window on first use; its destroyed() connection clears m_ui
 * after the window deletes itself on close, so the next show() builds a fresh one.
 */
#include "connectivity/connectivityobject.h"

#include "lumetra/lumetra.h"
#include "model/subject.h"
#include "ui/connectivityobjectui.h"

ConnectivityObject::ConnectivityObject(QString name, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
{}

ConnectivityObject::~ConnectivityObject()
{
    if (m_ui) {
        // Forget the window before deleting it so that its destroyed() signal does not
        // reach this half-destroyed object.
        ConnectivityObjectUI* ui = m_ui;
        m_ui = nullptr;
        disconnect(ui, nullptr, this, nullptr);
        delete ui;
    }
}

void ConnectivityObject::setSubject(Subject* subject)
{
    m_subject = subject;
}

Subject* ConnectivityObject::subject() const
{
    return m_subject;
}

QString ConnectivityObject::subjectName() const
{
    // This is the name given to the constructor, not anything read from the attached subject.
    return m_name;
}

void ConnectivityObject::prepare(std::vector<Eigen::MatrixXf>& matrices)
{
    m_matrices = matrices;
}

std::vector<Eigen::MatrixXf> ConnectivityObject::connectivityMatrix() const
{
    return m_matrices;
}

void ConnectivityObject::computeMST()
{
    if (m_mstComputed)
        return;
    // One slot per matrix: tree k always belongs to matrix k, for both the weighted and the binary
    // list.
    m_mst.reserve(m_matrices.size());
    m_mstBinary.reserve(m_matrices.size());
    for (const Eigen::MatrixXf& matrix : m_matrices) {
        const Eigen::MatrixXf copy = matrix; // the library must never see the stored estimate
        auto trees = lumetra::mst::minimum_spanning_tree(copy, false, true);
        m_mstBinary.push_back(std::move(trees.first));
        m_mst.push_back(std::move(trees.second));
    }
    m_mstComputed = true;
}

bool ConnectivityObject::hasMST() const
{
    return m_mstComputed;
}

std::vector<Eigen::MatrixXf> ConnectivityObject::mst() const
{
    return m_mst;
}

std::vector<Eigen::MatrixXi> ConnectivityObject::mstBinary() const
{
    return m_mstBinary;
}

QMap<int, QString> ConnectivityObject::conditions() const
{
    if (!m_subject)
        return {};
    return m_subject->protocol().nameOfOnset;
}

void ConnectivityObject::show()
{
    if (!m_ui) {
        // With no Qt parent, the window is a top-level window that only WA_DeleteOnClose or this
        // object's destructor deletes.
        m_ui = new ConnectivityObjectUI(this, nullptr);
        m_ui->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_ui, &QObject::destroyed, this, &ConnectivityObject::connectivityObjectUIDestroyed);
    }
    m_ui->show();
    m_ui->raise();
    m_ui->activateWindow();
}

void ConnectivityObject::connectivityObjectUIDestroyed(QObject* object)
{
    // Clearing the pointer lets the next show() create a new window instead of touching a deleted
    // one.
    Q_UNUSED(object)
    m_ui = nullptr;
}
