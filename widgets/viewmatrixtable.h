#pragma once

#include <QTableWidget>

// The browser's grid: reports when the pointer leaves it so the status strip can be
// emptied (cellEntered() alone never says that the pointer is gone).
class ViewMatrixTable : public QTableWidget
{
    Q_OBJECT

public:
    explicit ViewMatrixTable(QWidget* parent = nullptr);

signals:
    void mouseLeave();

protected:
    void leaveEvent(QEvent* event) override;
};
