#pragma once

class Subject;

// Where a subject's data and protocol come from. The host gateway implements it; the
// subject record only calls through it, so the data model never depends on the host.
class SubjectSource
{
public:
    virtual ~SubjectSource() = default;
    // Reads every region's voxel time series into the subject.
    virtual bool loadSubject(Subject* subject) = 0;
    // Reads the protocol linked in the subject's VTC header into the subject.
    virtual bool parseLinkedPRT(Subject* subject) = 0;
    // Number of regions in the subject's region file.
    virtual int numberOfVois(Subject* subject) = 0;
};
