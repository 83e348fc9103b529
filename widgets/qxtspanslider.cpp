/*
 * Implements a two-handle slider on top of QSlider, keeping all state in a child
 * QxtSpanSliderPrivate. Each handle has a position, where it is drawn and dragged, and a committed
 * value. With tracking on, setLowerPosition and setUpperPosition commit at once through
 * triggerAction(SliderMove), which ends in setSpan. With tracking off, the commit waits for
 * sliderReleased and movePressedHandle. Mouse and key handlers turn input into positions limited
 * by the movement mode, and swapControls lets the handles trade lower and upper roles when they
 * pass each other in FreeMovement.
 */
#include "qxtspanslider.h"
#include "qxtspanslider_p.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QStyleOptionSlider>
#include <QStylePainter>

#include <utility>

namespace {
// Maps LowerHandle to UpperHandle and everything else, NoHandle included, to LowerHandle, which is
// why swapControls checks for NoHandle before calling it.
QxtSpanSlider::SpanHandle otherHandle(QxtSpanSlider::SpanHandle handle)
{
    return handle == QxtSpanSlider::LowerHandle ? QxtSpanSlider::UpperHandle : QxtSpanSlider::LowerHandle;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// QxtSpanSliderPrivate

QxtSpanSliderPrivate::QxtSpanSliderPrivate(QxtSpanSlider* slider)
    : QObject(slider)
    , q(slider)
{}

// Starts from the slider's own option and substitutes the chosen handle's position and value, so
// the style computes geometry and hit tests for that handle alone; callers that need only the
// groove or the handle size rely on the upper-handle default.
void QxtSpanSliderPrivate::initStyleOption(QStyleOptionSlider* option, QxtSpanSlider::SpanHandle handle) const
{
    q->initStyleOption(option);
    const bool isLower = handle == QxtSpanSlider::LowerHandle;
    option->sliderPosition = isLower ? lowerPos : upperPos;
    option->sliderValue = isLower ? lower : upper;
}

int QxtSpanSliderPrivate::pick(const QPoint& point) const
{
    return q->orientation() == Qt::Horizontal ? point.x() : point.y();
}

int QxtSpanSliderPrivate::pixelPosToRangeValue(int pixel) const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove = q->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, q);
    const QRect handle = q->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, q);

    // The handle's leading edge travels from the groove's start to its end minus the handle.
    int spanStart = 0;
    int spanEnd = 0;
    if (q->orientation() == Qt::Horizontal) {
        spanStart = groove.x();
        // Example: a groove from x 0 to 199 and a 20-pixel handle give spanEnd 180, so on a 0..100
        // slider pixel 90 maps to 50.
        spanEnd = groove.right() - handle.width() + 1;
    } else {
        spanStart = groove.y();
        spanEnd = groove.bottom() - handle.height() + 1;
    }
    // Callers subtract grabOffset first, so the pixel is the handle's leading edge rather than the
    // pointer; sliderValueFromPosition clamps pixels beyond either end of the track to the range
    // ends.
    return QStyle::sliderValueFromPosition(q->minimum(), q->maximum(), pixel - spanStart, spanEnd - spanStart,
                                           opt.upsideDown);
}

// Hit-tests a press against one handle and writes the hit part into pressedPart, which is
// lowerPressed or upperPressed. Only a hit on the handle starts a drag. It records the value to
// fall back to when the drag strays too far, the grab offset and which handle was pressed. It then
// marks the slider down, which makes QAbstractSlider emit its own sliderPressed() before this
// class's signal names the handle.
void QxtSpanSliderPrivate::handleMousePress(const QPoint& pos, QStyle::SubControl& pressedPart, int value,
                                            QxtSpanSlider::SpanHandle handle)
{
    QStyleOptionSlider opt;
    initStyleOption(&opt, handle);
    const QStyle::SubControl before = pressedPart;
    pressedPart = q->style()->hitTestComplexControl(QStyle::CC_Slider, &opt, pos, q);
    const QRect handleRect = q->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, q);
    if (pressedPart == QStyle::SC_SliderHandle) {
        pressValue = value;
        // With this offset, mouseMoveEvent keeps the grabbed point under the pointer instead of
        // making the handle jump to it.
        grabOffset = pick(pos - handleRect.topLeft());
        lastPressed = handle;
        q->setSliderDown(true);
        emit q->sliderPressed(handle);
    }
    // Repaints the handle only when the hit part changed, so the sunken look appears or
    // disappears.
    if (pressedPart != before)
        q->update(handleRect);
}

