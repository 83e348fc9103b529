#pragma once

#include <QGraphicsRectItem>

class QTableWidget;

// One square of the matrix overview; a click scrolls the grid so that the square's cell
// is centred.
class ConnectivityMatrixWidgetRect : public QGraphicsRectItem
{
public:
    explicit ConnectivityMatrixWidgetRect(QGraphicsItem* parent = nullptr);
    ConnectivityMatrixWidgetRect(const QRectF& rect, QGraphicsItem* parent = nullptr);

    void setRowCol(int row, int col);
    void setTable(QTableWidget* table);

    int row() const { return m_row; }
    int col() const { return m_col; }
    QTableWidget* table() const { return m_table; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    int m_row = 0;
    int m_col = 0;
    QTableWidget* m_table = nullptr; // not owned
};
