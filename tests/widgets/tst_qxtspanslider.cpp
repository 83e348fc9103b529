// Mouse events go through the window system layer, so that drags carry their button
// state and reach the slider like a real pointer would.
#define QTEST_QPA_MOUSE_HANDLING
#include "widgets/qxtspanslider.h"

#include <QDir>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QtTest>

#include <memory>
#include <utility>
#include <vector>

// Registers the mode enum with the meta-type system, so that it can be a QTest data column, read
// back with QFETCH and carried inside a QVariant.
Q_DECLARE_METATYPE(QxtSpanSlider::HandleMovementMode)

namespace {

// Exposes the style option so that tests can ask the style where a handle is drawn.
class ProbeSlider : public QxtSpanSlider
{
public:
    using QxtSpanSlider::QxtSpanSlider;

    // Centre of a handle standing at `value`, as the style lays it out.
    QPoint handleCentre(int value) const
    {
        // Fills the option from the slider's real state first. Only position and value are then
        // overridden, so the rect is where a handle would be drawn at `value`, whatever the live
        // handles hold.
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        opt.sliderPosition = value;
        opt.sliderValue = value;
        // The centre is in slider coordinates, which is what the QTest mouse calls take as a
        // position on `slider`.
        return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this).center();
    }
    // Left edge of the groove as the style lays it out. The screenshot check starts its scan here,
    // so the scan never reaches the widget margin.
    QPoint grooveStart() const
    {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this).topLeft();
    }
};

using Span = std::pair<int, int>;

// Turns each recorded emission into a (first, second) pair. The tests compare these with
// lowerValue and upperValue. An empty spy gives an empty vector, so loops over it check nothing.
std::vector<Span> spansOf(const QSignalSpy& spy)
{
    std::vector<Span> spans;
    for (const auto& args : spy)
        spans.emplace_back(args.at(0).toInt(), args.at(1).toInt());
    return spans;
}

} // namespace

// QtTest calls init before each test function and each data row, and cleanup after it. So every
// row starts from a fresh window holding a 0..100 horizontal slider with default settings.
class TestQxtSpanSlider : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void setSpan_data();
    void setSpan();
    void rangeChangeRebounds();

    void dragAcross_data();
    void dragAcross();
    void equalHandlesDragged_data();
    void equalHandlesDragged();
    void dragWithoutTrackingCommitsOnRelease();
    void pressIgnored();

    void keys_data();
    void keys();
    void noOverlappingKeysNeverMeet();

    void screenshot();

private:
    // Drags from the centre of the handle at `from` so that the handle lands on `to`,
    // through `steps` intermediate pointer positions.
    void drag(int from, int to, int steps = 1);

    // Owns the top-level window. The slider is its Qt child, so resetting this pointer deletes
    // both.
    std::unique_ptr<QWidget> window;
    // Non-owning pointer into the window's child. It is only valid between init and cleanup.
    ProbeSlider* slider = nullptr;
};

void TestQxtSpanSlider::init()
{
    window = std::make_unique<QWidget>();
    window->resize(560, 60);
    // Parented to the window, so it is shown, laid out and deleted together with it.
    slider = new ProbeSlider(Qt::Horizontal, window.get());
    // 100 steps over ~500 px: every value has its own pixels, so drags land exactly.
    slider->setGeometry(10, 10, 520, 30);
    // Every data row below uses values within this 0..100 range, except the rows that test
    // bounding.
    slider->setRange(0, 100);
    window->show();
    // Mouse and key events need a mapped, exposed window. Without this wait, presses can miss the
    // handles.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestQxtSpanSlider::cleanup()
{
    // Deleting the window deletes the slider. The pointer is cleared so that a later test cannot
    // reach a dead widget.
    window.reset();
    slider = nullptr;
}

void TestQxtSpanSlider::drag(int from, int to, int steps)
{
    // The press starts on the handle's centre, and the release lands on the centre computed for
    // `to`. The pointer therefore travels exactly the distance between the two handle centres.
    const QPoint start = slider->handleCentre(from);
    const QPoint end = slider->handleCentre(to);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, start);
    // Intermediate points are interpolated linearly. For example, start x 100, end x 300 and steps
    // 4 give moves at x 150, 200, 250 and 300. The last move always equals `end`, and steps 1 is a
    // single jump.
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(slider, start + (end - start) * i / steps);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, end);
}