// Draws the highlighted bar between the two handle centres, four pixels thick and clipped to the
// groove. Example, horizontal: centres at x 40 and 120, both at y 10, give the rectangle from (40,
// 8) to (120, 11), 81 by 4 pixels.
void QxtSpanSliderPrivate::drawSpan(QStylePainter* painter, const QRect& lowerHandle, const QRect& upperHandle) const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    QRect groove = q->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, q);
    const bool horizontal = q->orientation() == Qt::Horizontal;
    // The style's groove rectangle reaches one pixel past the drawn groove at its end.
    groove.adjust(0, 0, horizontal ? -1 : 0, horizontal ? 0 : -1);

    const QPoint lowerCentre = lowerHandle.center();
    const QPoint upperCentre = upperHandle.center();
    QRect span;
    if (horizontal) {
        const int mid = (lowerCentre.y() + upperCentre.y()) / 2;
        // qMin and qMax keep the rectangle valid when the lower handle is drawn to the right of
        // the upper one, as on an upside-down slider.
        span = QRect(QPoint(qMin(lowerCentre.x(), upperCentre.x()), mid - 2),
                     QPoint(qMax(lowerCentre.x(), upperCentre.x()), mid + 1));
    } else {
        const int mid = (lowerCentre.x() + upperCentre.x()) / 2;
        span = QRect(QPoint(mid - 2, qMin(lowerCentre.y(), upperCentre.y())),
                     QPoint(mid + 1, qMax(lowerCentre.y(), upperCentre.y())));
    }

    const QColor highlight = q->palette().color(QPalette::Highlight);
    // Gradient across the bar's thickness, so that it reads as a raised strip.
    QLinearGradient gradient = horizontal ? QLinearGradient(span.left(), span.top(), span.left(), span.bottom())
                                          : QLinearGradient(span.left(), span.top(), span.right(), span.top());
    gradient.setColorAt(0, highlight.darker(120));
    gradient.setColorAt(1, highlight.lighter(108));
    // Width 0 with the cosmetic flag draws a one-pixel outline whatever the painter's transform.
    QPen outline(highlight.darker(horizontal ? 130 : 150), 0);
    outline.setCosmetic(true);

    // save and restore keep this clip, pen and brush away from the handles painted afterwards.
    painter->save();
    painter->setClipRect(groove);
    painter->setPen(outline);
    painter->setBrush(gradient);
    painter->drawRect(span);
    painter->restore();
}

// Draws only the handle subcontrol, at this handle's own position, and marks it active and sunken
// while it is pressed.
void QxtSpanSliderPrivate::drawHandle(QStylePainter* painter, QxtSpanSlider::SpanHandle handle) const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt, handle);
    opt.subControls = QStyle::SC_SliderHandle;
    if (isPressed(handle)) {
        opt.activeSubControls = QStyle::SC_SliderHandle;
        opt.state |= QStyle::State_Sunken;
    } else {
        opt.activeSubControls = QStyle::SC_None;
    }
    painter->drawComplexControl(QStyle::CC_Slider, opt);
}

bool QxtSpanSliderPrivate::isPressed(QxtSpanSlider::SpanHandle handle) const
{
    const QStyle::SubControl part = handle == QxtSpanSlider::LowerHandle ? lowerPressed : upperPressed;
    return part == QStyle::SC_SliderHandle;
}

