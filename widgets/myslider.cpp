#include "myslider.h"

#include <QDebug>
#include <QFontMetrics>
#include <QPainter>

MySlider::MySlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{}

void MySlider::setStrings(const QStringList& strings)
{
    m_strings = strings;
    qDebug() << "MySlider strings:" << m_strings;
    setMaximum(m_strings.size());
}

void MySlider::paintEvent(QPaintEvent* event)
{
    QSlider::paintEvent(event);
    if (m_strings.isEmpty() || orientation() != Qt::Horizontal)
        return;

    // Without an explicit tick interval every position is a tick.
    const int interval = tickInterval() > 0 ? tickInterval() : 1;
    const int ticks = (maximum() - minimum()) / interval;
    // A range of a single position has no interval to spread over; its one label
    // then sits at the start, like the first label of a longer range.
    const int spacing = width() / qMax(1, ticks);

    QPainter painter(this);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(font());
    for (int k = 0; k <= ticks && k < m_strings.size(); ++k) {
        const QString number = QString::number(minimum() + k * interval);
        const int x = spacing * k - metrics.horizontalAdvance(number) / 2;
        // The rotated text extends one line height to the right of x; keep the first and
        // last labels inside the widget instead of cutting them at its edges.
        painter.save();
        painter.translate(qBound(0, x, qMax(0, width() - metrics.height())), 0);
        painter.rotate(90);
        painter.drawText(0, 0, m_strings.at(k));
        painter.restore();
    }
}
