#pragma once

#include <QHeaderView>

// Header whose section texts run vertically, so long region names fit above narrow
// matrix columns.
class VerticalHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    explicit VerticalHeaderView(Qt::Orientation orientation, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};
