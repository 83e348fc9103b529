// Mouse events go through the window system layer so that enter and leave events are
// generated as the pointer crosses widgets, as on a desktop.
#define QTEST_QPA_MOUSE_HANDLING
#include "widgets/mygraphicssimpletextitem.h"
#include "widgets/mylabel.h"
#include "widgets/myslider.h"

#include <QDir>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Number of pixels in `image` darker than mid-grey inside `area`.
int darkPixels(const QImage& image, const QRect& area)
{
    // Counting pixels instead of checking for any single dark one lets callers demand a minimum
    // amount of ink, so a stray dark pixel does not pass as text.
    int n = 0;
    // Clipping to the image keeps every pixel() read inside it. An area that hangs past an edge
    // just counts fewer pixels, and an area wholly outside becomes empty and gives 0.
    const QRect r = area.intersected(image.rect());
    // QRect bottom() and right() are inclusive (top + height - 1), so the loops use <= to visit
    // every row and column of the clipped area.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    return n;
}

} // namespace

// QtTest runs each private slot as its own test case, and every case builds fresh widgets on the
// stack.
class TestSupportWidgets : public QObject
{
    Q_OBJECT

private slots:
    void mySliderLabelsAtTicks();
    void mySliderSinglePosition();
    void mySliderVerticalHasNoLabels();

    void myLabelHoverAndClick();
    void myLabelDisabled();

    void textItemTypeAndColour();
    void textItemHover();
};

// Checks that a horizontal MySlider with ticks below draws one label per tick. It looks for dark
// pixels in columns of the grabbed image instead of comparing against a reference image.
void TestSupportWidgets::mySliderLabelsAtTicks()
{
    MySlider slider;
    slider.setMinimum(1);
    slider.setTickInterval(1);
    slider.setTickPosition(QSlider::TicksBelow);
    // The maximum is expected to become 3, which is one position per string starting from minimum
    // 1.
    slider.setStrings({"Rest", "Task", "Rest again"});
    QCOMPARE(slider.maximum(), 3);
    QCOMPARE(slider.strings().size(), 3);
    // The column positions and heights below are computed from this 300 by 120 size, so changing
    // it means changing step and the column rectangle.
    slider.resize(300, 120);
    slider.show();
    QVERIFY(QTest::qWaitForWindowExposed(&slider));

    const QImage withLabels = slider.grab().toImage();
    // The directory must exist before save(), because QImage::save returns false for a path whose
    // directory is missing.
    QDir().mkpath(VARNHOLT_BINARY_DIR "/screenshots");
    withLabels.save(VARNHOLT_BINARY_DIR "/screenshots/myslider.png");

    // Labels run downwards from the top edge at width / intervals * k, nudged left by half
    // the tick number's width: three columns of text at about 0, 150 and 300 (the outer
    // ones kept inside the widget).
    const int step = 300 / 2;
    // The slider's own font is used, so the expected offsets follow whatever font the platform
    // picks.
    const QFontMetrics fm(slider.font());
    for (int k = 0; k < 3; ++k) {
        // Worked example: for k = 1 and a label "2" that is 8 px wide, x = 150 - 4 = 146. For k =
        // 0 the negative offset is clamped to 0, and for k = 2 the bound 300 - fm.height() keeps a
        // text-height-wide column inside the image.
        const int x = qBound(0, step * k - fm.horizontalAdvance(QString::number(1 + k)) / 2, 300 - fm.height());
        const QRect column(x, 0, fm.height(), 120);
        // More than 20 dark pixels counts as text present. The message names the tick and x, so a
        // failure shows which column was empty.
        QVERIFY2(darkPixels(withLabels, column) > 20, qPrintable(QString("no text for tick %1 at x=%2").arg(k).arg(x)));
    }
    // Between the columns, above the groove, there is no text.
    QCOMPARE(darkPixels(withLabels, QRect(step / 2 - 10, 0, 20, 20)), 0);
}

