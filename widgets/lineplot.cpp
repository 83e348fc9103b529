#include "charttitle.h"
#include "lineplot.h"
#include "ui_lineplot.h"

#include "mylabel.h"

#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QLineSeries>
#include <QMenu>
#include <QMessageBox>
#include <QPen>
#include <QSet>
#include <QTextStream>
#include <QValueAxis>

using namespace QtCharts;

namespace {

const char* const DefaultPen = "default-pen";
const char* const FadeinPen = "fadein-pen";
const char* const RowProperty = "row";
const QString AllConditions = QStringLiteral("All");

Qt::WindowFlags chartWindowFlags()
{
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
}

QString colourBoxStyle(const QColor& colour)
{
    return QString("background-color: rgb(%1, %2, %3);").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

// The series' own colour at full strength, and a faded copy for lines that step back
// while another one is highlighted.
void storePens(QLineSeries* series, const QColor& colour)
{
    QColor faded = colour;
    faded.setAlphaF(0.25);
    series->setProperty(DefaultPen, QPen(colour, 2));
    series->setProperty(FadeinPen, QPen(faded, 2));
}

QPen penOf(const QLineSeries* series, const char* name)
{
    return series->property(name).value<QPen>();
}

} // namespace

QStringList LinePlot::distinctCategories(const QStringList& labels)
{
    QStringList result;
    QSet<QString> taken;
    for (const QString& label : labels) {
        QString unique = label;
        while (taken.contains(unique))
            unique.append(QChar(0x200B));
        taken.insert(unique);
        result.append(unique);
    }
    return result;
}

LinePlot::LinePlot(QWidget* parent)
    : LinePlot(QString(), parent)
{}

LinePlot::LinePlot(QString title, QWidget* parent)
    : QMainWindow(parent, chartWindowFlags())
    , ui(std::make_unique<Ui::LinePlot>())
    , m_title(std::move(title))
{
    ui->setupUi(this);
    ui->dw_Sources->hide();
    connect(ui->btn_Hide, &QPushButton::clicked, this, &LinePlot::conditionsHide);
    connect(ui->btn_Show, &QPushButton::clicked, this, &LinePlot::conditionsShow);
}

LinePlot::~LinePlot() = default;

void LinePlot::prepare()
{
    if (m_chart)
        return;
    m_chart = newTitledChart(m_title);

    // The view takes ownership of the chart.
    m_chartView = new QChartView(m_chart, ui->centralwidget);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_chartView, &QWidget::customContextMenuRequested, this, &LinePlot::showContextMenu);
    ui->horizontalLayout->addWidget(m_chartView);
}

void LinePlot::addData(const std::vector<float>& values, QString name, Subject::Protocol::Condition::Type type)
{
    if (!m_chart)
        prepare();

    auto* series = new QLineSeries();
    for (size_t i = 0; i < values.size(); ++i)
        series->append(qreal(i), qreal(values[i]));
    if (name.isEmpty())
        name = QString("Series %1").arg(m_series.size() + 1);
    series->setName(name);
    series->setPointsVisible(true);
    m_chart->addSeries(series);
    m_series.append(series);
    const int row = m_series.size() - 1;

    // The chart's theme has given the series its colour by now.
    const QColor colour = series->color();
    storePens(series, colour);

    QWidget* contents = ui->scrollAreaWidgetContents;
    auto* colourBox = new MyLabel(contents);
    colourBox->setObjectName(QString("Colorbox%1").arg(row));
    colourBox->setStyleSheet(colourBoxStyle(colour));
    colourBox->setFixedSize(20, 20);
    colourBox->setProperty(RowProperty, row);

    const bool isEvent = type == Subject::Protocol::Condition::Event;
    auto* nameLabel = new MyLabel(contents);
    nameLabel->setText(isEvent ? "Trigger: " + name : name);
    nameLabel->setProperty(RowProperty, row);

    auto* checkBox = new QCheckBox(contents);
    checkBox->setTristate(false);
    checkBox->setChecked(true);
    checkBox->setProperty(RowProperty, row);

    ui->gridLayoutAll->addWidget(colourBox, row, 0, Qt::AlignVCenter);
    ui->gridLayoutAll->addWidget(nameLabel, row, 1, Qt::AlignLeft);
    ui->gridLayoutAll->addWidget(checkBox, row, 2, Qt::AlignRight);

    if (isEvent) {
        // Events are zero-length triggers: listed for reference, hidden, not interactive.
        colourBox->enableMouseEvents(false);
        nameLabel->enableMouseEvents(false);
        checkBox->hide();
        series->hide();
    } else {
        connect(colourBox, &MyLabel::hoverLabel, this, &LinePlot::highlightLineSeries);
        connect(nameLabel, &MyLabel::hoverLabel, this, &LinePlot::highlightLineSeries);
        connect(checkBox, &QCheckBox::stateChanged, this, &LinePlot::toggleLineSeries);
    }
}

