/*
 * Builds a chart window of line series with an interactive legend. addData adds a series, keeps
 * its values, stores a full and a faded pen on it as dynamic properties and adds a legend row
 * tagged with the series index. plotAll sets up the axes and, for protocol data, gives every
 * series of one condition name the same colour. Hover, check box and condition buttons change a
 * series' pen or visibility, then call matchPieces on it; the context menu exports the chart as
 * PNG or the stored values as CSV.
 */
#include "lineplot.h"
#include "ui_lineplot.h"

#include "choosesavefile.h"
#include "colormap.h"
#include "mylabel.h"

#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDebug>
#include <QFile>
#include <QLineSeries>
#include <QMenu>
#include <QMessageBox>
#include <QPen>
#include <QSet>
#include <QTextStream>
#include <QValueAxis>

using namespace QtCharts;

namespace {

// Dynamic property names: the two pens live on each series, the legend index on each legend
// widget.
const char* const DefaultPen = "default-pen";
const char* const FadeinPen = "fadein-pen";
const char* const RowProperty = "row";
// First entry of the condition box; its item data equals its text, and setConditionVisible reads
// it as every series.
const QString AllConditions = QStringLiteral("All");

// The series' own colour at full strength, and a faded copy for lines that step back
// while another one is highlighted.
void storePens(QLineSeries* series, const QColor& colour)
{
    // Both pens are 2 wide; the faded one keeps the hue at a quarter opacity.
    QColor faded = colour;
    faded.setAlphaF(0.25);
    series->setProperty(DefaultPen, QPen(colour, 2));
    series->setProperty(FadeinPen, QPen(faded, 2));
}

QPen penOf(const QLineSeries* series, const char* name)
{
    // A series without the property yields a default-constructed pen, since an invalid QVariant
    // converts to one.
    return series->property(name).value<QPen>();
}

} // namespace

LinePlot::LinePlot(QWidget* parent)
    : LinePlot(QString(), parent)
{}

LinePlot::LinePlot(QString title, QWidget* parent)
    : ChartWindow(std::move(title), parent)
    , ui(std::make_unique<Ui::LinePlot>())
{
    ui->setupUi(this);
    ui->dw_Sources->hide();
    connect(ui->btn_Hide, &QPushButton::clicked, this, &LinePlot::conditionsHide);
    connect(ui->btn_Show, &QPushButton::clicked, this, &LinePlot::conditionsShow);
}

LinePlot::~LinePlot() = default;

void LinePlot::addData(const std::vector<float>& values, QString name, Subject::Protocol::Condition::Type type)
{
    // An unnamed series takes its number from the count so far: the third one added becomes Series
    // 3.
    if (name.isEmpty())
        name = QString("Series %1").arg(m_series.size() + 1);
    QLineSeries* series = addLine(values, name);
    m_series.append(series);
    m_values.push_back(values);
    // The row is at once the index in m_series and m_values and the legend grid row, so the two
    // lists must stay in step.
    const int row = m_series.size() - 1;

    // The chart's theme has given the series its colour by now.
    const QColor colour = series->color();
    storePens(series, colour);

    QWidget* contents = ui->scrollAreaWidgetContents;
    auto* colourBox = new MyLabel(contents);
    colourBox->setObjectName(QString("Colorbox%1").arg(row));
    colourBox->setStyleSheet(Colormap::styleSheet("background-color", colour));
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
        // Each lambda captures its own row by value, so every legend row addresses only its
        // series.
        const auto highlight = [this, row](bool state) { highlightLineSeries(row, state); };
        connect(colourBox, &MyLabel::hoverLabel, this, highlight);
        connect(nameLabel, &MyLabel::hoverLabel, this, highlight);
        // stateChanged passes 0 for unchecked and 2 for checked; toggleLineSeries treats any
        // non-zero value as shown.
        connect(checkBox, &QCheckBox::stateChanged, this, [this, row](int state) { toggleLineSeries(row, state); });
    }
}