// Each row sets an initial span, calls setSpan(a, b), then states the expected span and how many
// times each signal fired.
void TestQxtSpanSlider::setSpan_data()
{
    QTest::addColumn<int>("initLower");
    QTest::addColumn<int>("initUpper");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("lowerSignals");
    QTest::addColumn<int>("upperSignals");
    QTest::addColumn<int>("spanSignals");

    // From 0..0, both ends change, to 20 and 70. That is one signal for each end, plus a single
    // spanChanged for the pair.
    QTest::newRow("reversed arguments are ordered") << 0 << 0 << 70 << 20 << 20 << 70 << 1 << 1 << 1;
    QTest::newRow("out of range is bounded") << 10 << 20 << -5 << 2000 << 0 << 100 << 1 << 1 << 1;
    QTest::newRow("repeating a span emits nothing") << 20 << 70 << 20 << 70 << 20 << 70 << 0 << 0 << 0;
    QTest::newRow("only lower changes") << 20 << 70 << 30 << 70 << 30 << 70 << 1 << 0 << 1;
    QTest::newRow("only upper changes") << 20 << 70 << 20 << 90 << 20 << 90 << 0 << 1 << 1;
    // -1 and 101 are bounded to 0 and 100, which equals the current span. Nothing fires, so
    // bounding must happen before the change check.
    QTest::newRow("bounded back to the same span") << 0 << 100 << -1 << 101 << 0 << 100 << 0 << 0 << 0;
}

void TestQxtSpanSlider::setSpan()
{
    QFETCH(int, initLower);
    QFETCH(int, initUpper);
    QFETCH(int, a);
    QFETCH(int, b);
    // The initial span is set before the spies exist, so its own signals are not counted.
    slider->setSpan(initLower, initUpper);

    QSignalSpy lowerSpy(slider, &QxtSpanSlider::lowerValueChanged);
    QSignalSpy upperSpy(slider, &QxtSpanSlider::upperValueChanged);
    QSignalSpy spanSpy(slider, &QxtSpanSlider::spanChanged);
    slider->setSpan(a, b);

    QTEST(slider->lowerValue(), "lower");
    QTEST(slider->upperValue(), "upper");
    // Positions are expected to follow the values after setSpan, not stay where they were.
    QTEST(slider->lowerPosition(), "lower");
    QTEST(slider->upperPosition(), "upper");
    QTEST(int(lowerSpy.count()), "lowerSignals");
    QTEST(int(upperSpy.count()), "upperSignals");
    QTEST(int(spanSpy.count()), "spanSignals");
    if (!spanSpy.isEmpty()) {
        QCOMPARE(spanSpy.last().at(0).toInt(), slider->lowerValue());
        QCOMPARE(spanSpy.last().at(1).toInt(), slider->upperValue());
    }
    // The value setters are spans with one end held.
    slider->setLowerValue(slider->upperValue() + 5);
    // Only the ordering is checked, not which end gave way.
    QVERIFY(slider->lowerValue() <= slider->upperValue());
}

void TestQxtSpanSlider::rangeChangeRebounds()
{
    slider->setSpan(0, 100);
    QSignalSpy spanSpy(slider, &QxtSpanSlider::spanChanged);
    // Narrowing 0..100 to 10..50 pulls both ends in. This must produce one spanChanged, not one
    // per end.
    slider->setRange(10, 50);
    QCOMPARE(slider->lowerValue(), 10);
    QCOMPARE(slider->upperValue(), 50);
    QCOMPARE(spanSpy.count(), 1);
}

