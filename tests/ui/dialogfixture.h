#pragma once

// Shared by the main-dialog and estimation tests: fixture files in the simulated host's
// formats, a host workspace with one anatomical document, and helpers that answer the
// modal dialogs the main dialog opens.

#include "gateway/hostgateway.h"
#include "gateway/mvaccess.h"
#include "hostfiles.h"
#include "hostworkspace.h"
#include "model/subject.h"
#include "model/subjectsmodel.h"
#include "ui/varnholt.h"

#include "tests/common/modalanswer.h"
#include <QAbstractButton>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace fixture {

// Value of voxel `voxel` of region `region` at volume t (from 0); regions differ in
// frequency so that their averages correlate to varying degrees.
inline double voxelValue(int region, int voxel, int t)
{
    return 100.0 + 10.0 * std::sin(0.13 * (region + 1) * t + 0.7 * voxel) +
           3.0 * std::cos(0.05 * (voxel + 1) * t + region) + region;
}

inline int voxelsOf(int region)
{
    return 2 + region % 3;
}

// Mean over the region's voxels, in double: the reference the tests compare with.
inline double regionMean(int region, int t)
{
    double sum = 0;
    for (int k = 0; k < voxelsOf(region); ++k)
        sum += voxelValue(region, k, t);
    return sum / voxelsOf(region);
}

// Pearson correlation of two region means over volumes [first, last] (0-based), in double.
inline double pearson(int a, int b, int first, int last)
{
    const int n = last - first + 1;
    double ma = 0, mb = 0;
    for (int t = first; t <= last; ++t) {
        ma += regionMean(a, t);
        mb += regionMean(b, t);
    }
    ma /= n;
    mb /= n;
    double sab = 0, saa = 0, sbb = 0;
    for (int t = first; t <= last; ++t) {
        const double da = regionMean(a, t) - ma, db = regionMean(b, t) - mb;
        sab += da * db;
        saa += da * da;
        sbb += db * db;
    }
    return sab / std::sqrt(saa * sbb);
}

// A 16 x 8 x 8 box at resolution 1; region r (up to 15) has voxelsOf(r) voxels at (r, k, 1).
inline morvane::VtcData makeVtc(int volumes, int regions, const QString& linkedProtocol = QString())
{
    morvane::VtcData vtc;
    vtc.volumes = volumes;
    vtc.xEnd = 16;
    vtc.yEnd = vtc.zEnd = 8;
    vtc.resolution = 1;
    vtc.dataType = 2;
    vtc.linkedProtocol = linkedProtocol;
    vtc.floats.assign(size_t(volumes) * 16 * 8 * 8, 0.f);
    for (int r = 0; r < regions; ++r) {
        for (int k = 0; k < voxelsOf(r); ++k) {
            const int x = r, y = k, z = 1;
            const size_t base = size_t(volumes) * size_t(z * 16 * 8 + y * 16 + x);
            for (int t = 0; t < volumes; ++t)
                vtc.floats[base + t] = static_cast<float>(voxelValue(r, k, t));
        }
    }
    return vtc;
}

inline morvane::VoiSet makeVoi(int regions, float voxelSize = 1.f)
{
    morvane::VoiSet voi;
    voi.voxelSize[0] = voi.voxelSize[1] = voi.voxelSize[2] = voxelSize;
    for (int r = 0; r < regions; ++r) {
        morvane::VoiRegion region;
        region.name = QStringLiteral("Region %1").arg(r + 1);
        for (int k = 0; k < voxelsOf(r); ++k)
            region.coords.insert(region.coords.end(), {r, k, 1});
        voi.regions.push_back(region);
    }
    return voi;
}

struct Condition
{
    QString name;
    std::vector<std::pair<int, int>> intervals;
};

inline morvane::ProtocolData makePrt(const std::vector<Condition>& conditions, int timeResolution = 2)
{
    morvane::ProtocolData prt;
    prt.experimentName = QStringLiteral("fixture");
    prt.timeResolution = timeResolution;
    for (const Condition& c : conditions) {
        morvane::ProtocolCondition pc;
        pc.name = c.name;
        for (const auto& interval : c.intervals) {
            pc.starts.push_back(interval.first);
            pc.ends.push_back(interval.second);
        }
        prt.conditions.push_back(pc);
    }
    return prt;
}

