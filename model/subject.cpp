/*
 * Gives the Subject record its behaviour: protocol bookkeeping, the shared settings profile, file
 * and protocol linking through the SubjectSource plug-in, and the region time-series list that
 * copies and results share. Loading calls go through m_plugin and report failure, or a count of 0,
 * when no plug-in is set. The time-series list sits behind a shared_ptr and is copied before an
 * append whenever another holder exists, so snapshots handed to estimations keep the list they
 * were taken with. connectivitySettings and pipelineInput turn the current fields into the values
 * an estimation consumes.
 */
#include "subject.h"

#include "hostrecords.h"
#include "subjectsource.h"

#include "infra/registry.h"

#include <QDebug>

void Subject::Protocol::addCondition(const Condition& condition)
{
    conditions.insert(condition.index, condition);
    for (const auto& interval : condition.intervals) {
        conditionOfOnset.insert(interval.first, condition.index);
        nameOfOnset.insert(interval.first, condition.name);
        typeOfOnset.insert(interval.first, condition.type);
    }
}

Subject& Subject::AllSubjects()
{
    // Deliberately leaked: the profile must outlive every window that may still read it
    // while the library is being unloaded.
    static Subject* profile = new Subject;
    return *profile;
}

void Subject::setPRT(const QString& path)
{
    m_prt = path;
    // The flag is raised for any path, an empty one included.
    m_hasProtoFile = true;
}

bool Subject::valid() const
{
    // The protocol path is not required.
    return !m_name.isEmpty() && !m_vtc.isEmpty() && !m_voi.isEmpty();
}

bool Subject::linkFiles()
{
    // The result overwrites m_loaded, so a failed reload clears an earlier success.
    m_loaded = m_plugin ? m_plugin->loadSubject(this) : false;
    return m_loaded;
}

bool Subject::checkAndLinkProto()
{
    const bool ok = m_plugin && m_plugin->parseLinkedPRT(this);
    if (ok) {
        m_hasLinkedProtoFile = true;
        m_hasProtoFile = true;
        // The path is read only after the plug-in call, from the VTC header record as it stands
        // then.
        const QString path = linkedProtoFiles();
        if (Registry::instance().plugin_verbose_logging())
            qDebug() << "Linked proto file: " << path;
        setPRT(path);
    }
    return ok;
}

QString Subject::linkedProtoFiles() const
{
    // readText stops at the first NUL or at the record's end, whichever comes first.
    return QString::fromLatin1(hostrec::readText(m_vtcHeader.data(), VtcHeaderSize, hostrec::VtcLinkedProtocolPath));
}

int Subject::numberOfVois(bool fromFile)
{
    // A non-empty selection wins unless the file count is asked for explicitly.
    if (!fromFile && !m_configuration.selectedVois.empty())
        return static_cast<int>(m_configuration.selectedVois.size());
    return m_plugin ? m_plugin->numberOfVois(this) : 0;
}

QStringList Subject::voisNames(bool all) const
{
    if (all || m_configuration.selectedVois.empty())
        return m_voisNames;
    QStringList names;
    for (int index : m_configuration.selectedVois)
        names << m_voisNames.value(index);
    return names;
}

void Subject::appendTimeSeries(Matrix matrix)
{
    // Results may share the list: they keep the one they were computed from.
    if (m_timeSeries.use_count() > 1)
        m_timeSeries = std::make_shared<MatrixList>(*m_timeSeries);
    m_timeSeries->push_back(std::move(matrix));
}

void Subject::setTimeSeries(MatrixList timeSeries)
{
    // Earlier holders of the old list keep it; only this record switches to the new one.
    m_timeSeries = std::make_shared<MatrixList>(std::move(timeSeries));
}

ConnectivitySettings Subject::connectivitySettings() const
{
    ConnectivitySettings settings;
    settings.selectedRegions = m_configuration.selectedVois;
    settings.measure = m_connectivityType;
    settings.values = m_matrixValues;
    settings.computeMst = m_computeMst;
    // perInterval follows whether the protocol is to be used.
    settings.perInterval = m_useProto;
    return settings;
}

estimation::PipelineInput Subject::pipelineInput() const
{
    estimation::PipelineInput input;
    input.subjectName = m_name;
    input.files = {m_vtc, m_voi, m_prt};
    // The list pointer is shared, not the matrices copied.
    input.regionTimeSeries = m_timeSeries;
    input.regionNames = m_voisNames;
    // The volume count is taken from the first region's column count, 0 when no series are loaded,
    // and bounds the protocol intervals.
    const int volumes = m_timeSeries->empty() ? 0 : static_cast<int>(m_timeSeries->front().cols());
    estimation::intervalsInOnsetOrder(m_protocol, volumes, &input.intervals, &input.intervalProblem);
    return input;
}

Matrix Subject::ts(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_timeSeries->size()))
        return Matrix();
    return (*m_timeSeries)[static_cast<size_t>(index)];
}

Matrix Subject::avg_vois(const std::vector<int>& indices) const
{
    return estimation::averageRegions(*m_timeSeries, indices);
}

QString Subject::toString() const
{
    QString text;
    text += QStringLiteral("  Name: %1\n").arg(m_name);
    text += QStringLiteral("   VTC: %1\n").arg(m_vtc);
    text += QStringLiteral("   VOI: %1\n").arg(m_voi);
    text += QStringLiteral("Loaded: %1\n").arg(m_loaded ? QStringLiteral("Yes") : QStringLiteral("No"));
    text += QStringLiteral("Num TS: %1\n").arg(m_timeSeries->size());
    return text;
}