// Applies a key action to one handle, limited by the movement mode, then commits both positions as
// values. SliderMove, like any action not listed, computes no value, so the call only commits
// lowerPos and upperPos; setLowerPosition, setUpperPosition and movePressedHandle rely on this to
// commit a drag.
void QxtSpanSliderPrivate::triggerAction(QAbstractSlider::SliderAction action, bool main)
{
    // `main` selects the handle that the arrow keys of the slider's own orientation move.
    const bool moveUpper =
        (main && mainControl == QxtSpanSlider::UpperHandle) || (!main && mainControl == QxtSpanSlider::LowerHandle);
    const int min = q->minimum();
    const int max = q->maximum();
    const int current = moveUpper ? upper : lower;

    bool hasValue = true;
    int value = 0;
    switch (action) {
    // Steps are clamped to the range before the mode's limits apply; for example, lower at 9 with
    // step 5 on 0..10 targets 10.
    case QAbstractSlider::SliderSingleStepAdd: value = qBound(min, current + q->singleStep(), max); break;
    case QAbstractSlider::SliderSingleStepSub: value = qBound(min, current - q->singleStep(), max); break;
    case QAbstractSlider::SliderToMinimum: value = min; break;
    case QAbstractSlider::SliderToMaximum: value = max; break;
    default: hasValue = false; break;
    }

    // blockTracking keeps the position setters below from re-entering this function through their
    // tracking branch.
    blockTracking = true;
    if (hasValue) {
        if (!moveUpper) {
            switch (movement) {
            case QxtSpanSlider::NoCrossing: q->setLowerPosition(qMin(value, upper)); break;
            // With upper at 5, a lower target of 7 becomes 4.
            case QxtSpanSlider::NoOverlapping: q->setLowerPosition(qMin(value, upper - 1)); break;
            case QxtSpanSlider::FreeMovement:
                // Passing the upper value swaps roles first, so the moving handle continues as the
                // upper end. Example: with lower 3, upper 5 and SliderToMaximum on 0..10, the swap
                // sets lowerPos to 5 and upperPos to 3, the upper position becomes 10, and setSpan
                // commits 5..10.
                if (value > upper) {
                    swapControls();
                    q->setUpperPosition(value);
                } else {
                    q->setLowerPosition(value);
                }
                break;
            }
        } else {
            switch (movement) {
            case QxtSpanSlider::NoCrossing: q->setUpperPosition(qMax(value, lower)); break;
            case QxtSpanSlider::NoOverlapping: q->setUpperPosition(qMax(value, lower + 1)); break;
            case QxtSpanSlider::FreeMovement:
                // Mirror of the lower case: going below the lower value hands the moving handle
                // the lower role.
                if (value < lower) {
                    swapControls();
                    q->setLowerPosition(value);
                } else {
                    q->setUpperPosition(value);
                }
                break;
            }
        }
    }
    blockTracking = false;
    // Commit both positions at once: after a swap both ends may have changed, and committing
    // them one by one would report a span made of one new and one stale end.
    q->setSpan(lowerPos, upperPos);
}

void QxtSpanSliderPrivate::swapControls()
{
    // The two handles trade roles: the handle that stays put becomes the other end of the
    // span, keeping its place. Its position moves to the other slot; the committed values
    // follow when the positions are committed (setLowerValue/setUpperValue). Exchanging the
    // committed values instead would drop the resting handle onto the dragged handle's old
    // value whenever a drag crosses it in one step or runs without tracking.
    const bool positionsDiffer = lowerPos != upperPos;
    std::swap(lowerPos, upperPos);
    std::swap(lowerPressed, upperPressed);
    // NoHandle must stay NoHandle; otherHandle would turn it into LowerHandle.
    if (lastPressed != QxtSpanSlider::NoHandle)
        lastPressed = otherHandle(lastPressed);
    // triggerAction picks the handle through mainControl, so the arrow keys keep driving the same
    // physical handle after it changes role.
    mainControl = otherHandle(mainControl);
    // As in the position setters, position signals go out only during a drag; swapping equal
    // positions changes nothing, so nothing is reported.
    if (q->isSliderDown() && positionsDiffer) {
        emit q->lowerPositionChanged(lowerPos);
        emit q->upperPositionChanged(upperPos);
    }
}