void TestQxtSpanSlider::dragAcross_data()
{
    QTest::addColumn<QxtSpanSlider::HandleMovementMode>("mode");
    QTest::addColumn<bool>("dragLower");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");

    // Span 30..50; the lower handle is dragged to 70, or the upper one to 10.
    const auto free = QxtSpanSlider::FreeMovement;
    const auto noCross = QxtSpanSlider::NoCrossing;
    const auto noOverlap = QxtSpanSlider::NoOverlapping;
    // Under FreeMovement, the lower handle dragged from 30 to 70 passes the upper one and the
    // roles swap. The dragged handle becomes the upper at 70, and the resting one at 50 becomes
    // the lower. The 8-step rows pass through every value near 50, and the 1-step rows jump over
    // it.
    QTest::newRow("free, lower past upper in one jump") << free << true << 1 << 50 << 70;
    QTest::newRow("free, lower past upper step by step") << free << true << 8 << 50 << 70;
    QTest::newRow("free, upper below lower in one jump") << free << false << 1 << 10 << 30;
    QTest::newRow("free, upper below lower step by step") << free << false << 8 << 10 << 30;
    // NoCrossing lets the dragged handle reach the other one's value, and no further.
    QTest::newRow("no crossing, lower stops at upper") << noCross << true << 4 << 50 << 50;
    QTest::newRow("no crossing, upper stops at lower") << noCross << false << 4 << 30 << 30;
    // NoOverlapping keeps them one value apart: the lower handle stops at 49, or the upper one at
    // 31.
    QTest::newRow("no overlapping, lower stops a step short") << noOverlap << true << 4 << 49 << 50;
    QTest::newRow("no overlapping, upper stops a step short") << noOverlap << false << 4 << 30 << 31;
}

void TestQxtSpanSlider::dragAcross()
{
    QFETCH(QxtSpanSlider::HandleMovementMode, mode);
    QFETCH(bool, dragLower);
    QFETCH(int, steps);
    slider->setHandleMovementMode(mode);
    slider->setSpan(30, 50);

    QSignalSpy spanSpy(slider, &QxtSpanSlider::spanChanged);
    // qOverload picks the overload carrying a SpanHandle, since QAbstractSlider also has a
    // no-argument sliderPressed signal.
    QSignalSpy pressedSpy(slider, qOverload<QxtSpanSlider::SpanHandle>(&QxtSpanSlider::sliderPressed));
    if (dragLower)
        drag(30, 70, steps);
    else
        drag(50, 10, steps);

    // However many moves the drag makes, the press is reported once, naming the handle grabbed.
    QCOMPARE(pressedSpy.count(), 1);
    QCOMPARE(pressedSpy.at(0).at(0).value<QxtSpanSlider::SpanHandle>(),
             dragLower ? QxtSpanSlider::LowerHandle : QxtSpanSlider::UpperHandle);
    QTEST(slider->lowerValue(), "lower");
    QTEST(slider->upperValue(), "upper");
    QTEST(slider->lowerPosition(), "lower");
    QTEST(slider->upperPosition(), "upper");
    QVERIFY(!spanSpy.isEmpty());
    // Every intermediate emission is checked, not only the last. This catches a span that was
    // reversed or overlapping for a moment during the drag.
    for (const auto& [lo, hi] : spansOf(spanSpy)) {
        QVERIFY2(lo <= hi, qPrintable(QString("spanChanged(%1, %2) reversed").arg(lo).arg(hi)));
        if (mode == QxtSpanSlider::NoOverlapping)
            QVERIFY2(lo < hi, qPrintable(QString("handles met at %1 under NoOverlapping").arg(lo)));
        // The handle that was not touched never leaves its place, whatever role it takes.
        const int resting = dragLower ? 50 : 30;
        QVERIFY2(lo == resting || hi == resting,
                 qPrintable(QString("resting handle left %1: spanChanged(%2, %3)").arg(resting).arg(lo).arg(hi)));
    }
    QCOMPARE(spanSpy.last().at(0).toInt(), slider->lowerValue());
    QCOMPARE(spanSpy.last().at(1).toInt(), slider->upperValue());
    // After the release, no handle may be left held down.
    QVERIFY(!slider->isSliderDown());
}

