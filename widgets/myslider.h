#ifndef MYSLIDER_H
#define MYSLIDER_H

#include <QSlider>
#include <QStringList>

// Horizontal slider that writes one string under each tick, rotated to read downwards.
// Callers set the minimum to 1, so that positions 1..count carry one string each.
class MySlider : public QSlider
{
    Q_OBJECT

public:
    explicit MySlider(QWidget* parent = nullptr);

    void setStrings(const QStringList& strings);
    QStringList strings() const { return m_strings; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList m_strings;
};

#endif // MYSLIDER_H