void QxtSpanSliderPrivate::updateRange(int, int)
{
    // Re-bounding the current span keeps both handles inside a changed range.
    q->setSpan(lower, upper);
}

// Runs on sliderReleased and commits a handle whose dragged position differs from its value, which
// happens with tracking off; the SliderMove call only performs setSpan(lowerPos, upperPos).
void QxtSpanSliderPrivate::movePressedHandle()
{
    switch (lastPressed) {
    case QxtSpanSlider::LowerHandle:
        if (lowerPos != lower)
            triggerAction(QAbstractSlider::SliderMove, mainControl == QxtSpanSlider::LowerHandle);
        break;
    case QxtSpanSlider::UpperHandle:
        if (upperPos != upper)
            triggerAction(QAbstractSlider::SliderMove, mainControl == QxtSpanSlider::UpperHandle);
        break;
    case QxtSpanSlider::NoHandle: break;
    }
}

// ---------------------------------------------------------------------------------------------
// QxtSpanSlider

QxtSpanSlider::QxtSpanSlider(QWidget* parent)
    : QxtSpanSlider(Qt::Horizontal, parent)
{}

// The private part is a child QObject, so it is deleted with the slider and can receive the
// connections below.
QxtSpanSlider::QxtSpanSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent)
    , d(new QxtSpanSliderPrivate(this))
{
    // Lets sliderPressed(SpanHandle) travel through queued connections and signal spies.
    qRegisterMetaType<QxtSpanSlider::SpanHandle>("QxtSpanSlider::SpanHandle");
    // A changed range re-clamps the current span through setSpan.
    connect(this, &QAbstractSlider::rangeChanged, d, &QxtSpanSliderPrivate::updateRange);
    // Releasing the mouse commits any position a drag left uncommitted.
    connect(this, &QAbstractSlider::sliderReleased, d, &QxtSpanSliderPrivate::movePressedHandle);
}

QxtSpanSlider::~QxtSpanSlider() = default;

QxtSpanSlider::HandleMovementMode QxtSpanSlider::handleMovementMode() const
{
    return d->movement;
}

void QxtSpanSlider::setHandleMovementMode(HandleMovementMode mode)
{
    d->movement = mode;
}

int QxtSpanSlider::lowerValue() const
{
    return qMin(d->lower, d->upper);
}

int QxtSpanSlider::upperValue() const
{
    return qMax(d->lower, d->upper);
}

int QxtSpanSlider::lowerPosition() const
{
    return d->lowerPos;
}

int QxtSpanSlider::upperPosition() const
{
    return d->upperPos;
}

// The new value goes through setSpan together with the current upper value, and setSpan orders the
// pair: setLowerValue(9) with upper 5 gives 5..9, so the upper value changes too.
void QxtSpanSlider::setLowerValue(int lower)
{
    setSpan(lower, d->upper);
}

void QxtSpanSlider::setUpperValue(int upper)
{
    setSpan(d->lower, upper);
}

// Orders the pair, clamps both ends to the range, and resets the position of each changed end to
// its value, which discards that end's uncommitted drag position. Only the ends that changed emit
// their own signal, followed by one spanChanged. An unchanged span emits nothing and requests no
// repaint. Example: setSpan(8, 3) on a 0..5 slider gives 3..5.
void QxtSpanSlider::setSpan(int lower, int upper)
{
    const int low = qBound(minimum(), qMin(lower, upper), maximum());
    const int high = qBound(minimum(), qMax(lower, upper), maximum());
    if (low == d->lower && high == d->upper)
        return;

    if (low != d->lower) {
        d->lower = low;
        d->lowerPos = low;
        emit lowerValueChanged(low);
    }
    if (high != d->upper) {
        d->upper = high;
        d->upperPos = high;
        emit upperValueChanged(high);
    }
    emit spanChanged(d->lower, d->upper);
    update();
}