inline bool write(const QString& path, const morvane::VtcData& vtc)
{
    QString error;
    return morvane::writeVtcFile(path, vtc, &error);
}
inline bool write(const QString& path, const morvane::VoiSet& voi)
{
    QString error;
    return morvane::writeVoiFile(path, voi, &error);
}
inline bool write(const QString& path, const morvane::ProtocolData& prt)
{
    QString error;
    return morvane::writePrtFile(path, prt, &error);
}

// An empty host with one 256^3 anatomical document, and the plug-in's host table.
inline void resetHost(const QString& folder)
{
    auto& ws = morvane::HostWorkspace::instance();
    ws.reset();
    ws.addVMR(folder + QStringLiteral("/anatomy.vmr"));
    InitMVAccess();
}

// What a message box said before it was dismissed.
struct BoxSeen
{
    QString title;
    QString text;
};

inline void dismissNextBox(BoxSeen* seen)
{
    answerNextModal<QMessageBox>([seen](QMessageBox* box) {
        seen->title = box->windowTitle();
        seen->text = box->text();
        box->done(QMessageBox::Ok);
    });
}

// Puts `path` into an open file dialog and accepts it. The name goes straight into the
// file-name field: selectFile() leaves a focused field alone, and the view may not have
// read the folder yet.
inline void acceptFile(QFileDialog* dialog, const QString& path)
{
    const QFileInfo info(path);
    dialog->setDirectory(info.absolutePath());
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(info.fileName());
    else
        dialog->selectFile(info.fileName());
    // The file-name completer may have opened its popup; it must not outlive the dialog.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    static_cast<QDialog*>(dialog)->accept();
    if (dialog->isVisible()) {
        qWarning("file dialog refused %s", qPrintable(path));
        static_cast<QDialog*>(dialog)->reject();
    }
}

// Chooses `path` in the next file dialog; the dialog's title and filters are recorded.
inline void chooseInNextFileDialog(const QString& path, QString* title = nullptr, QStringList* filters = nullptr)
{
    answerNextModal<QFileDialog>([=](QFileDialog* dialog) {
        if (title)
            *title = dialog->windowTitle();
        if (filters)
            *filters = dialog->nameFilters();
        acceptFile(dialog, path);
    });
}

inline void cancelNextFileDialog()
{
    answerNextModal<QFileDialog>([](QFileDialog* dialog) { static_cast<QDialog*>(dialog)->reject(); });
}

template <class W> W* child(QWidget* parent, const char* name)
{
    return parent->findChild<W*>(QString::fromLatin1(name));
}

// The dialog under test, its plug-in and helpers for the subjects table.
class DialogDriver
{
public:
    DialogDriver()
        : dialog(new Varnholt)
    {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setPlugin(&plugin);
        dialog->show();
        if (!QTest::qWaitForWindowExposed(dialog))
            qWarning("main dialog not exposed");
    }
    ~DialogDriver() { delete dialog.data(); }

    QPushButton* button(const char* name) const { return child<QPushButton>(dialog, name); }
    QTableView* table() const { return child<QTableView>(dialog, "tbl_Subjects"); }
    SubjectsModel* model() const { return dialog->subjectsModel(); }
    QWidget* cell(int row, int column) const { return table()->indexWidget(model()->index(row, column)); }
    QPushButton* fileButton(int row, int column) const { return qobject_cast<QPushButton*>(cell(row, column)); }
    QComboBox* profiles() const { return child<QComboBox>(dialog, "cBox_connectivityProfile"); }

    void addSubject() const { QTest::mouseClick(button("btn_AddSubject"), Qt::LeftButton); }
    // Column 2 VTC, 3 VOI, 4 PRT.
    void choose(int row, int column, const QString& path) const
    {
        chooseInNextFileDialog(path);
        fileButton(row, column)->click();
    }
    // Selects the given rows in the region dialog of the current profile and presses OK.
    void selectRegions(const std::vector<int>& rows) const
    {
        answerNextModal<QDialog>([rows](QDialog* d) {
            auto* list = d->findChild<QListWidget*>();
            list->clearSelection();
            for (int r : rows)
                list->item(r)->setSelected(true);
            d->accept();
        });
        button("btn_ConfigureVOIs")->click();
    }
    void chooseProfileOf(int row) const { profiles()->setCurrentIndex(profiles()->findData(row)); }

    HostGateway plugin;
    QPointer<Varnholt> dialog;
};

} // namespace fixture