void TestQxtSpanSlider::equalHandlesDragged_data()
{
    QTest::addColumn<QxtSpanSlider::HandleMovementMode>("mode");
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");

    // Both handles start at 50. A drag to 30 must turn the grabbed handle into the lower end, and
    // a drag to 70 into the upper end. The other handle stays at 50 in every row.
    QTest::newRow("free, left") << QxtSpanSlider::FreeMovement << 30 << 30 << 50;
    QTest::newRow("no crossing, left") << QxtSpanSlider::NoCrossing << 30 << 30 << 50;
    QTest::newRow("no overlapping, left") << QxtSpanSlider::NoOverlapping << 30 << 30 << 50;
    QTest::newRow("free, right") << QxtSpanSlider::FreeMovement << 70 << 50 << 70;
    QTest::newRow("no crossing, right") << QxtSpanSlider::NoCrossing << 70 << 50 << 70;
}

void TestQxtSpanSlider::equalHandlesDragged()
{
    QFETCH(QxtSpanSlider::HandleMovementMode, mode);
    QFETCH(int, target);
    slider->setHandleMovementMode(mode);
    slider->setSpan(50, 50);

    QSignalSpy pressedSpy(slider, qOverload<QxtSpanSlider::SpanHandle>(&QxtSpanSlider::sliderPressed));
    drag(50, target, 3);

    // The upper handle lies on top and is the one grabbed.
    QCOMPARE(pressedSpy.count(), 1);
    QCOMPARE(pressedSpy.at(0).at(0).value<QxtSpanSlider::SpanHandle>(), QxtSpanSlider::UpperHandle);
    QTEST(slider->lowerValue(), "lower");
    QTEST(slider->upperValue(), "upper");

    // The dragged handle keeps its new role: dragging it on moves the same end of the span.
    const int moved = target < 50 ? slider->lowerValue() : slider->upperValue();
    drag(moved, target < 50 ? 20 : 80);
    if (target < 50) {
        QCOMPARE(slider->lowerValue(), 20);
        QCOMPARE(slider->upperValue(), 50);
    } else {
        QCOMPARE(slider->lowerValue(), 50);
        QCOMPARE(slider->upperValue(), 80);
    }
}

void TestQxtSpanSlider::dragWithoutTrackingCommitsOnRelease()
{
    // With tracking off, handle positions follow the pointer, but values and spanChanged wait for
    // the release.
    slider->setTracking(false);
    slider->setSpan(30, 50);
    QSignalSpy spanSpy(slider, &QxtSpanSlider::spanChanged);
    QSignalSpy lowerPosSpy(slider, &QxtSpanSlider::lowerPositionChanged);
    QSignalSpy upperPosSpy(slider, &QxtSpanSlider::upperPositionChanged);

    const QPoint start = slider->handleCentre(30);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(slider, slider->handleCentre(40));
    QCOMPARE(slider->lowerPosition(), 40);
    QCOMPARE(slider->lowerValue(), 30); // not committed while dragging
    QCOMPARE(spanSpy.count(), 0);
    // Exactly one position signal is expected for the single move, carrying the new position 40.
    QCOMPARE(lowerPosSpy.count(), 1);
    QCOMPARE(lowerPosSpy.at(0).at(0).toInt(), 40);

    // Crossing the resting handle without tracking: it must stay at 50.
    QTest::mouseMove(slider, slider->handleCentre(60));
    QCOMPARE(slider->upperPosition(), 60);
    // Once the dragged handle is at 60, past the resting one, position roles have swapped. The
    // upper position is the dragged handle, and the lower position is the untouched handle at 50.
    QCOMPARE(slider->lowerPosition(), 50);
    QVERIFY(upperPosSpy.count() >= 1);
    QCOMPARE(upperPosSpy.last().at(0).toInt(), 60);
    QCOMPARE(spanSpy.count(), 0);

    // The release commits both positions into values at once, giving span 50..60.
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, slider->handleCentre(60));
    QCOMPARE(slider->lowerValue(), 50);
    QCOMPARE(slider->upperValue(), 60);
    QVERIFY(!spanSpy.isEmpty());
    QCOMPARE(spanSpy.last().at(0).toInt(), 50);
    QCOMPARE(spanSpy.last().at(1).toInt(), 60);
}

