#pragma once

#include <QString>

namespace QtCharts {
class QChart;
}

// A new chart with the bold 18-pixel title both line-plot windows show.
QtCharts::QChart* newTitledChart(const QString& title);
