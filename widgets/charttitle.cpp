#include "charttitle.h"

#include <QtCharts/QChart>

QtCharts::QChart* newTitledChart(const QString& title)
{
    auto* chart = new QtCharts::QChart(); // the caller hands it to a view, which owns it
    chart->setTitle(QStringLiteral("<b>%1</b>").arg(title));
    QFont font = chart->titleFont();
    font.setPixelSize(18);
    font.setWeight(75);
    chart->setTitleFont(font);
    return chart;
}
