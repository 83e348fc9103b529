/*
 * Declares a scene text item with its own type id, a hovered flag read through isHovered(), and a
 * hovering signal next to its hover-enter and hover-leave overrides.
 */
#ifndef MYGRAPHICSSIMPLETEXTITEM_H
#define MYGRAPHICSSIMPLETEXTITEM_H

#include <QGraphicsTextItem>

// Text item for graphics scenes that reports the pointer entering and leaving it.
class MyGraphicsSimpleTextItem : public QGraphicsTextItem
{
    Q_OBJECT

public:
    // type() returns this value, so qgraphicsitem_cast and scene queries can tell this item from
    // plain text items.
    enum { Type = UserType + 1 };

    explicit MyGraphicsSimpleTextItem(QGraphicsItem* parent = nullptr);
    explicit MyGraphicsSimpleTextItem(const QString& text, QGraphicsItem* parent = nullptr);

    int type() const override { return Type; }
    bool isHovered() const { return m_hovered; }

signals:
    void hovering(bool state);

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    bool m_hovered = false;
};

#endif // MYGRAPHICSSIMPLETEXTITEM_H
