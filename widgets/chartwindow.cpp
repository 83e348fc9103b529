/*
 * Builds a chart window's single chart and view on first use, then draws lines of values against
 * their index. addLine() splits a line at non-finite values into several series and holds back all
 * but the first; addPieces() adds those afterwards and makes them match their first piece. The
 * m_morePieces map ties each first piece to the rest, and the destructor frees any that never
 * reached the chart.
 */
#include "chartwindow.h"

#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLayout>
#include <QLineSeries>
#include <QSet>

#include <cmath>

using namespace QtCharts;

// CustomizeWindowHint keeps only the hints listed here: a title bar, system menu, minimize and
// close buttons, and no maximize button.
ChartWindow::ChartWindow(QString title, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_title(std::move(title))
{}

ChartWindow::~ChartWindow()
{
    // Pieces never handed to the chart have no owner.
    for (const QList<QLineSeries*>& more : qAsConst(m_morePieces))
        for (QLineSeries* piece : more)
            if (!piece->chart())
                delete piece;
}

// For example, Rest, Task, Rest, Rest becomes Rest, Task, Rest plus one zero-width space, and Rest
// plus two: each repeat keeps growing until it no longer matches a name already taken.
QStringList ChartWindow::distinctCategories(const QStringList& labels)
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

void ChartWindow::prepare()
{
    // A second call returns here, so the chart and view are built only once.
    if (m_chart)
        return;
    m_chart = new QChart(); // handed to the view, which owns it
    m_chart->setTitle(QStringLiteral("<b>%1</b>").arg(m_title));
    QFont font = m_chart->titleFont();
    font.setPixelSize(18);
    font.setWeight(75);
    m_chart->setTitleFont(font);

    m_chartView = new QChartView(m_chart, centralWidget());
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_chartView, &QWidget::customContextMenuRequested, this, &ChartWindow::showContextMenu);
    centralWidget()->layout()->addWidget(m_chartView);
}

void ChartWindow::showContextMenu(const QPoint& pos)
{
    Q_UNUSED(pos)
}

QLineSeries* ChartWindow::addLine(const std::vector<float>& values, const QString& name)
{
    if (!m_chart)
        prepare();
    QList<QLineSeries*> made;
    const auto newPiece = [&] {
        auto* piece = new QLineSeries();
        piece->setName(name);
        piece->setPointsVisible(true);
        made.append(piece);
        return piece;
    };
    // Values 1, NaN, 2, 3 give a piece holding (0,1) and a second piece holding (2,2) and (3,3). A
    // leading NaN starts no new piece, because the current piece is still empty.
    QLineSeries* current = newPiece();
    bool inGap = false;
    for (size_t i = 0; i < values.size(); ++i) {
        if (!std::isfinite(values[i])) {
            inGap = true;
            continue;
        }
        if (inGap && current->count() > 0)
            current = newPiece();
        inGap = false;
        current->append(qreal(i), qreal(values[i]));
    }
    // There is always a first piece, because newPiece() runs once before the loop.
    QLineSeries* line = made.takeFirst();
    m_chart->addSeries(line);
    // The other pieces join the chart in addPieces(), after every line: added now, each would
    // take a colour from the theme's cycle and shift the colours of the lines that follow.
    if (!made.isEmpty())
        m_morePieces.insert(line, made);
    return line;
}

void ChartWindow::addPieces()
{
    for (auto it = m_morePieces.cbegin(); it != m_morePieces.cend(); ++it) {
        for (QLineSeries* piece : it.value()) {
            // Pieces already on the chart are skipped, so a repeated call adds nothing twice.
            if (!piece->chart())
                m_chart->addSeries(piece);
        }
        matchPieces(it.key());
    }
}

QList<QLineSeries*> ChartWindow::pieces(QLineSeries* line) const
{
    // A line with no held-back pieces gets an empty list from value(), so the result is just that
    // line.
    return QList<QLineSeries*>{line} + m_morePieces.value(line);
}

void ChartWindow::matchPieces(QLineSeries* line) const
{
    for (QLineSeries* piece : m_morePieces.value(line)) {
        piece->setPen(line->pen());
        piece->setColor(line->color());
        piece->setVisible(line->isVisible());
    }
}

QBarCategoryAxis* ChartWindow::setCategoryAxis(const QStringList& categories, const QString& title)
{
    // Every existing horizontal axis is removed and deleted, so only the new category axis is
    // left.
    for (QAbstractAxis* axis : m_chart->axes(Qt::Horizontal)) {
        m_chart->removeAxis(axis);
        delete axis;
    }
    auto* axis = new QBarCategoryAxis();
    axis->append(distinctCategories(categories));
    axis->setTitleText(title);
    axis->setLabelsAngle(90);
    m_chart->addAxis(axis, Qt::AlignBottom);
    return axis;
}

void ChartWindow::titleVerticalAxis()
{
    // Uses windowTitle() rather than the chart's title, and does nothing when the chart has no
    // vertical axis yet.
    for (QAbstractAxis* axis : m_chart->axes(Qt::Vertical))
        axis->setTitleText(windowTitle());
}
