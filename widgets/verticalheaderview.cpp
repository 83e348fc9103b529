/*
 * Header that paints each section rotated by 90 degrees and reports transposed size hints, so the
 * view reserves height rather than width for the texts.
 */
#include "verticalheaderview.h"

#include <QPainter>

VerticalHeaderView::VerticalHeaderView(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent)
{}

void VerticalHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    // Rotating about the section's right edge maps the swapped rectangle back onto the section.
    painter->translate(rect.x() + rect.width() + 1, rect.y());
    painter->rotate(90.0);
    QHeaderView::paintSection(painter, QRect(0, 0, rect.height(), rect.width()), logicalIndex);
    painter->restore();
}

QSize VerticalHeaderView::sizeHint() const
{
    return QHeaderView::sizeHint().transposed();
}

QSize VerticalHeaderView::minimumSizeHint() const
{
    return QAbstractScrollArea::minimumSizeHint().transposed();
}
