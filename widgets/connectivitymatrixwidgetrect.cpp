/*
 * Each overview square stores a grid cell position and a table; a press asks that table to centre
 * the cell, and does nothing until a table is set.
 */
#include "connectivitymatrixwidgetrect.h"

#include <QTableWidget>

ConnectivityMatrixWidgetRect::ConnectivityMatrixWidgetRect(QGraphicsItem* parent)
    : QGraphicsRectItem(parent)
{}

ConnectivityMatrixWidgetRect::ConnectivityMatrixWidgetRect(const QRectF& rect, QGraphicsItem* parent)
    : QGraphicsRectItem(rect, parent)
{}

void ConnectivityMatrixWidgetRect::setRowCol(int row, int col)
{
    m_row = row;
    m_col = col;
}

void ConnectivityMatrixWidgetRect::setTable(QTableWidget* table)
{
    m_table = table;
}

void ConnectivityMatrixWidgetRect::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    Q_UNUSED(event)
    if (!m_table)
        return;
    // An empty cell has no item, so nothing scrolls.
    if (QTableWidgetItem* item = m_table->item(m_row, m_col))
        m_table->scrollToItem(item, QAbstractItemView::PositionAtCenter);
}