// Stores the drawn position without range checks. With tracking on, it commits at once unless
// triggerAction is the caller; with tracking off, it only repaints, and the value waits for the
// release. Position signals are emitted only while the slider is down.
void QxtSpanSlider::setLowerPosition(int lower)
{
    if (d->lowerPos == lower)
        return;
    d->lowerPos = lower;
    if (!hasTracking())
        update();
    if (isSliderDown())
        emit lowerPositionChanged(lower);
    if (hasTracking() && !d->blockTracking)
        d->triggerAction(SliderMove, d->mainControl == LowerHandle);
}

// Same rules as setLowerPosition, for the upper handle.
void QxtSpanSlider::setUpperPosition(int upper)
{
    if (d->upperPos == upper)
        return;
    d->upperPos = upper;
    if (!hasTracking())
        update();
    if (isSliderDown())
        emit upperPositionChanged(upper);
    if (hasTracking() && !d->blockTracking)
        d->triggerAction(SliderMove, d->mainControl == UpperHandle);
}

// Runs QSlider's handling, then maps keys to span actions. Left and Right move the main handle on
// a horizontal slider and the other handle on a vertical one, and Up and Down do the reverse;
// invertedAppearance and invertedControls flip the step direction.
void QxtSpanSlider::keyPressEvent(QKeyEvent* event)
{
    QSlider::keyPressEvent(event);

    const bool horizontal = orientation() == Qt::Horizontal;
    bool main = true;
    SliderAction action = SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Left:
        main = horizontal;
        action = invertedAppearance() ? SliderSingleStepAdd : SliderSingleStepSub;
        break;
    case Qt::Key_Right:
        main = horizontal;
        action = invertedAppearance() ? SliderSingleStepSub : SliderSingleStepAdd;
        break;
    case Qt::Key_Up:
        main = !horizontal;
        action = invertedControls() ? SliderSingleStepSub : SliderSingleStepAdd;
        break;
    case Qt::Key_Down:
        main = !horizontal;
        action = invertedControls() ? SliderSingleStepAdd : SliderSingleStepSub;
        break;
    case Qt::Key_Home:
        // With either mainControl, this makes triggerAction move the handle in the lower role:
        // mainControl Lower gives main true, mainControl Upper gives main false, and both yield
        // moveUpper false. End likewise always moves the upper role.
        main = d->mainControl == LowerHandle;
        action = SliderToMinimum;
        break;
    case Qt::Key_End:
        main = d->mainControl == UpperHandle;
        action = SliderToMaximum;
        break;
    // Unhandled keys are ignored so they reach the parent widget.
    default: event->ignore(); break;
    }

    if (action != SliderNoAction)
        d->triggerAction(action, main);
}

void QxtSpanSlider::mousePressEvent(QMouseEvent* event)
{
    // Presses while another button is held, or on a slider without range, are not ours.
    if (minimum() == maximum() || (event->buttons() ^ event->button())) {
        event->ignore();
        return;
    }

    // The upper handle is drawn on top when both meet, so it wins the hit test.
    d->handleMousePress(event->pos(), d->upperPressed, d->upper, UpperHandle);
    // The lower handle is tested only when the press missed the upper one, so at most one handle
    // starts a drag.
    if (d->upperPressed != QStyle::SC_SliderHandle)
        d->handleMousePress(event->pos(), d->lowerPressed, d->lower, LowerHandle);

    // Lets the first drag step choose between the two handles when they share a value.
    d->firstMovement = true;
    event->accept();
}