void LinePlot::plotAll(QStringList labels, bool useProto)
{
    // createDefaultAxes builds axes for the series attached at that moment, so it comes after
    // addPieces.
    prepare();
    addPieces();
    chart()->createDefaultAxes();
    chart()->legend()->hide();

    // Counted from the values: an undefined value draws no point.
    int tickCount = m_values.empty() ? 0 : int(m_values.front().size());
    // One tick per value of the first series, up to 50: with 30 values there are 30 ticks, with
    // 120 only 10; no series gives 0.
    if (tickCount > 50)
        tickCount = 10;

    if (labels.isEmpty()) {
        for (QAbstractAxis* axis : chart()->axes(Qt::Horizontal)) {
            if (auto* valueAxis = qobject_cast<QValueAxis*>(axis)) {
                valueAxis->setTickCount(tickCount);
                valueAxis->setLabelFormat("%i");
                valueAxis->setTitleText("Voxels");
            }
        }
    } else {
        // Reached only with labels, so first() and last() have an element; every piece of every
        // series is bound to the category axis.
        QBarCategoryAxis* categories = setCategoryAxis(labels, "VOIs");
        categories->setRange(categories->categories().first(), categories->categories().last());
        for (QLineSeries* series : qAsConst(m_series))
            for (QLineSeries* piece : pieces(series))
                piece->attachAxis(categories);
    }

    titleVerticalAxis();

    if (useProto) {
        QStringList names;
        for (const QLineSeries* series : qAsConst(m_series))
            names.append(series->name());
        // Repeated names share one colour; hues follow the order in which names first appear.
        const QHash<QString, QColor> colourOf = Colormap::conditionColours(names);

        // Sorting makes the box alphabetical regardless of hash order, after the All entry.
        QStringList sorted = colourOf.keys();
        sorted.sort(Qt::CaseSensitive);
        ui->cbox_Conditions->clear();
        ui->cbox_Conditions->addItem(AllConditions, AllConditions);
        for (const QString& name : qAsConst(sorted))
            ui->cbox_Conditions->addItem(name, name);

        // All intervals of one condition share its colour.
        for (int row = 0; row < m_series.size(); ++row) {
            // Example: rows named Rest, Task, Rest give rows 0 and 2 one colour. The pens are
            // stored again because addData stored them from the theme colour.
            QLineSeries* series = m_series.at(row);
            const QColor colour = colourOf.value(series->name());
            series->setColor(colour);
            if (auto* box = ui->scrollAreaWidgetContents->findChild<MyLabel*>(QString("Colorbox%1").arg(row)))
                box->setStyleSheet(Colormap::styleSheet("background-color", colour));
            storePens(series, colour);
            matchPieces(series);
        }
    }

    chartView()->repaint();
}

void LinePlot::disableConditionsActions()
{
    ui->cbox_Conditions->setEnabled(false);
    ui->btn_Show->setEnabled(false);
    ui->btn_Hide->setEnabled(false);
}

void LinePlot::highlightLineSeries(int row, bool state)
{
    // An out-of-range row gives null, and a hidden line is never highlighted, so neither changes
    // any pen.
    QLineSeries* hovered = m_series.value(row, nullptr);
    if (!hovered || !hovered->isVisible())
        return;
    for (QLineSeries* series : qAsConst(m_series)) {
        // On leave (state false) every series gets its default pen back; on enter all but the
        // hovered one fade.
        const bool faded = state && series != hovered;
        series->setPen(penOf(series, faded ? FadeinPen : DefaultPen));
        matchPieces(series);
    }
}

void LinePlot::toggleLineSeries(int row, int state)
{
    if (QLineSeries* series = m_series.value(row, nullptr)) {
        series->setVisible(state != 0);
        matchPieces(series);
    }
}

void LinePlot::setConditionVisible(bool visible)
{
    // With no items in the box (no protocol plot yet) currentData is invalid and converts to an
    // empty string, so nothing changes.
    const QString selected = ui->cbox_Conditions->currentData().toString();
    if (selected.isEmpty())
        return;
    for (QLineSeries* series : qAsConst(m_series))
        if (selected == AllConditions || series->name() == selected) {
            series->setVisible(visible);
            matchPieces(series);
        }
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
    // The menu deletes itself when closed, and popup returns at once.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction("Export to image...", this, &LinePlot::saveImage);
    menu->addAction("Export to CSV...", this, &LinePlot::saveCSV);
    const QWidget* origin = chartView() ? static_cast<QWidget*>(chartView()) : static_cast<QWidget*>(this);
    menu->popup(origin->mapToGlobal(pos));
}

void LinePlot::saveImage()
{
    const QString file = chooseSaveFile(this, "PNG (*.png)", ".png", QFileDialog::AcceptSave);
    if (file.isEmpty() || !chartView())
        return;
    const QPixmap image = chartView()->grab();
    if (!image.save(file, "PNG"))
        QMessageBox::warning(this, "Error", QString("Could not write the image to\n%1").arg(file));
}

void LinePlot::saveCSV()
{
    const QString file = chooseSaveFile(this, "Comma-separated values (*.csv)", ".csv", QFileDialog::AcceptSave);
    if (file.isEmpty())
        return;

    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        QMessageBox::warning(this, "Error",
                             QString("Could not open\n%1\nfor writing: %2").arg(file, out.errorString()));
        return;
    }
    // One line per series, in legend order, from the values as given: the drawn points are
    // doubles rounded from them, and nine significant digits bring a float back exactly.
    QTextStream stream(&out);
    for (const std::vector<float>& values : m_values) {
        QStringList cells;
        cells.reserve(int(values.size()));
        for (float v : values)
            cells << QString::number(double(v), 'g', 9);
        stream << cells.join(QLatin1Char(',')) << '\n';
    }
    stream.flush();
    // The write counts only if the stream, the device and the final flush all report success.
    const bool written = stream.status() == QTextStream::Ok && out.error() == QFileDevice::NoError && out.flush();
    out.close();
    // close also flushes, so the device error is checked once more after it.
    if (!written || out.error() != QFileDevice::NoError)
        QMessageBox::warning(this, "Error", QString("Could not write\n%1: %2").arg(file, out.errorString()));
}
