#include "chartwindow.h"

#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLayout>
#include <QLineSeries>
#include <QSet>

using namespace QtCharts;

ChartWindow::ChartWindow(QString title, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_title(std::move(title))
{}

ChartWindow::~ChartWindow() = default;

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
    auto* series = new QLineSeries();
    for (size_t i = 0; i < values.size(); ++i)
        series->append(qreal(i), qreal(values[i]));
    series->setName(name);
    series->setPointsVisible(true);
    m_chart->addSeries(series);
    return series;
}

QBarCategoryAxis* ChartWindow::setCategoryAxis(const QStringList& categories, const QString& title)
{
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
    for (QAbstractAxis* axis : m_chart->axes(Qt::Vertical))
        axis->setTitleText(windowTitle());
}
