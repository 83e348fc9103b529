/*
 * Runs the base leave handling, then emits mouseLeave for listeners.
 */
#include "viewmatrixtable.h"

ViewMatrixTable::ViewMatrixTable(QWidget* parent)
    : QTableWidget(parent)
{}

void ViewMatrixTable::leaveEvent(QEvent* event)
{
    QTableWidget::leaveEvent(event);
    emit mouseLeave();
}
