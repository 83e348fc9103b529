#ifndef QXTSPANSLIDER_P_H
#define QXTSPANSLIDER_P_H

#include "qxtspanslider.h"

#include <QObject>
#include <QStyle>

class QStylePainter;
class QStyleOptionSlider;

// State and helpers of QxtSpanSlider. Kept out of the public header so that the
// slider's interface stays small; a QObject so that it can own private slots.
class QxtSpanSliderPrivate : public QObject
{
    Q_OBJECT

public:
    explicit QxtSpanSliderPrivate(QxtSpanSlider* slider);

    // Style option describing the slider with `handle` at its own position and value.
    void initStyleOption(QStyleOptionSlider* option,
                         QxtSpanSlider::SpanHandle handle = QxtSpanSlider::UpperHandle) const;
    // Coordinate along the slider's orientation.
    int pick(const QPoint& point) const;
    int pixelPosToRangeValue(int pixel) const;
    void handleMousePress(const QPoint& pos, QStyle::SubControl& pressedPart, int value,
                          QxtSpanSlider::SpanHandle handle);
    void drawSpan(QStylePainter* painter, const QRect& lowerHandle, const QRect& upperHandle) const;
    void drawHandle(QStylePainter* painter, QxtSpanSlider::SpanHandle handle) const;
    void triggerAction(QAbstractSlider::SliderAction action, bool main);
    void swapControls();
    bool isPressed(QxtSpanSlider::SpanHandle handle) const;

    int lower = 0;
    int upper = 0;
    int lowerPos = 0;
    int upperPos = 0;
    int grabOffset = 0;
    int pressValue = 0;
    QxtSpanSlider::SpanHandle lastPressed = QxtSpanSlider::NoHandle;
    QxtSpanSlider::SpanHandle mainControl = QxtSpanSlider::LowerHandle;
    QStyle::SubControl lowerPressed = QStyle::SC_None;
    QStyle::SubControl upperPressed = QStyle::SC_None;
    QxtSpanSlider::HandleMovementMode movement = QxtSpanSlider::FreeMovement;
    bool firstMovement = false;
    bool blockTracking = false;

public slots:
    void updateRange(int min, int max);
    void movePressedHandle();

private:
    QxtSpanSlider* q;
};

#endif // QXTSPANSLIDER_P_H
