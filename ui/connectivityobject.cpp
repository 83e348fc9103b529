/*
 * Keeps one subject's connectivity result and, while it is open, the results window for it. The
 * result is filled either whole by the second constructor or in parts by setSubject() and
 * prepare(); computeMST() hands the stored value to the estimation code to add the trees, and
 * every accessor returns a copy of a stored part. show() creates the window on first use; the
 * window deletes itself on close and its destroyed() signal clears the pointer, while the
 * destructor deletes a window that is still open.
 */
#include "connectivityobject.h"

#include "connectivityobjectui.h"

#include "connectivity/estimation.h"
#include "model/subject.h"

ConnectivityObject::ConnectivityObject(QString name, QObject* parent)
    : QObject(parent)
{
    // Only the name is set here; files, regions, intervals and matrices stay empty until
    // setSubject() and prepare() fill them.
    m_result.subjectName = std::move(name);
}

ConnectivityObject::ConnectivityObject(ConnectivityResult result, QObject* parent)
    : QObject(parent)
    , m_result(std::move(result))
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

void ConnectivityObject::setSubject(const Subject* subject)
{
    // A null subject leaves the stored result as it is.
    if (!subject)
        return;
    // Taken once, so the files, region names, time series and intervals all come from the same
    // pipeline input.
    const estimation::PipelineInput input = subject->pipelineInput();
    m_result.files = input.files;
    m_result.settings = subject->connectivitySettings();
    m_result.regionLabels = subject->voisNames(false);
    m_result.allRegionNames = input.regionNames;
    m_result.regionTimeSeries = input.regionTimeSeries;
    m_result.intervals = input.intervals;
}

QString ConnectivityObject::subjectName() const
{
    return m_result.subjectName;
}

void ConnectivityObject::prepare(std::vector<Eigen::MatrixXf>& matrices)
{
    // The matrices are copied; the caller's vector is left as it was despite the non-const
    // reference.
    m_result.matrices = matrices;
}

std::vector<Eigen::MatrixXf> ConnectivityObject::connectivityMatrix() const
{
    return m_result.matrices;
}

void ConnectivityObject::computeMST()
{
    estimation::computeTrees(m_result);
}

bool ConnectivityObject::hasMST() const
{
    return m_result.mstComputed;
}

std::vector<Eigen::MatrixXf> ConnectivityObject::mst() const
{
    return m_result.mst;
}

std::vector<Eigen::MatrixXi> ConnectivityObject::mstBinary() const
{
    return m_result.mstBinary;
}

QMap<int, QString> ConnectivityObject::conditions() const
{
    QMap<int, QString> names;
    // Keyed by onset, so the entries come out in ascending onset order; of two intervals with the
    // same onset only the later one's condition is kept, because insert replaces the value.
    for (const ProtocolInterval& interval : m_result.intervals)
        names.insert(interval.onset, interval.condition);
    return names;
}

QMap<int, ConditionKind::Type> ConnectivityObject::conditionTypes() const
{
    QMap<int, ConditionKind::Type> types;
    for (const ProtocolInterval& interval : m_result.intervals)
        types.insert(interval.onset, interval.type);
    return types;
}

MatrixList ConnectivityObject::timeSeries() const
{
    // Without stored time series an empty list is returned.
    return m_result.regionTimeSeries ? *m_result.regionTimeSeries : MatrixList();
}

void ConnectivityObject::show()
{
    if (!m_ui) {
        // Created without a parent widget, so it is a top-level window whose lifetime rests on
        // WA_DeleteOnClose and on this object's destructor, not on Qt's parent ownership.
        m_ui = new ConnectivityObjectUI(this, nullptr);
        m_ui->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_ui, &QObject::destroyed, this, &ConnectivityObject::connectivityObjectUIDestroyed);
    }
    // For a window that is already open, raise() and activateWindow() bring it in front of the
    // others.
    m_ui->show();
    m_ui->raise();
    m_ui->activateWindow();
}

void ConnectivityObject::connectivityObjectUIDestroyed(QObject* object)
{
    // Clearing the pointer is all that is needed: the next show() then creates a fresh window.
    Q_UNUSED(object)
    m_ui = nullptr;
}
