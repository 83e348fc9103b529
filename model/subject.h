#pragma once

// One participant's data set: chosen files, the anatomical document it belongs to,
// region time series read from the host, the parsed protocol and the connectivity
// settings that apply to it. A plain value type: copies are deep, so a pool task can
// work on a snapshot and the subjects model can hold records by value or by pointer.

#include "connectivity/connectivitysettings.h"
#include "connectivity/estimation.h"
#include "connectivity/matrixtypes.h"
#include "hostrecords.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class SubjectSource;

// Analysis modes of ConnectivityConfiguration::mode; only seed to seed is in service.
constexpr int VoxelToVoxelMode = 0;
constexpr int SeedToSeedMode = 1;

struct ConnectivityConfiguration
{
    int mode = SeedToSeedMode;
    int voxelToVoxelVoi = -1;      // -1 = none
    std::vector<int> selectedVois; // region indices in file order, in selection order
};

class Subject
{
public:
    struct Protocol
    {
        struct Condition : ConditionKind
        {
            QString name;
            int numberOfIntervals = 0;
            int index = 0;
            // (start, end) volume numbers counted from 1, both inclusive, in protocol order.
            std::vector<std::pair<int, int>> intervals;
            Type type = Block;
        };

        QString name;
        int timeResolution = 0;
        int numberOfConditions = 0;
        QMap<int, Condition> conditions;
        QMap<int, int> conditionOfOnset;
        QMap<int, QString> nameOfOnset;
        QMap<int, Condition::Type> typeOfOnset;
        bool hasEvents = false;

        // Stores the condition under its index (replacing any earlier one) and enters every
        // interval start in the onset maps; a shared start ends up naming the last added.
        void addCondition(const Condition& condition);
    };

    // Sizes of the host's byte records kept with every subject.
    static constexpr int VtcHeaderSize = hostrec::VtcHeaderSize;
    static constexpr int VoisHeaderSize = hostrec::VoiSetHeaderSize;
    static constexpr int VoiHeaderSize = hostrec::VoiRecordSize;
    static constexpr int PrtHeaderSize = hostrec::ProtocolHeaderSize;

    Subject() = default;
    Subject(const Subject&) = default;
    Subject& operator=(const Subject&) = default;
    // No moves of their own: a move copies, so no record is ever left without its
    // (shared) time-series list.
    ~Subject() = default;

    // The settings profile shown while no single subject is selected. Created on first
    // use, never destroyed, never loaded, has no plug-in.
    static Subject& AllSubjects();

    // Where the subject's data come from (the plug-in's host gateway); not owned.
    SubjectSource* plugin() const { return m_plugin; }
    void setPlugin(SubjectSource* plugin) { m_plugin = plugin; }

    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    int vmrDocumentID() const { return m_vmrDocumentID; }
    void setVMRDocumentID(int id) { m_vmrDocumentID = id; }
    QString vtc() const { return m_vtc; }
    void setVTC(const QString& path) { m_vtc = path; }
    QString voi() const { return m_voi; }
    void setVOI(const QString& path) { m_voi = path; }
    QString prt() const { return m_prt; }
    void setPRT(const QString& path);
    bool hasProtoFile() const { return m_hasProtoFile; }
    bool hasLinkedProtoFile() const { return m_hasLinkedProtoFile; }
    bool useProto() const { return m_useProto; }
    void setUseProto(bool flag) { m_useProto = flag; }
    bool hasComputedConnectivity() const { return m_hasComputedConnectivity; }
    void setHasComputedConnectivity(bool flag) { m_hasComputedConnectivity = flag; }
    bool isMuttable() const { return m_muttable; }
    void setMuttable(bool flag) { m_muttable = flag; }
    ConnectivityConfiguration connectivityConfiguration() const { return m_configuration; }
    void setConnectivityConfiguration(const ConnectivityConfiguration& configuration)
    {
        m_configuration = configuration;
    }
    ConnectivityType connectivityType() const { return m_connectivityType; }
    void setConnectivityType(ConnectivityType type) { m_connectivityType = type; }
    MatrixValues matrixValues() const { return m_matrixValues; }
    void setMatrixValues(MatrixValues values) { m_matrixValues = values; }
    bool computeMst() const { return m_computeMst; }
    void setComputeMst(bool flag) { m_computeMst = flag; }
    void setVOIsNames(const QStringList& names) { m_voisNames = names; }
    Protocol protocol() const { return m_protocol; }
    // Replaces the whole protocol; the host reader and tests fill subjects this way.
    void setProtocol(const Protocol& protocol) { m_protocol = protocol; }