void TestQxtSpanSlider::pressIgnored()
{
    slider->setSpan(30, 50);
    QSignalSpy pressedSpy(slider, qOverload<QxtSpanSlider::SpanHandle>(&QxtSpanSlider::sliderPressed));

    // A second button pressed while the first is held is not a new grab.
    QTest::mousePress(slider, Qt::RightButton, Qt::NoModifier, slider->rect().topLeft() + QPoint(1, 1));
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, slider->handleCentre(30));
    QCOMPARE(pressedSpy.count(), 0);
    // Releases come in reverse order, so no button is still held when the next part starts.
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, slider->handleCentre(30));
    QTest::mouseRelease(slider, Qt::RightButton, Qt::NoModifier, slider->rect().topLeft() + QPoint(1, 1));

    // A press away from both handles grabs nothing and moves nothing.
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, slider->handleCentre(90));
    QTest::mouseMove(slider, slider->handleCentre(95));
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, slider->handleCentre(95));
    QCOMPARE(pressedSpy.count(), 0);
    QCOMPARE(slider->lowerValue(), 30);
    QCOMPARE(slider->upperValue(), 50);

    // A slider without a range takes no press at all.
    slider->setRange(5, 5);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, slider->handleCentre(5));
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, slider->handleCentre(5));
    QCOMPARE(pressedSpy.count(), 0);
}