void LinePlot::plotAll(QStringList labels, bool useProto)
{
    if (!m_chart)
        prepare();

    m_chart->createDefaultAxes();
    m_chart->legend()->hide();

    int tickCount = m_series.isEmpty() ? 0 : m_series.first()->count();
    if (tickCount > 50)
        tickCount = 10;

    if (labels.isEmpty()) {
        for (QAbstractAxis* axis : m_chart->axes(Qt::Horizontal)) {
            if (auto* valueAxis = qobject_cast<QValueAxis*>(axis)) {
                valueAxis->setTickCount(tickCount);
                valueAxis->setLabelFormat("%i");
                valueAxis->setTitleText("Voxels");
            }
        }
    } else {
        for (QAbstractAxis* axis : m_chart->axes(Qt::Horizontal)) {
            m_chart->removeAxis(axis);
            delete axis;
        }
        const QStringList distinct = distinctCategories(labels);
        auto* categories = new QBarCategoryAxis();
        categories->append(distinct);
        categories->setTitleText("VOIs");
        categories->setLabelsAngle(90);
        categories->setRange(distinct.first(), distinct.last());
        m_chart->addAxis(categories, Qt::AlignBottom);
        for (QLineSeries* series : qAsConst(m_series))
            series->attachAxis(categories);
    }

    for (QAbstractAxis* axis : m_chart->axes(Qt::Vertical))
        axis->setTitleText(windowTitle());

    if (useProto) {
        QStringList names;
        for (const QLineSeries* series : qAsConst(m_series))
            if (!names.contains(series->name()))
                names.append(series->name());

        QStringList sorted = names;
        sorted.sort(Qt::CaseSensitive);
        ui->cbox_Conditions->clear();
        ui->cbox_Conditions->addItem(AllConditions, AllConditions);
        for (const QString& name : qAsConst(sorted))
            ui->cbox_Conditions->addItem(name, name);

        // Hues spread over 360/phi degrees, so that neighbouring conditions stay distinct.
        QHash<QString, QColor> colourOf;
        const int n = names.size();
        for (int i = 0; i < n; ++i)
            colourOf.insert(names.at(i), QColor::fromHsv(int(i * 222.4922359499622 / n), 127, 242, 255));

        // All intervals of one condition share its colour.
        for (int row = 0; row < m_series.size(); ++row) {
            QLineSeries* series = m_series.at(row);
            const QColor colour = colourOf.value(series->name());
            series->setColor(colour);
            if (auto* box = ui->scrollAreaWidgetContents->findChild<MyLabel*>(QString("Colorbox%1").arg(row)))
                box->setStyleSheet(colourBoxStyle(colour));
            QPen defaultPen = penOf(series, DefaultPen);
            QPen fadeinPen = penOf(series, FadeinPen);
            QColor faded = colour;
            faded.setAlphaF(0.25);
            defaultPen.setColor(colour);
            fadeinPen.setColor(faded);
            series->setProperty(DefaultPen, defaultPen);
            series->setProperty(FadeinPen, fadeinPen);
        }
    }

    m_chartView->repaint();
}

void LinePlot::disableConditionsActions()
{
    ui->cbox_Conditions->setEnabled(false);
    ui->btn_Show->setEnabled(false);
    ui->btn_Hide->setEnabled(false);
}

QLineSeries* LinePlot::seriesOfSender() const
{
    const QObject* origin = sender();
    if (!origin)
        return nullptr;
    bool ok = false;
    const int row = origin->property(RowProperty).toInt(&ok);
    return ok ? m_series.value(row, nullptr) : nullptr;
}

void LinePlot::highlightLineSeries(bool state)
{
    QLineSeries* hovered = seriesOfSender();
    if (!hovered || !hovered->isVisible())
        return;
    if (state) {
        for (QLineSeries* series : qAsConst(m_series))
            series->setPen(penOf(series, FadeinPen));
        hovered->setPen(penOf(hovered, DefaultPen));
    } else {
        for (QLineSeries* series : qAsConst(m_series))
            series->setPen(penOf(series, DefaultPen));
    }
}

void LinePlot::toggleLineSeries(int state)
{
    if (QLineSeries* series = seriesOfSender())
        series->setVisible(state != 0);
}

void LinePlot::setConditionVisible(bool visible)
{
    const QString selected = ui->cbox_Conditions->currentData().toString();
    if (selected.isEmpty())
        return;
    for (QLineSeries* series : qAsConst(m_series))
        if (selected == AllConditions || series->name() == selected)
            series->setVisible(visible);
}

void LinePlot::conditionsShow()
{
    setConditionVisible(true);
}

void LinePlot::conditionsHide()
{
    setConditionVisible(false);
}

void LinePlot::showContextMenu(const QPoint& pos)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction("Export to image...", this, &LinePlot::saveImage);
    menu->addAction("Export to CSV...", this, &LinePlot::saveCSV);
    const QWidget* origin = m_chartView ? static_cast<QWidget*>(m_chartView) : static_cast<QWidget*>(this);
    menu->popup(origin->mapToGlobal(pos));
}

QString LinePlot::chooseExportFile(const QString& filter, const QString& suffix)
{
    QFileDialog dialog(this, "Save as...");
    dialog.setNameFilter(filter);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

void LinePlot::saveImage()
{
    const QString file = chooseExportFile("PNG (*.png)", ".png");
    if (file.isEmpty() || !m_chartView)
        return;
    const QPixmap image = m_chartView->grab();
    if (!image.save(file, "PNG"))
        QMessageBox::warning(this, "Error", QString("Could not write the image to\n%1").arg(file));
}

void LinePlot::saveCSV()
{
    const QString file = chooseExportFile("Comma-separated values (*.csv)", ".csv");
    if (file.isEmpty())
        return;

    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        QMessageBox::warning(this, "Error",
                             QString("Could not open\n%1\nfor writing: %2").arg(file, out.errorString()));
        return;
    }
    // Only the first line is exported: one comma-separated row of its values.
    QTextStream stream(&out);
    if (!m_series.isEmpty()) {
        const QVector<QPointF> points = m_series.first()->pointsVector();
        for (int i = 0; i < points.size(); ++i) {
            stream << points.at(i).y();
            if (i + 1 < points.size())
                stream << ",";
        }
    }
    stream.flush();
    const bool written = stream.status() == QTextStream::Ok && out.error() == QFileDevice::NoError && out.flush();
    out.close();
    if (!written || out.error() != QFileDevice::NoError)
        QMessageBox::warning(this, "Error", QString("Could not write\n%1: %2").arg(file, out.errorString()));
}