// Acts only during a drag. The new position is the pointer minus grabOffset, falling back to the
// value at press when the pointer goes farther outside the widget than PM_MaximumDragDistance
// allows (a negative metric means no limit). The movement mode then limits it, and it is applied
// to the pressed handle.
void QxtSpanSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (d->lowerPressed != QStyle::SC_SliderHandle && d->upperPressed != QStyle::SC_SliderHandle) {
        event->ignore();
        return;
    }

    QStyleOptionSlider opt;
    d->initStyleOption(&opt);
    const int maxDragDistance = style()->pixelMetric(QStyle::PM_MaximumDragDistance, &opt, this);
    int newPos = d->pixelPosToRangeValue(d->pick(event->pos()) - d->grabOffset);
    if (maxDragDistance >= 0) {
        const QRect allowed = rect().adjusted(-maxDragDistance, -maxDragDistance, maxDragDistance, maxDragDistance);
        if (!allowed.contains(event->pos()))
            newPos = d->pressValue;
    }

    // Both handles on one value: the upper one was grabbed, but a drag downwards means the
    // user wants the lower end, so the grabbed handle takes the lower role.
    if (d->firstMovement) {
        // The flag stays set while the values are equal and the drag has not gone below them, so a
        // later downward move can still swap; it clears once the values differ.
        if (d->lower == d->upper) {
            if (newPos < lowerValue()) {
                d->swapControls();
                d->firstMovement = false;
            }
        } else {
            d->firstMovement = false;
        }
    }

    // FreeMovement example: with lower 2 and upper 6, dragging the lower handle to 8 makes
    // swapControls turn it into the upper handle, and setUpperPosition(8) gives 6..8. Later moves
    // take the upper branch because the pressed states were swapped too.
    if (d->lowerPressed == QStyle::SC_SliderHandle) {
        if (d->movement == NoCrossing)
            newPos = qMin(newPos, upperValue());
        else if (d->movement == NoOverlapping)
            newPos = qMin(newPos, upperValue() - 1);

        if (d->movement == FreeMovement && newPos > d->upper) {
            d->swapControls();
            setUpperPosition(newPos);
        } else {
            setLowerPosition(newPos);
        }
    } else if (d->upperPressed == QStyle::SC_SliderHandle) {
        if (d->movement == NoCrossing)
            newPos = qMax(newPos, lowerValue());
        else if (d->movement == NoOverlapping)
            newPos = qMax(newPos, lowerValue() + 1);

        if (d->movement == FreeMovement && newPos < d->lower) {
            d->swapControls();
            setLowerPosition(newPos);
        } else {
            setUpperPosition(newPos);
        }
    }
    event->accept();
}

void QxtSpanSlider::mouseReleaseEvent(QMouseEvent* event)
{
    QSlider::mouseReleaseEvent(event);
    setSliderDown(false); // emits sliderReleased(), which commits a pending position
    // lastPressed is kept, so paintEvent keeps the most recently pressed handle on top.
    d->lowerPressed = QStyle::SC_None;
    d->upperPressed = QStyle::SC_None;
    update();
}

// Paints in layers: groove and ticks first, then the span bar, then the handles, which cover the
// bar's ends.
void QxtSpanSlider::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);

    // Groove and tick marks as for an ordinary slider, without its handle.
    QStyleOptionSlider opt;
    d->initStyleOption(&opt);
    opt.sliderPosition = minimum();
    opt.sliderValue = minimum();
    opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderTickmarks;
    painter.drawComplexControl(QStyle::CC_Slider, opt);

    QStyleOptionSlider lowerOpt;
    d->initStyleOption(&lowerOpt, LowerHandle);
    const QRect lowerRect = style()->subControlRect(QStyle::CC_Slider, &lowerOpt, QStyle::SC_SliderHandle, this);
    QStyleOptionSlider upperOpt;
    d->initStyleOption(&upperOpt, UpperHandle);
    const QRect upperRect = style()->subControlRect(QStyle::CC_Slider, &upperOpt, QStyle::SC_SliderHandle, this);
    d->drawSpan(&painter, lowerRect, upperRect);

    // The handle pressed last is drawn on top.
    const SpanHandle top = d->lastPressed == LowerHandle ? LowerHandle : UpperHandle;
    d->drawHandle(&painter, otherHandle(top));
    d->drawHandle(&painter, top);
}