void TestQxtSpanSlider::keys_data()
{
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<QxtSpanSlider::HandleMovementMode>("mode");
    QTest::addColumn<bool>("invertedAppearance");
    QTest::addColumn<bool>("invertedControls");
    QTest::addColumn<int>("lower0");
    QTest::addColumn<int>("upper0");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");

    const auto H = Qt::Horizontal;
    const auto V = Qt::Vertical;
    const auto free = QxtSpanSlider::FreeMovement;
    const auto noCross = QxtSpanSlider::NoCrossing;
    const auto noOverlap = QxtSpanSlider::NoOverlapping;
    using K = QList<int>;
    // Keys are stored as plain ints, so that a QList<int> can be a data column. They are converted
    // back with Qt::Key when clicked.
    const int L = Qt::Key_Left, R = Qt::Key_Right, U = Qt::Key_Up, D = Qt::Key_Down;

    // Horizontal: Left/Right move the lower (main) handle, Up/Down the upper one.
    QTest::newRow("h right") << H << free << false << false << 50 << 60 << K{R} << 51 << 60;
    QTest::newRow("h left") << H << free << false << false << 50 << 60 << K{L} << 49 << 60;
    QTest::newRow("h up") << H << free << false << false << 50 << 60 << K{U} << 50 << 61;
    QTest::newRow("h down") << H << free << false << false << 50 << 60 << K{D} << 50 << 59;
    // Vertical: Up/Down move the main handle, Left/Right the other one.
    QTest::newRow("v up") << V << free << false << false << 50 << 60 << K{U} << 51 << 60;
    QTest::newRow("v right") << V << free << false << false << 50 << 60 << K{R} << 50 << 61;
    QTest::newRow("v left") << V << free << false << false << 50 << 60 << K{L} << 50 << 59;
    // Inversion flips the direction, not the handle.
    QTest::newRow("h inverted appearance right") << H << free << true << false << 50 << 60 << K{R} << 49 << 60;
    QTest::newRow("h inverted appearance left") << H << free << true << false << 50 << 60 << K{L} << 51 << 60;
    QTest::newRow("h inverted controls up") << H << free << false << true << 50 << 60 << K{U} << 50 << 59;
    QTest::newRow("h inverted controls down") << H << free << false << true << 50 << 60 << K{D} << 50 << 61;
    QTest::newRow("v inverted controls up") << V << free << false << true << 50 << 60 << K{U} << 49 << 60;
    // Home/End move the lower handle to the minimum and the upper one to the maximum.
    QTest::newRow("home") << H << free << false << false << 50 << 60 << K{Qt::Key_Home} << 0 << 60;
    QTest::newRow("end") << H << free << false << false << 50 << 60 << K{Qt::Key_End} << 50 << 100;
    // From 0..100: Left leaves the lower end at 0, Down drops the upper end to 99, Up brings it
    // back to 100, and Right lifts the lower end to 1.
    QTest::newRow("steps stop at the range") << H << free << false << false << 0 << 100 << K{L, D, U, R} << 1 << 100;
    // Stepping the lower handle through the upper one: roles swap under FreeMovement and the
    // same handle keeps moving; the other modes hold it back.
    QTest::newRow("free, right through upper") << H << free << false << false << 50 << 51 << K{R, R, R} << 51 << 53;
    // After 51..53, the four Left presses move the same handle: 52, then 51 (meeting), then 50
    // (crossing, now the lower end), then 49.
    QTest::newRow("free, back left after the swap")
        << H << free << false << false << 50 << 51 << K{R, R, R, L, L, L, L} << 49 << 51;
    QTest::newRow("no crossing, right") << H << noCross << false << false << 50 << 51 << K{R, R, R} << 51 << 51;
    // A Right press would make the lower end equal 51, so under NoOverlapping it is refused and
    // the span stays 50..51.
    QTest::newRow("no overlapping, right") << H << noOverlap << false << false << 50 << 51 << K{R, R, R} << 50 << 51;
    QTest::newRow("no overlapping, down") << H << noOverlap << false << false << 50 << 51 << K{D, D} << 50 << 51;
    // Down gives 50..50. The next Down crosses, so the moving handle becomes the lower end at 49
    // (49..50). The last Down gives 48..50.
    QTest::newRow("free, upper down through lower")
        << H << free << false << false << 50 << 51 << K{D, D, D} << 48 << 50;
}

void TestQxtSpanSlider::keys()
{
    QFETCH(Qt::Orientation, orientation);
    QFETCH(QxtSpanSlider::HandleMovementMode, mode);
    QFETCH(bool, invertedAppearance);
    QFETCH(bool, invertedControls);
    QFETCH(int, lower0);
    QFETCH(int, upper0);
    QFETCH(QList<int>, keys);

    // All modes and flags are applied before the span is set. The spy is attached afterwards, so
    // only the key clicks' emissions are recorded.
    slider->setOrientation(orientation);
    slider->setHandleMovementMode(mode);
    slider->setInvertedAppearance(invertedAppearance);
    slider->setInvertedControls(invertedControls);
    slider->setSpan(lower0, upper0);

    QSignalSpy spanSpy(slider, &QxtSpanSlider::spanChanged);
    // keyClick sends a press and a release, one step per key.
    for (int key : keys)
        QTest::keyClick(slider, Qt::Key(key));

    QTEST(slider->lowerValue(), "lower");
    QTEST(slider->upperValue(), "upper");
    for (const auto& [lo, hi] : spansOf(spanSpy))
        QVERIFY2(lo <= hi, qPrintable(QString("spanChanged(%1, %2) reversed").arg(lo).arg(hi)));
}