// A single string gives maximum == minimum, so there is one position and no interval to divide the
// width by. The label must still be drawn.
void TestSupportWidgets::mySliderSinglePosition()
{
    // One string and no tick interval: a range of one position must still show its label.
    MySlider slider;
    slider.setMinimum(1);
    slider.setStrings({"Only"});
    QCOMPARE(slider.maximum(), 1);
    slider.resize(200, 80);
    slider.show();
    QVERIFY(QTest::qWaitForWindowExposed(&slider));
    const QImage image = slider.grab().toImage();
    const QFontMetrics fm(slider.font());
    // With only one position, the label column sits at the left edge, so a strip one text height
    // wide at x = 0 must contain dark pixels.
    QVERIFY(darkPixels(image, QRect(0, 0, fm.height(), 80)) > 10);
}

// The same widget is grabbed once horizontal and once vertical, so any difference comes from
// orientation alone. The horizontal grab must show ink and the vertical one none at all.
void TestSupportWidgets::mySliderVerticalHasNoLabels()
{
    MySlider slider;
    slider.setMinimum(1);
    slider.setStrings({"A", "B"});
    slider.resize(100, 100);
    slider.show();
    QVERIFY(QTest::qWaitForWindowExposed(&slider));
    const QImage horizontal = slider.grab().toImage();
    // The second grab follows the orientation change without waiting for an expose, because grab()
    // renders the widget on demand.
    slider.setOrientation(Qt::Vertical);
    slider.resize(100, 100);
    const QImage vertical = slider.grab().toImage();
    QVERIFY(darkPixels(horizontal, horizontal.rect()) > 10);
    QCOMPARE(darkPixels(vertical, vertical.rect()), 0);
}

// The pointer moves from a plain neighbour into the label and back. This produces real crossings,
// which rely on the window-system mouse handling defined at the top.
void TestSupportWidgets::myLabelHoverAndClick()
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* label = new MyLabel(&window);
    label->setText("Condition A");
    // The neighbour gives the pointer somewhere to be outside the label. Its minimum size stops
    // the layout from shrinking it to nothing.
    auto* other = new QWidget(&window);
    other->setMinimumSize(100, 30);
    layout->addWidget(label);
    layout->addWidget(other);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QSignalSpy hoverSpy(label, &MyLabel::hoverLabel);
    QSignalSpy clickSpy(label, &MyLabel::clicked);

    // Starting over the neighbour makes the next move a true crossing into the label, so exactly
    // one enter is reported.
    QTest::mouseMove(other, other->rect().center());
    QTest::mouseMove(label, label->rect().center());
    QCOMPARE(hoverSpy.count(), 1);
    // hoverLabel carries true on enter and false on leave (checked at the end).
    QCOMPARE(hoverSpy.at(0).at(0).toBool(), true);
    QVERIFY(label->isHovered());
    QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);

    // Moving within the label is not a second enter.
    QTest::mouseMove(label, label->rect().center() + QPoint(2, 0));
    QCOMPARE(hoverSpy.count(), 1);

    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, label->rect().center());
    QCOMPARE(clickSpy.count(), 1);

    QTest::mouseMove(other, other->rect().center());
    QCOMPARE(hoverSpy.count(), 2);
    QCOMPARE(hoverSpy.at(1).at(0).toBool(), false);
    QVERIFY(!label->isHovered());
    // On leave the label must unset its cursor entirely (WA_SetCursor cleared), not just switch it
    // to another shape.
    QVERIFY(!label->testAttribute(Qt::WA_SetCursor));
}

