#include "circularplot.h"

#include "ui_circularplot.h"

#include "circularplotwidget.h"
#include "myslider.h"
#include "ui/connectivityobject.h"
#include "ui/connectivityobjectui.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMutexLocker>

#include <vector>

using ConditionType = Subject::Protocol::Condition::Type;

CircularPlot::CircularPlot(QWidget* parent)
    : QMainWindow(parent, Qt::Window) // its own window, though a child of the results dialog
    , m_ui(std::make_unique<Ui::CircularPlotWindow>())
{
    m_ui->setupUi(this);
    // Redraw only once the handle is let go: a pass rebuilds every series.
    connect(m_ui->hSlider_Conditions, &QSlider::sliderReleased, this, &CircularPlot::valueChanged);

    m_widget = new CircularPlotWidget(this);
    m_ui->mainVLayout->insertWidget(0, m_widget);

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &CircularPlot::showContextMenu);

    setupConditions();
}

CircularPlot::~CircularPlot() = default;

MySlider* CircularPlot::conditionSlider() const
{
    return m_ui->hSlider_Conditions;
}

ConnectivityObject* CircularPlot::connectivityObject() const
{
    auto* dialog = qobject_cast<ConnectivityObjectUI*>(parent());
    return dialog ? dialog->parentConnectivityObject() : nullptr;
}

void CircularPlot::setLabels()
{
    ConnectivityObject* result = connectivityObject();
    if (!result)
        return;
    m_widget->setLabels(result->regionNames());
}

void CircularPlot::setupConditions()
{
    ConnectivityObject* result = connectivityObject();
    if (!result)
        return;
    const QMap<int, QString> conditions = result->conditions();
    // The names pair with the matrices only for a result estimated per interval.
    const bool perInterval = result->usesProtocol() && !conditions.isEmpty() &&
                             conditions.size() == static_cast<int>(result->connectivityMatrix().size());
    if (!perInterval) {
        // A whole-run result: no interval to choose, the plot takes the whole window.
        m_ui->hSlider_Conditions->hide();
        m_ui->horizontalSpacer->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
        m_ui->horizontalSpacer_2->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
        m_ui->hLayout_Conditions->invalidate();
        return;
    }
    m_ui->hSlider_Conditions->setStrings(conditions.values());
}

void CircularPlot::plotFirst()
{
    plotIndex(0);
}

void CircularPlot::valueChanged()
{
    QMutexLocker lock(&m_windowLock);
    if (sender() != m_ui->hSlider_Conditions)
        return;
    plotIndex(m_ui->hSlider_Conditions->value() - 1);
}

void CircularPlot::plotIndex(int index)
{
    ConnectivityObject* result = connectivityObject();
    if (!result)
        return;
    const std::vector<Matrix> matrices = result->connectivityMatrix();
    if (index < 0 || index >= static_cast<int>(matrices.size()))
        return;

    QList<QString> names;
    QList<ConditionType> types;
    if (result->usesProtocol()) {
        names = result->conditions().values();
        types = result->conditionTypes().values();
    }
    std::vector<MatrixI> masks;
    if (result->hasMST())
        masks = result->mstBinary();
    auto maskOf = [&masks](int i) {
        std::vector<int> flat;
        if (i >= 0 && i < static_cast<int>(masks.size())) {
            const MatrixI& mask = masks[static_cast<size_t>(i)];
            // Column-major storage: the flat copy runs column by column.
            flat.assign(mask.data(), mask.data() + mask.size());
        }
        return flat;
    };

    QVariantHash options;
    options.insert(QStringLiteral("slice"), index);

    // Interval names and types pair with the matrices only for a per-interval result; a
    // whole-run result of a subject that also has a protocol is drawn as one network.
    const bool perInterval =
        !types.isEmpty() && types.size() == static_cast<int>(matrices.size()) && names.size() == types.size();
    if (!perInterval) {
        // The single matrix's spanning tree is marked as well.
        options.insert(QStringLiteral("mst"), QVariant::fromValue(maskOf(index)));
        m_widget->plotMatrix(matrices[static_cast<size_t>(index)], ConditionType::Block, options);
        return;
    }
    options.insert(QStringLiteral("condition_str"), names.at(index));
    options.insert(QStringLiteral("condition_type"), static_cast<int>(types.at(index)));
    options.insert(QStringLiteral("mst"), QVariant::fromValue(maskOf(index)));
    m_widget->plotMatrix(matrices[static_cast<size_t>(index)], types.at(index), options);
}

void CircularPlot::plotMatrix(const Matrix& m)
{
    m_widget->plotMatrix(m);
}

void CircularPlot::plotMatrix(const Matrix& m, Subject::Protocol::Condition::Type type, QVariant options)
{
    m_widget->plotMatrix(m, type, options);
}

void CircularPlot::displayRangeChanged(int l, int u)
{
    QMutexLocker lock(&m_windowLock);
    // The span slider counts in thousandths.
    m_widget->filterWeights(l / 1000.0, u / 1000.0);
    m_widget->update();
}

void CircularPlot::showContextMenu(const QPoint& pos)
{
    QMenu menu(QString(), this);
    QAction* exportAction = menu.addAction(QStringLiteral("Export to image..."));
    connect(exportAction, &QAction::triggered, this, &CircularPlot::saveImage);
    menu.exec(mapToGlobal(pos));
}

void CircularPlot::saveImage()
{
    QFileDialog dialog(this, QStringLiteral("Save as..."), QString(), QString());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(QStringLiteral("PNG (*.png)"));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral(".png"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return;
    // The connectogram alone, without the interval slider.
    m_widget->grab().save(files.first(), "PNG");
}

void CircularPlot::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    emit closingWindow();
}