void TestQxtSpanSlider::noOverlappingKeysNeverMeet()
{
    slider->setHandleMovementMode(QxtSpanSlider::NoOverlapping);
    slider->setSpan(10, 14);
    QSignalSpy spanSpy(slider, &QxtSpanSlider::spanChanged);
    const int keys[] = {Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Left};
    for (int round = 0; round < 40; ++round)
        QTest::keyClick(slider, Qt::Key(keys[(round * 7 / 3) % 4]));
    QVERIFY(slider->lowerValue() < slider->upperValue());
    for (const auto& [lo, hi] : spansOf(spanSpy))
        QVERIFY2(lo < hi, qPrintable(QString("handles met at %1").arg(lo)));
}

void TestQxtSpanSlider::screenshot()
{
    slider->setSpan(20, 70);
    // Ticks and a 40 px height change how the style draws the slider, for the saved image only.
    // The pixel check below measures positions with handleCentre under the same settings.
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(10);
    slider->resize(520, 40);

    // A separate top-level window with no parent, owned by the unique_ptr, so it is deleted when
    // the test returns.
    auto vertical = std::make_unique<QxtSpanSlider>(Qt::Vertical);
    vertical->setRange(0, 100);
    vertical->setSpan(30, 80);
    vertical->resize(40, 200);
    vertical->show();
    QVERIFY(QTest::qWaitForWindowExposed(vertical.get()));

    const QImage horizontalShot = slider->grab().toImage();
    const QImage verticalShot = vertical->grab().toImage();
    // The build supplies the directory prefix as a string literal. mkpath's result is not checked,
    // but a failed save fails the test.
    const QString dir = QStringLiteral(VARNHOLT_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    QVERIFY(horizontalShot.save(dir + "/qxtspanslider.png"));
    QVERIFY(verticalShot.save(dir + "/qxtspanslider_vertical.png"));

    // The span bar is painted in the highlight colour between the handles, not outside.
    const QColor highlight = slider->palette().color(QPalette::Highlight);
    // A pixel counts as span colour when its hue is within 12 of the highlight hue, its saturation
    // is above 60, and it is fully opaque. Grey pixels fail on saturation.
    auto isSpanColour = [&](QColor c) {
        return qAbs(c.hue() - highlight.hue()) < 12 && c.saturation() > 60 && c.alpha() == 255;
    };
    // Scans four pixel rows, from two above to one below the handle's centre line. This keeps the
    // check off the groove's edges.
    const int y = slider->handleCentre(50).y();
    // Counts matching pixels over the half-open column range [x0, x1) across those four rows.
    auto spanPixelsBetween = [&](int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            for (int dy = -2; dy <= 1; ++dy)
                n += isSpanColour(horizontalShot.pixelColor(x, y + dy)) ? 1 : 0;
        return n;
    };
    // 30..60 lies inside the 20..70 span and clear of both handles, so a drawn bar yields far more
    // than 100 hits.
    const int inside = spanPixelsBetween(slider->handleCentre(30).x(), slider->handleCentre(60).x());
    // The start is offset 2 px past the groove edge, and the scan stops at value 10, left of the
    // lower handle at 20. Any span colour here means the bar was drawn outside the span.
    const int before = spanPixelsBetween(slider->grooveStart().x() + 2, slider->handleCentre(10).x());
    // 80..99 lies right of the upper handle at 70, up to near the end of the groove.
    const int after = spanPixelsBetween(slider->handleCentre(80).x(), slider->handleCentre(99).x());
    QVERIFY2(inside > 100, qPrintable(QString("only %1 span pixels between the handles").arg(inside)));
    QCOMPARE(before, 0);
    QCOMPARE(after, 0);
}

// Provides main, which creates the application and runs every private slot with its data rows. The
// moc include is needed because the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TestQxtSpanSlider)
#include "tst_qxtspanslider.moc"
