// Reading stimulation protocols through the host: the one a VTC header links, or a
// file the user picks. Part of the widget-free bridge layer.

#include "hostcalls.h"
#include "hostgateway.h"
#include "model/hostrecords.h"
#include "mvaccess.h"

#include "infra/registry.h"
#include "model/subject.h"

#include <QDebug>

#include <cstring>

namespace {

// Text fields end where the next field starts, so a missing NUL never lets a name run
// into the numbers behind it.
constexpr int PrtExperimentNameEnd = hostrec::PrtTimeResolution;
constexpr int CondNameEnd = hostrec::CondIntervals;

// Builds a Subject::Protocol from the header already copied into subject->prtHeader() and stores
// it on the subject. Condition i is fetched from the host's current protocol, so a protocol header
// must have been read through the host just before this runs.
void fillProtocol(Subject* subject)
{
    const unsigned char* header = subject->prtHeader();
    Subject::Protocol protocol;
    protocol.name = QString::fromLatin1(hostrec::readText(header, PrtExperimentNameEnd, hostrec::PrtExperimentName));
    protocol.timeResolution = hostrec::readInt(header, mv::ProtocolHeaderSize, hostrec::PrtTimeResolution);
    protocol.numberOfConditions = hostrec::readInt(header, mv::ProtocolHeaderSize, hostrec::PrtConditions);

    unsigned char record[mv::ConditionRecordSize];
    // A negative condition count from the header makes this loop run zero times.
    for (int i = 0; i < protocol.numberOfConditions; ++i) {
        // Cleared first, so a failed call yields an unnamed condition without intervals
        // instead of the previous condition's pointers.
        std::memset(record, 0, sizeof record);
        mv::mvGetProtocolCondition(i, record);
        Subject::Protocol::Condition condition;
        condition.name = QString::fromLatin1(hostrec::readText(record, CondNameEnd, hostrec::CondName));
        condition.index = i;
        condition.type = Subject::Protocol::Condition::Block;
        int count = hostrec::readInt(record, mv::ConditionRecordSize, hostrec::CondIntervals);
        // The record holds pointers into the host's memory. The interval values are copied out of
        // them into the condition, not the pointers themselves.
        const auto* starts = static_cast<const int*>(hostrec::readPointer(record, sizeof record, hostrec::CondStarts));
        const auto* ends = static_cast<const int*>(hostrec::readPointer(record, sizeof record, hostrec::CondEnds));
        if (count < 0 || !starts || !ends)
            count = 0; // nothing readable behind the record
        condition.numberOfIntervals = count;
        condition.intervals.reserve(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) {
            condition.intervals.emplace_back(starts[k], ends[k]);
            // Only when the protocol's time resolution is 1 does an interval such as (12, 12) turn
            // the whole condition into Event and set hasEvents. A single such interval is enough.
            if (protocol.timeResolution == 1 && starts[k] == ends[k]) {
                condition.type = Subject::Protocol::Condition::Event;
                protocol.hasEvents = true;
            }
        }
        protocol.addCondition(condition);
    }
    // Only with verbose logging on, each entry of conditionOfOnset is printed as key, tab, value.
    if (Registry::instance().plugin_verbose_logging()) {
        for (auto it = protocol.conditionOfOnset.cbegin(); it != protocol.conditionOfOnset.cend(); ++it)
            qDebug().noquote() << QStringLiteral("%1\t%2").arg(it.key()).arg(it.value());
    }
    subject->setProtocol(protocol);
}

} // namespace

bool HostGateway::linkVTC(Subject* subject)
{
    if (!subject)
        return false;
    const QByteArray path = subject->vtc().toUtf8();
    if (!hostcalls::linkVtc(path, subject->vtcHeader()))
        return false;
    // A volume count of 0 or below fails after a successful link, with its own log line.
    if (hostrec::readInt(subject->vtcHeader(), mv::VtcHeaderSize, hostrec::VtcVolumes) < 1) {
        mv::mvLogText("Plugin> The VTC file holds no volumes.");
        return false;
    }
    return true;
}

QString HostGateway::linkedProtosFile(const Subject* subject) const
{
    return subject ? subject->linkedProtoFiles() : QString();
}

// Re-links the subject's VTC so that the host's current protocol is the one that VTC links. A
// header with zero linked protocols returns false without any log line.
bool HostGateway::parseLinkedPRT(Subject* subject)
{
    if (!subject)
        return false;
    const QByteArray path = subject->vtc().toUtf8();
    if (!hostcalls::linkVtc(path, subject->vtcHeader()))
        return false;
    if (hostrec::readInt(subject->vtcHeader(), mv::VtcHeaderSize, hostrec::VtcLinkedProtocols) == 0)
        return false;
    if (!hostcalls::readProtocol(subject->prtHeader()))
        return false;
    fillProtocol(subject);
    return true;
}

// Reads a protocol from a file the user picks, not through the VTC. A failed load returns false
// without a log line, while a failed header read logs through readProtocol.
bool HostGateway::linkProtoFile(Subject* subject, const QString& path)
{
    if (!subject)
        return false;
    if (!mv::mvLoadProtocol(path.toUtf8().constData()))
        return false;
    if (!hostcalls::readProtocol(subject->prtHeader()))
        return false;
    fillProtocol(subject);
    return true;
}
