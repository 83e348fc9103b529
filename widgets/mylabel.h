#ifndef MYLABEL_H
#define MYLABEL_H

#include <QLabel>

// Label that reports the pointer entering and leaving it and clicks on it, for legend
// rows and table cells that act like links.
class MyLabel : public QLabel
{
    Q_OBJECT

public:
    explicit MyLabel(QWidget* parent = nullptr);

    // Switching mouse handling off silences hoverLabel() and clicked().
    void enableMouseEvents(bool enable);
    bool mouseEventsEnabled() const { return m_mouseEventsEnabled; }
    bool isHovered() const { return m_hovered; }

signals:
    void clicked();
    void hoverLabel(bool state);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_hovered = false;
    bool m_mouseEventsEnabled = true;
};

#endif // MYLABEL_H
