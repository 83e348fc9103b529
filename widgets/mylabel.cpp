#include "mylabel.h"

MyLabel::MyLabel(QWidget* parent)
    : QLabel(parent)
{
    setAttribute(Qt::WA_Hover, true);
}

void MyLabel::enableMouseEvents(bool enable)
{
    m_mouseEventsEnabled = enable;
    // A label switched off while hovered must not keep the link cursor it can no longer honour.
    if (!enable && m_hovered) {
        m_hovered = false;
        unsetCursor();
    }
}

void MyLabel::enterEvent(QEvent* event)
{
    QLabel::enterEvent(event);
    if (!m_mouseEventsEnabled || m_hovered)
        return;
    setCursor(Qt::PointingHandCursor);
    m_hovered = true;
    emit hoverLabel(true);
}

void MyLabel::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    if (!m_mouseEventsEnabled || !m_hovered)
        return;
    unsetCursor();
    m_hovered = false;
    emit hoverLabel(false);
}

void MyLabel::mousePressEvent(QMouseEvent*)
{
    // Presses are consumed here and never reach QLabel (no text selection, no link handling).
    if (m_mouseEventsEnabled)
        emit clicked();
}