// enableMouseEvents(false) must suppress hover signals, click signals and the pointing cursor.
// Switching it off while hovered must also drop the cursor at once.
void TestSupportWidgets::myLabelDisabled()
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* label = new MyLabel(&window);
    label->setText("Trigger: Beep");
    auto* other = new QWidget(&window);
    other->setMinimumSize(100, 30);
    layout->addWidget(label);
    layout->addWidget(other);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    label->enableMouseEvents(false);
    QVERIFY(!label->mouseEventsEnabled());
    QSignalSpy hoverSpy(label, &MyLabel::hoverLabel);
    QSignalSpy clickSpy(label, &MyLabel::clicked);

    // A full enter, click and leave cycle while disabled, none of which may emit anything.
    QTest::mouseMove(other, other->rect().center());
    QTest::mouseMove(label, label->rect().center());
    QVERIFY(!label->testAttribute(Qt::WA_SetCursor));
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, label->rect().center());
    QTest::mouseMove(other, other->rect().center());
    QCOMPARE(hoverSpy.count(), 0);
    QCOMPARE(clickSpy.count(), 0);

    // Switched off while hovered: the link cursor goes, and nothing is emitted afterwards.
    label->enableMouseEvents(true);
    // The pointer is still over the neighbour from the last move, so this move is a crossing and
    // produces one enter.
    QTest::mouseMove(label, label->rect().center());
    QCOMPARE(hoverSpy.count(), 1);
    QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
    label->enableMouseEvents(false);
    // This is checked before any further pointer move, so enableMouseEvents(false) itself must
    // clear the cursor.
    QVERIFY(!label->testAttribute(Qt::WA_SetCursor));
    QTest::mouseMove(other, other->rect().center());
    // Leaving after the switch-off emits no false hover, so the count stays at the single enter.
    QCOMPARE(hoverSpy.count(), 1);
}

// QGraphicsItem::UserType is 65536, so Type is 65537. qgraphicsitem_cast compares type() with
// Type, which is what lets a base pointer be cast back.
void TestSupportWidgets::textItemTypeAndColour()
{
    MyGraphicsSimpleTextItem item("Region");
    QCOMPARE(item.type(), 65537);
    QCOMPARE(int(MyGraphicsSimpleTextItem::Type), int(QGraphicsItem::UserType) + 1);
    QCOMPARE(item.defaultTextColor(), QColor(Qt::black));
    QCOMPARE(item.toPlainText(), QString("Region"));
    QGraphicsItem* asBase = &item;
    QCOMPARE(qgraphicsitem_cast<MyGraphicsSimpleTextItem*>(asBase), &item);

    // A default-constructed item with no text also starts with black text.
    MyGraphicsSimpleTextItem empty;
    QCOMPARE(empty.defaultTextColor(), QColor(Qt::black));
}

// The same enter and leave rules apply to the graphics item. Here the moves go to the view's
// viewport, and the scene turns them into hover events on the item.
void TestSupportWidgets::textItemHover()
{
    QGraphicsScene scene(0, 0, 300, 200);
    auto* item = new MyGraphicsSimpleTextItem("Left insula");
    item->setPos(100, 80);
    scene.addItem(item);
    QGraphicsView view(&scene);
    view.resize(320, 220);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QSignalSpy spy(item, &MyGraphicsSimpleTextItem::hovering);
    // The bounding-rect centre is mapped item to scene to view, giving a point certainly on the
    // item. Scene point (10, 10) is well clear of the item placed at (100, 80).
    const QPoint onItem = view.mapFromScene(item->mapToScene(item->boundingRect().center()));
    const QPoint away = view.mapFromScene(QPointF(10, 10));

    QTest::mouseMove(view.viewport(), away);
    QTest::mouseMove(view.viewport(), onItem);
    // QTRY_COMPARE keeps processing events until the count matches or it times out, so the check
    // does not depend on hover arriving within the move call.
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QVERIFY(item->isHovered());
    QCOMPARE(item->cursor().shape(), Qt::PointingHandCursor);

    QTest::mouseMove(view.viewport(), onItem + QPoint(3, 0));
    QCOMPARE(spy.count(), 1);

    QTest::mouseMove(view.viewport(), away);
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    QVERIFY(!item->isHovered());
    // After leaving, the item must have no cursor set at all.
    QVERIFY(!item->hasCursor());
}

QTEST_MAIN(TestSupportWidgets)
#include "tst_supportwidgets.moc"
