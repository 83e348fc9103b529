#pragma once

#include "connectivity/connectivitysettings.h"
#include "connectivity/matrixtypes.h"

#include <QDialog>
#include <QList>
#include <QModelIndex>
#include <QMutex>

#include <functional>
#include <memory>
#include <vector>

class ConnectivityObject;
class QComboBox;
class QPushButton;
class Subject;
class SubjectsModel;
class HostGateway;

namespace Ui {
class Varnholt;
}

// The plug-in's main window: subjects, connectivity configuration and group tabs.
class Varnholt : public QDialog
{
    Q_OBJECT

public:
    explicit Varnholt(QWidget* parent = nullptr);
    ~Varnholt() override;

    // The host gateway (the plug-in object); not owned.
    void setPlugin(HostGateway* plugin) { m_plugin = plugin; }
    HostGateway* plugin() const { return m_plugin; }

    SubjectsModel* subjectsModel() const { return m_subjectsModel; }
    int currentProfile() const { return m_currentProfile; }
    const QList<ConnectivityObject*>& connectivityObjects() const { return m_connectivityObjects; }

public slots:
    // Data tab.
    void addSubject(bool state = false);
    void removeSubject(bool state = false);
    void removeAllSubjects(bool state = false);
    void openVTCFile(bool state = false);
    void openVOIFile(bool state = false);
    void openPRTFile(bool state = false);
    void vmrDocumentChanged(int index);
    void subjectNameChanged(const QString& name, int row);
    void toggled_useProtocol(bool on);
    void makeSubjectImmutable(int row);
    void toggled_keepWindowOnTop(bool on);
    void closeDialog(bool state = false);

    // Results list.
    void subjects_OpenSelected(const QModelIndex& index);
    void subjects_OpenSelected();
    void subjects_ReleaseSelected();
    void subjects_ReleaseAll();

    // Esc, "Close" and the window's close button all end here.
    void reject() override;

    // Connectivity tab.
    void subjectProfile_Changed(int index);
    void setVOIsList();
    void click_VoxelToVoxel();
    void click_SeedToSeed();
    void configureVoxelToVoxel(int position);
    void click_MeasureCorrelation();
    void click_MeasurePartCorrelation();
    void click_MtxAbsolute();
    void click_MtxPositive();
    void click_MtxNegative();
    void click_FilterMst(bool checked);
    void configurationSeedToSeedVOIs(bool state = false);
    void computeConnectivity();
    void computeConnectivityForSubject(int row);

    // Group tab.
    void group_SelectedSubjects();
    void group_ComputeDistance();

private:
    enum class FileKind { VTC, VOI, PRT };

    // The file buttons of a row and the named slots (which act on the current row) end here.
    void openSubjectFile(FileKind kind, int row);
    void changeVmrDocument(int row, int index);
    bool subjectIsValid(int row) const;
    void updateSubjectsCounterAndList(int row);
    void addSubjectToList(const QString& name, int row);
    void forceDisableFutureFunctionality();
    void removeSubjectRow(int row);
    void rebindRowWidgets();
    int rowOf(const QWidget* cell) const;
    // The record the connectivity controls show: the chosen subject, or the "All" record.
    Subject* profileSubject();
    void applyToSettingsTargets(const std::function<void(Subject&)>& change);
    void setAnalysisMode(int mode);
    void setMeasure(ConnectivityType type);
    void setMatrixValues(MatrixValues values);
    QWidget* rowWidget(int row, int column) const;
    // The estimation pipeline for one subject; a refusal comes with its reason.
    enum class PipelineOutcome { Done, Cancelled, Refused };
    PipelineOutcome runPipeline(int row, QString* refusal);
    bool hasResultNamed(const QString& name) const;
    // Asks before subjects or results would be lost; true when the user agrees or nothing
    // would be lost.
    bool confirmClose();
    bool confirmRemoval(const QList<int>& rows);

    std::unique_ptr<Ui::Varnholt> const ui;
    HostGateway* m_plugin = nullptr; // not owned: the host owns the plug-in object
    int m_currentProfile = -1;
    QMutex m_mutex;
    SubjectsModel* m_subjectsModel = nullptr;         // child of the subjects table
    QList<ConnectivityObject*> m_connectivityObjects; // children of this dialog
    bool m_computing = false;
};
