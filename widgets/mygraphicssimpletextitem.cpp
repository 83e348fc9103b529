/*
 * A text item that turns pointer hover into a hovering signal, showing a pointing-hand cursor
 * while hovered.
 */
#include "mygraphicssimpletextitem.h"

#include <QCursor>

MyGraphicsSimpleTextItem::MyGraphicsSimpleTextItem(QGraphicsItem* parent)
    : QGraphicsTextItem(parent)
{
    // Hover events are off by default for graphics items, so without this no signal is sent.
    setDefaultTextColor(Qt::black);
    setAcceptHoverEvents(true);
}

MyGraphicsSimpleTextItem::MyGraphicsSimpleTextItem(const QString& text, QGraphicsItem* parent)
    : QGraphicsTextItem(text, parent)
{
    setDefaultTextColor(Qt::black);
    setAcceptHoverEvents(true);
}

void MyGraphicsSimpleTextItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    QGraphicsTextItem::hoverEnterEvent(event);
    // The flag keeps enter and leave strictly alternating: a repeated enter or leave emits
    // nothing.
    if (m_hovered)
        return;
    m_hovered = true;
    setCursor(Qt::PointingHandCursor);
    emit hovering(true);
}

void MyGraphicsSimpleTextItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    QGraphicsTextItem::hoverLeaveEvent(event);
    if (!m_hovered)
        return;
    m_hovered = false;
    unsetCursor();
    emit hovering(false);
}