    bool isLoaded() const { return m_loaded; }
    void setLoaded(bool loaded) { m_loaded = loaded; }
    // Indices of regions without voxels, in the order loading met them.
    const std::vector<int>& emptyVois() const { return m_emptyVois; }
    void addEmptyVoi(int index) { m_emptyVois.push_back(index); }

    // Region time series: loading appends one matrix per region; tests may set them.
    // Copies of a subject and its results share them until one side changes them.
    void appendTimeSeries(Matrix matrix);
    void setTimeSeries(MatrixList timeSeries);
    const MatrixList& timeSeries() const { return *m_timeSeries; }
    std::shared_ptr<const MatrixList> sharedTimeSeries() const { return m_timeSeries; }

    // The settings value of this subject's next estimation, and what the estimation
    // reads of the subject.
    ConnectivitySettings connectivitySettings() const;
    estimation::PipelineInput pipelineInput() const;

    // The host records, byte images filled by the host's mv* calls.
    unsigned char* vtcHeader() { return m_vtcHeader.data(); }
    const unsigned char* vtcHeader() const { return m_vtcHeader.data(); }
    unsigned char* voisHeader() { return m_voisHeader.data(); }
    const unsigned char* voisHeader() const { return m_voisHeader.data(); }
    unsigned char* voiHeader() { return m_voiHeader.data(); }
    const unsigned char* voiHeader() const { return m_voiHeader.data(); }
    unsigned char* prtHeader() { return m_prtHeader.data(); }
    const unsigned char* prtHeader() const { return m_prtHeader.data(); }

    // Name, VTC and VOI are all set.
    bool valid() const;
    // Loads the region time series through the plug-in; the result is kept in isLoaded().
    bool linkFiles();
    // Reads the protocol linked in the VTC header; on success it becomes this subject's PRT.
    bool checkAndLinkProto();
    // The protocol path stored in the VTC header record (Latin-1).
    QString linkedProtoFiles() const;
    // Selected-region count, or (fromFile, or nothing selected) the count in the VOI file.
    int numberOfVois(bool fromFile);
    // All names, or those of the selected regions in selection order.
    QStringList voisNames(bool all) const;

    MatrixList ts() const { return *m_timeSeries; }
    // Region `index`'s matrix; 0 x 0 for an index out of range.
    Matrix ts(int index) const;
    // One averaged time course per entry of `indices`, rows in that order.
    Matrix avg_vois(const std::vector<int>& indices) const;
    QString toString() const;

private:
    SubjectSource* m_plugin = nullptr;
    ConnectivityConfiguration m_configuration;
    ConnectivityType m_connectivityType = Correlation;
    MatrixValues m_matrixValues = Absolute;
    std::shared_ptr<MatrixList> m_timeSeries = std::make_shared<MatrixList>();
    bool m_computeMst = true;
    int m_vmrDocumentID = -1;
    QString m_name;
    QString m_vtc;
    QString m_voi;
    QString m_prt;
    bool m_hasProtoFile = false;
    bool m_hasLinkedProtoFile = false;
    QStringList m_voisNames;
    std::vector<int> m_emptyVois;
    bool m_loaded = false;
    std::array<unsigned char, VtcHeaderSize> m_vtcHeader{};
    std::array<unsigned char, VoisHeaderSize> m_voisHeader{};
    std::array<unsigned char, VoiHeaderSize> m_voiHeader{};
    std::array<unsigned char, PrtHeaderSize> m_prtHeader{};
    bool m_muttable = true;
    bool m_hasComputedConnectivity = false;
    Protocol m_protocol;
    bool m_useProto = false;
};
