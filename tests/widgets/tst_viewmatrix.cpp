// Matrix browser opened from the results dialog: interval list, coloured grid, value
// picking, overview and colour bar.

#include "visfixtures.h"
#include "visresult.h"
#include "widgets/colormap.h"
#include "widgets/connectivitymatrixwidgetrect.h"
#include "widgets/mylabel.h"
#include "widgets/viewmatrix.h"
#include "widgets/viewmatrixtable.h"

#include <QGraphicsView>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QtTest>

#include <cmath>
#include <limits>

using Type = Subject::Protocol::Condition::Type;

namespace {

// Opens the browser the way a user would, by clicking the results dialog's button, then finds it
// among the dialog's children. The result is null if none was created, which callers check.
ViewMatrix* openBrowser(vis::Result& result)
{
    result.dialog->findChild<QPushButton*>("btn_PlotConnMtx")->click();
    return result.dialog->findChild<ViewMatrix*>();
}

// Returns the widget at (row, column) of the interval list, or null when the grid or that cell is
// absent. The tests use column 0 for the colour swatch, 1 for the caption and 2 for the start
// timing.
QWidget* conditionCell(ViewMatrix* browser, int row, int column)
{
    auto* grid = browser->findChild<QGridLayout*>("gridLayout_Conditions");
    QLayoutItem* item = grid ? grid->itemAtPosition(row, column) : nullptr;
    return item ? item->widget() : nullptr;
}

// "background-color: rgb(r, g, b);" or "background: rgb(r, g, b);" -> colour.
QColor sheetColour(const QString& sheet)
{
    // Matches the first "rgb(r, g, b);" anywhere, so both background and background-color sheets
    // work. The single spaces after the commas must match what the widgets write.
    const QRegularExpression re("rgb\\((\\d+), (\\d+), (\\d+)\\);");
    const QRegularExpressionMatch match = re.match(sheet);
    // On no match this returns an invalid QColor, so a comparison with a real colour fails instead
    // of reading missing captures.
    if (!match.hasMatch())
        return QColor();
    return QColor(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
}

// The grid shows m: one coloured cell per entry, in the jet colour of the entry (grey when
// undefined), no text.
void checkGrid(ViewMatrix* browser, const Matrix& m)
{
    // Row and column counts are checked first, so the item(r, c) calls below stay within the
    // table.
    auto* table = browser->findChild<ViewMatrixTable*>("tableMatrix");
    QCOMPARE(table->rowCount(), int(m.rows()));
    QCOMPARE(table->columnCount(), int(m.cols()));
    for (int r = 0; r < m.rows(); ++r) {
        for (int c = 0; c < m.cols(); ++c) {
            QTableWidgetItem* item = table->item(r, c);
            QVERIFY(item);
            QVERIFY2(item->text().isEmpty(), "the grid shows a number");
            QCOMPARE(item->background().color(),
                     std::isfinite(m(r, c)) ? Colormap::jet(m(r, c)) : Colormap::undefinedColour());
        }
    }
}

// Four intervals of conditions A, B, C, A with their own 6-node matrices.
vis::Result fourIntervals(Type typeOfB)
{
    // Seeds 30 to 33 give four different matrices, so switching intervals visibly changes the
    // grid.
    std::vector<Matrix> matrices;
    for (int k = 0; k < 4; ++k)
        matrices.push_back(vis::sampleMatrix(6, 30 + k));
    // The intervals start at 1, 21, 41 and 61. Only B's type varies, so tests can compare a block
    // row with an event row in the same place.
    return vis::makeResult(vis::regionNames(6), matrices,
                           {{1, "A", Type::Block}, {21, "B", typeOfB}, {41, "C", Type::Block}, {61, "A", Type::Block}},
                           false);
}

// Keeps only the overview squares. dynamic_cast drops every other item kind, so counts and colour
// checks see squares alone.
QList<ConnectivityMatrixWidgetRect*> squares(const QList<QGraphicsItem*>& items)
{
    QList<ConnectivityMatrixWidgetRect*> out;
    for (QGraphicsItem* item : items) {
        if (auto* square = dynamic_cast<ConnectivityMatrixWidgetRect*>(item))
            out << square;
    }
    return out;
}

} // namespace

class TestViewMatrix : public QObject
{
    Q_OBJECT

private slots:
    void withoutProtocol();
    void intervalListColoursAndTimings();
    void clickingBlockRowBrowses();
    void triggerRowsAreInert();
    void pickingAndClearing();
    void pickingByPointer();
    void colourBarSpansAllMatrices();
    void colourBarIgnoresNaN();
    void undefinedIntervalIsShownAndMarked();
    void overviewScaleAndClick();
    void reopeningShowsSameBrowser();
    void drawsWhatItIsGiven();
    void opensWithoutStyleWarnings();
    void screenshots();
};

// With an empty interval list the browser shows a single placeholder label and nothing else in the
// grid. It still draws the one matrix with region-name headers and hides the visualization and
// histogram boxes.
void TestViewMatrix::withoutProtocol()
{
    const Matrix m = vis::sampleMatrix(5, 3);
    vis::Result result = vis::makeResult(vis::regionNames(5), {m}, {}, false);
    ViewMatrix* browser = openBrowser(result);
    QVERIFY(browser);
    QVERIFY(browser->isVisible());
    QCOMPARE(browser->windowTitle(), QString("Browse Connectivity Map"));
    auto* label = qobject_cast<QLabel*>(conditionCell(browser, 0, 0));
    QVERIFY(label);
    QCOMPARE(label->text(), QString("No protocol loaded."));
    // A count of 1 means the placeholder is the only item in the list grid.
    QCOMPARE(browser->findChild<QGridLayout*>("gridLayout_Conditions")->count(), 1);
    checkGrid(browser, m);
    auto* table = browser->findChild<ViewMatrixTable*>("tableMatrix");
    QCOMPARE(table->horizontalHeaderItem(2)->text(), vis::regionNames(5)[2]);
    QCOMPARE(table->verticalHeaderItem(4)->text(), vis::regionNames(5)[4]);
    QVERIFY(!browser->findChild<QGroupBox*>("groupBox_Visualization")->isVisible());
    QVERIFY(!browser->findChild<QGroupBox*>("groupBox_Histogram")->isVisible());
}

// Each row holds a swatch, a caption and a timing. The swatch colour is the HSV hue for its
// condition name at saturation 127 and value 242, so repeated names share a colour.
void TestViewMatrix::intervalListColoursAndTimings()
{
    vis::Result result = fourIntervals(Type::Block);
    ViewMatrix* browser = openBrowser(result);
    QVERIFY(browser);
    // Hues for three distinct names: k * (360 / golden ratio) / 3 -> 0, 74, 148.
    const QList<int> hues{0, 74, 148, 0};
    const QStringList names{"A", "B", "C", "A"};
    const QList<int> starts{1, 21, 41, 61};
    for (int i = 0; i < 4; ++i) {
        auto* swatch = qobject_cast<MyLabel*>(conditionCell(browser, i, 0));
        auto* caption = qobject_cast<MyLabel*>(conditionCell(browser, i, 1));
        auto* timing = qobject_cast<QLabel*>(conditionCell(browser, i, 2));
        QVERIFY(swatch && caption && timing);
        QCOMPARE(sheetColour(swatch->styleSheet()).rgb(), QColor::fromHsv(hues[i], 127, 242).rgb());
        // The swatch stores its own row index in the "row" property.
        QCOMPARE(swatch->property("row").toInt(), i);
        QCOMPARE(caption->text(), names[i]);
        QCOMPARE(timing->text(), QString::number(starts[i]));
        QCOMPARE(timing->toolTip(), QString("in TR"));
    }
    // Rows 0 and 3 are both "A", so their style sheets must be identical strings, not just equal
    // colours.
    QCOMPARE(qobject_cast<QLabel*>(conditionCell(browser, 0, 0))->styleSheet(),
             qobject_cast<QLabel*>(conditionCell(browser, 3, 0))->styleSheet());
}

// Clicking a caption or a swatch switches the grid to that interval's matrix. The value range and
// the overview's squares stay as they were.
void TestViewMatrix::clickingBlockRowBrowses()
{
    vis::Result result = fourIntervals(Type::Block);
    // Taken by value from the result object, so the expected matrices do not come from the browser
    // under test.
    const std::vector<Matrix> matrices = result.object->connectivityMatrix();
    ViewMatrix* browser = openBrowser(result);
    QVERIFY(browser);
    QVERIFY(QTest::qWaitForWindowExposed(browser));
    checkGrid(browser, matrices[0]);
    // The range is read while the first matrix is shown, and later browsing must leave it
    // unchanged.
    const double low = browser->valueMin();
    const double high = browser->valueMax();

    QTest::mouseClick(conditionCell(browser, 2, 1), Qt::LeftButton);
    checkGrid(browser, matrices[2]);
    QCOMPARE(browser->currentMatrix(), matrices[2]);
    QTest::mouseClick(conditionCell(browser, 3, 0), Qt::LeftButton); // the swatch works too
    checkGrid(browser, matrices[3]);
    // The range (and so the colour bar) is computed once for all matrices.
    QCOMPARE(browser->valueMin(), low);
    QCOMPARE(browser->valueMax(), high);
    auto* view = browser->findChild<QGraphicsView*>("graphicsView");
    // Six nodes give 6 x 6 = 36 squares, which is still the count after two switches.
    QCOMPARE(squares(view->scene()->items()).size(), 36);
}

// With B as an event, its row reads "Trigger: B", and clicking its caption or swatch leaves the
// first matrix shown. Row C after it still selects matrix 2, so matrix indices keep following row
// indices past an event row.
void TestViewMatrix::triggerRowsAreInert()
{
    vis::Result result = fourIntervals(Type::Event);
    const std::vector<Matrix> matrices = result.object->connectivityMatrix();
    ViewMatrix* browser = openBrowser(result);
    QVERIFY(browser);
    QVERIFY(QTest::qWaitForWindowExposed(browser));
    auto* caption = qobject_cast<MyLabel*>(conditionCell(browser, 1, 1));
    QCOMPARE(caption->text(), QString("Trigger: B"));
    QTest::mouseClick(caption, Qt::LeftButton);
    QTest::mouseClick(conditionCell(browser, 1, 0), Qt::LeftButton);
    checkGrid(browser, matrices[0]);
    QCOMPARE(qobject_cast<MyLabel*>(conditionCell(browser, 2, 1))->text(), QString("C"));
    QTest::mouseClick(conditionCell(browser, 2, 1), Qt::LeftButton);
    checkGrid(browser, matrices[2]);
}

// pickValue(row, col) shows the entry to six significant digits (0.123456789 becomes "0.123457")
// and a "background: rgb(...)" sheet in its jet colour. clearPickValue empties both.
void TestViewMatrix::pickingAndClearing()
{
    Matrix m = vis::sampleMatrix(8, 9);
    m(2, 5) = 0.123456789f;
    vis::Result result = vis::makeResult(vis::regionNames(8), {m}, {}, false);
    ViewMatrix* browser = openBrowser(result);
    auto* colour = browser->findChild<QLabel*>("lbl_Color");
    auto* value = browser->findChild<QLabel*>("lbl_Value");
    browser->pickValue(2, 5);
    QCOMPARE(value->text(), QString("0.123457"));
    QCOMPARE(sheetColour(colour->styleSheet()).rgb(), Colormap::jet(m(2, 5)).rgb());
    QVERIFY(colour->styleSheet().startsWith("background: rgb("));
    browser->clearPickValue();
    QVERIFY(value->text().isEmpty());
    QVERIFY(colour->styleSheet().isEmpty());
    // Out-of-range cells are ignored rather than read past the grid.
    browser->pickValue(8, 0);
    browser->pickValue(-1, 3);
    // Neither out-of-range call may write into the cleared value label.
    QVERIFY(value->text().isEmpty());
}

// Hovering cell (2, 5) shows its value in the same 'g', 6 format, and a Leave event on the table
// clears it.
void TestViewMatrix::pickingByPointer()
{
    Matrix m = vis::sampleMatrix(8, 9);
    vis::Result result = vis::makeResult(vis::regionNames(8), {m}, {}, false);
    ViewMatrix* browser = openBrowser(result);
    QVERIFY(QTest::qWaitForWindowExposed(browser));
    auto* table = browser->findChild<ViewMatrixTable*>("tableMatrix");
    auto* value = browser->findChild<QLabel*>("lbl_Value");
    // visualItemRect gives viewport coordinates, which is why the move targets table->viewport().
    const QPoint centre = table->visualItemRect(table->item(2, 5)).center();
    QTest::mouseMove(table->viewport(), centre);
    QTRY_COMPARE(value->text(), QString::number(m(2, 5), 'g', 6));
    QEvent leave(QEvent::Leave);
    // Leave is sent directly instead of moving the pointer away, so clearing is tested without
    // depending on where the pointer lands.
    QApplication::sendEvent(table, &leave);
    QVERIFY(value->text().isEmpty());
}

// The range spans every matrix. a supplies the minimum -0.7 and b the maximum 0.9, so neither
// matrix alone would give both.
void TestViewMatrix::colourBarSpansAllMatrices()
{
    Matrix a = Matrix::Constant(4, 4, 0.1f);
    Matrix b = Matrix::Constant(4, 4, 0.2f);
    a(1, 2) = -0.7f;
    b(3, 0) = 0.9f;
    vis::Result result =
        vis::makeResult(vis::regionNames(4), {a, b}, {{1, "A", Type::Block}, {21, "B", Type::Block}}, false);
    ViewMatrix* browser = openBrowser(result);
    // The comparison is done in float, because the entries are floats and their widened double
    // values would not equal the literals -0.7 and 0.9.
    QCOMPARE(float(browser->valueMin()), -0.7f);
    QCOMPARE(float(browser->valueMax()), 0.9f);

    auto* legend = browser->findChild<QGroupBox*>("groupbox_Legend");
    QCOMPARE(legend->styleSheet(), QString("border: 0px;"));
    QLayout* bar = legend->layout();
    QCOMPARE(bar->count(), 12); // spacer, ten columns, spacer
    QVERIFY(bar->itemAt(0)->spacerItem());
    QVERIFY(bar->itemAt(11)->spacerItem());
    // There are ten steps of 0.16. Column i shows jet(0.9 - 0.16 i), running from 0.9 at i = 0
    // down to 0.9 - 1.44 = -0.54 at i = 9, so the minimum itself is not a column.
    const double step = (double(0.9f) - double(-0.7f)) / 10.0;
    for (int i = 0; i < 10; ++i) {
        QLayout* column = bar->itemAt(i + 1)->layout();
        QVERIFY(column);
        auto* swatch = qobject_cast<QLabel*>(column->itemAt(0)->widget());
        auto* text = qobject_cast<QLabel*>(column->itemAt(1)->widget());
        QVERIFY(swatch && text);
        // Every swatch is a fixed 15 by 15 square.
        QCOMPARE(swatch->size(), QSize(15, 15));
        QCOMPARE(sheetColour(swatch->styleSheet()).rgb(), Colormap::jet(double(0.9f) - i * step).rgb());
        // Only the two end columns carry text, rounded to whole numbers.
        if (i == 0)
            QCOMPARE(text->text(), QString("1")); // 0.9 rounded
        else if (i == 9)
            QCOMPARE(text->text(), QString("-1")); // -0.54 rounded
        else
            QVERIFY(text->text().isEmpty());
    }
}

// NaN entries are left out of the range, which comes from the defined entries only (-0.4 to 0.6).
// The grey cell reads "n/a", and the bar gains a thirteenth item: a grey "n/a" column between the
// ten steps and the trailing spacer.
void TestViewMatrix::colourBarIgnoresNaN()
{
    Matrix m = Matrix::Constant(4, 4, 0.3f);
    m(0, 1) = -0.4f;
    m(1, 0) = 0.6f;
    m(2, 3) = m(3, 2) = std::numeric_limits<float>::quiet_NaN();
    vis::Result result = vis::makeResult(vis::regionNames(4), {m}, {}, false);
    ViewMatrix* browser = openBrowser(result);
    QCOMPARE(float(browser->valueMin()), -0.4f);
    QCOMPARE(float(browser->valueMax()), 0.6f);
    QLayout* bar = browser->findChild<QGroupBox*>("groupbox_Legend")->layout();
    // itemAt(1) is the first step column after the leading spacer, and its swatch takes the top of
    // the range, 0.6.
    auto* first = qobject_cast<QLabel*>(bar->itemAt(1)->layout()->itemAt(0)->widget());
    QCOMPARE(sheetColour(first->styleSheet()).rgb(), Colormap::jet(double(0.6f)).rgb());
    // The undefined cell is grey, a colour the map never takes, and reads "n/a"; the bar
    // explains the grey after its ten steps.
    auto* table = browser->findChild<ViewMatrixTable*>("tableMatrix");
    QCOMPARE(table->item(2, 3)->background().color(), Colormap::undefinedColour());
    browser->pickValue(2, 3);
    QCOMPARE(browser->findChild<QLabel*>("lbl_Value")->text(), QString("n/a"));
    QCOMPARE(bar->count(), 13);
    QLayout* undefinedColumn = bar->itemAt(11)->layout();
    QVERIFY(undefinedColumn);
    QCOMPARE(sheetColour(qobject_cast<QLabel*>(undefinedColumn->itemAt(0)->widget())->styleSheet()).rgb(),
             Colormap::undefinedColour().rgb());
    QCOMPARE(qobject_cast<QLabel*>(undefinedColumn->itemAt(1)->widget())->text(), QString("n/a"));
    // jet is sampled every 0.01 from -1.3 to 1.3 to show the map never produces the grey.
    for (double v = -1.3; v <= 1.3; v += 0.01)
        QVERIFY(Colormap::jet(v) != Colormap::undefinedColour());
    // A rounded end label never reads "-0".
    Matrix small = Matrix::Constant(3, 3, -0.3f);
    // The range is -0.3 to 0.2 with a step of 0.05. The top label 0.2 and the bottom one 0.2 - 9 x
    // 0.05 = -0.25 both round to zero, and both must read "0".
    small(0, 0) = 0.2f;
    vis::Result other = vis::makeResult(vis::regionNames(3), {small}, {}, false);
    ViewMatrix* second = openBrowser(other);
    QLayout* bar2 = second->findChild<QGroupBox*>("groupbox_Legend")->layout();
    // itemAt(1) and itemAt(10) are the first and last step columns, and itemAt(1) inside a column
    // is its text label.
    QCOMPARE(qobject_cast<QLabel*>(bar2->itemAt(1)->layout()->itemAt(1)->widget())->text(), QString("0"));
    QCOMPARE(qobject_cast<QLabel*>(bar2->itemAt(10)->layout()->itemAt(1)->widget())->text(), QString("0"));
}

// Only the caption of the interval being shown is bold. An all-NaN interval can still be selected
// and shows an all-grey grid and overview, and a defined interval can be selected afterwards.
void TestViewMatrix::undefinedIntervalIsShownAndMarked()
{
    // B is a one-volume interval: every entry undefined.
    std::vector<Matrix> matrices;
    for (int k = 0; k < 4; ++k)
        matrices.push_back(vis::sampleMatrix(6, 30 + k));
    matrices[1].setConstant(std::numeric_limits<float>::quiet_NaN());
    vis::Result result = vis::makeResult(
        vis::regionNames(6), matrices,
        {{1, "A", Type::Block}, {21, "B", Type::Block}, {41, "C", Type::Block}, {61, "A", Type::Block}}, false);
    ViewMatrix* browser = openBrowser(result);
    QVERIFY(QTest::qWaitForWindowExposed(browser));
    // Reads the bold flag of the caption in column 1 of the given row.
    const auto bold = [browser](int row) { return conditionCell(browser, row, 1)->font().bold(); };
    QVERIFY(bold(0) && !bold(1) && !bold(2) && !bold(3)); // the first interval is shown first

    QTest::mouseClick(conditionCell(browser, 2, 1), Qt::LeftButton);
    QVERIFY(!bold(0) && !bold(1) && bold(2) && !bold(3));
    QTest::mouseClick(conditionCell(browser, 1, 1), Qt::LeftButton);
    QVERIFY(browser->currentMatrix().array().isNaN().all());
    checkGrid(browser, matrices[1]);
    QVERIFY(!bold(0) && bold(1) && !bold(2) && !bold(3));
    auto* view = browser->findChild<QGraphicsView*>("graphicsView");
    for (ConnectivityMatrixWidgetRect* square : squares(view->scene()->items()))
        QCOMPARE(square->brush().color(), Colormap::undefinedColour());
    // The legend is built for the whole result, so the NaN interval adds the "n/a" column: 13
    // items.
    QCOMPARE(browser->findChild<QGroupBox*>("groupbox_Legend")->layout()->count(), 13);

    QTest::mouseClick(conditionCell(browser, 3, 0), Qt::LeftButton); // and back to a defined one
    checkGrid(browser, matrices[3]);
    QVERIFY(!bold(1) && bold(3));
}

// With 20 nodes each square is 10 scene units wide, so 400 squares cover 0 to 200 in both axes.
// The scene rect is 1160 by 1160, and the transform maps scene x = 200 to about 42 px.
void TestViewMatrix::overviewScaleAndClick()
{
    const Matrix m20 = vis::sampleMatrix(20, 4);
    vis::Result result = vis::makeResult(vis::regionNames(20), {m20}, {}, false);
    ViewMatrix* browser = openBrowser(result);
    auto* view = browser->findChild<QGraphicsView*>("graphicsView");
    QCOMPARE(squares(view->scene()->items()).size(), 400);
    QCOMPARE(view->scene()->itemsBoundingRect(), QRectF(0, 0, 200, 200));
    QCOMPARE(view->sceneRect(), QRectF(0, 0, 1160, 1160));
    QCOMPARE(qRound(view->transform().map(QPointF(200, 0)).x()), 42);
    // Row index along x: the square at x = 10 r, y = 10 c has the colour of m(r, c) and
    // targets the grid cell (c, r).
    const QList<ConnectivityMatrixWidgetRect*> at = squares(view->scene()->items(QPointF(35, 75)));
    QCOMPARE(at.size(), 1);
    ConnectivityMatrixWidgetRect* square = at.first();
    QCOMPARE(square->brush().color(), Colormap::jet(m20(3, 7)));
    // With no outline, every pixel inside a square is the fill colour, so the pixel check below is
    // not affected by a border.
    QCOMPARE(square->pen().style(), Qt::NoPen);
    QCOMPARE(square->row(), 7);
    QCOMPARE(square->col(), 3);
    // What the overview shows at that square is the colour of m(3, 7).
    QApplication::processEvents();
    const QImage shown = view->grab().toImage();
    const QPoint pixel = view->mapFromScene(QPointF(35, 75));
    QCOMPARE(QColor(shown.pixel(pixel)).rgb(), Colormap::jet(m20(3, 7)).rgb());

    // A 116-node matrix needs scrolling; clicking a far square centres its cell.
    const Matrix big = vis::sampleMatrix(116, 8);
    vis::Result large = vis::makeResult(vis::regionNames(116), {big}, {}, false);
    ViewMatrix* browserLarge = openBrowser(large);
    QVERIFY(QTest::qWaitForWindowExposed(browserLarge));
    auto* table = browserLarge->findChild<ViewMatrixTable*>("tableMatrix");
    auto* overview = browserLarge->findChild<QGraphicsView*>("graphicsView");
    QCOMPARE(table->verticalScrollBar()->value(), 0);
    // The point is 5 units into the square with r = 100 and c = 110, its centre. By the mapping
    // above it targets grid cell (110, 100).
    const QPointF target(10 * 100 + 5, 10 * 110 + 5); // cell (110, 100)
    // The scene point is mapped to viewport coordinates, where the view receives its mouse events.
    QTest::mouseClick(overview->viewport(), Qt::LeftButton, Qt::NoModifier, overview->mapFromScene(target));
    const QRect cell = table->visualItemRect(table->item(110, 100));
    // The target cell's centre must be inside the table's visible area, and the vertical scroll
    // bar must have moved off 0.
    QVERIFY2(table->viewport()->rect().contains(cell.center()), "cell not scrolled into view");
    QVERIFY(table->verticalScrollBar()->value() > 0);
}

// Closing only hides the browser. Clicking the button again returns the same object and shows it,
// with its chosen interval and its 4 x 3 = 12 list items intact, so no second list is added.
void TestViewMatrix::reopeningShowsSameBrowser()
{
    vis::Result result = fourIntervals(Type::Block);
    ViewMatrix* browser = openBrowser(result);
    QTest::mouseClick(conditionCell(browser, 2, 1), Qt::LeftButton);
    browser->close();
    QVERIFY(!browser->isVisible());
    QCOMPARE(openBrowser(result), browser);
    QVERIFY(browser->isVisible());
    QCOMPARE(result.dialog->findChildren<ViewMatrix*>().size(), 1);
    // It keeps its state: still the interval clicked last, still one list.
    QCOMPARE(browser->currentMatrix(), result.object->connectivityMatrix()[2]);
    QCOMPARE(browser->findChild<QGridLayout*>("gridLayout_Conditions")->count(), 12);
}

// The browser needs no results dialog: it draws the matrices and intervals handed to it.
void TestViewMatrix::drawsWhatItIsGiven()
{
    const Matrix a = vis::sampleMatrix(4, 31);
    const Matrix b = vis::sampleMatrix(4, 32);
    // Built without a dialog. The intervals (names, start timings, types) and matrices are handed
    // over first, then the list, the first matrix, the labels, the table, its colours, the
    // overview and the colour bar are built in that order.
    ViewMatrix browser;
    browser.setConditions({"A", "B"});
    browser.setTimings({1, 21});
    browser.setConditionTypes({Type::Block, Type::Block});
    browser.setMatrices({a, b});
    browser.prepareConditions();
    browser.useFirstMatrix();
    browser.setLabels(vis::regionNames(4));
    browser.fillTable();
    browser.colorizeMatrix();
    browser.fillOverview();
    browser.prepareColorbar();
    browser.show();
    QCOMPARE(browser.currentMatrix(), a);
    // valueMax returns a double, and maxCoeff gives a float, so the larger maximum is widened
    // before comparing.
    QCOMPARE(browser.valueMax(), double(std::max(a.maxCoeff(), b.maxCoeff())));
    QTest::mouseClick(conditionCell(&browser, 1, 1), Qt::LeftButton);
    checkGrid(&browser, b);
    // Out-of-range rows change nothing.
    browser.browseMatrix(2);
    // Both indices are outside the two matrices, and the earlier choice of b must survive them.
    browser.browseMatrix(-1);
    QCOMPARE(browser.currentMatrix(), b);
}

namespace {
// A namespace-level global that outlives a single test, which is why it is cleared before each
// use.
QStringList g_messages;
// Keeps every message whatever its type, so warnings and debug output alike are searched.
void collectMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_messages << message;
}
} // namespace

// Opening, browsing and picking print no style-sheet complaints.
void TestViewMatrix::opensWithoutStyleWarnings()
{
    vis::Result result = fourIntervals(Type::Block);
    g_messages.clear();
    // The previous handler is saved and reinstalled before any QVERIFY, so a failed check cannot
    // return early with the collecting handler still installed.
    const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
    ViewMatrix* browser = openBrowser(result);
    bool exposed = false;
    // A null browser skips the steps that would dereference it, and the handler is still restored
    // below.
    if (browser) {
        exposed = QTest::qWaitForWindowExposed(browser);
        QTest::mouseClick(conditionCell(browser, 2, 1), Qt::LeftButton);
        browser->pickValue(1, 2);
        QApplication::processEvents();
    }
    qInstallMessageHandler(previous);
    QVERIFY(browser && exposed);
    for (const QString& message : qAsConst(g_messages))
        QVERIFY2(!message.contains("Unknown property"), qPrintable(message));
}

void TestViewMatrix::screenshots()
{
    std::vector<Matrix> matrices;
    const std::vector<vis::Interval> intervals{{1, "Rest", Type::Block},    {16, "Finger tapping", Type::Block},
                                               {31, "Tone", Type::Event},   {46, "Rest", Type::Block},
                                               {61, "Visual", Type::Block}, {76, "Finger tapping", Type::Block}};
    for (size_t k = 0; k < intervals.size(); ++k) {
        // Each interval gets its own seed (50 + k). Each value v is mapped to 1.6 v - 0.7, for
        // example 0.5 becomes 0.1, and v below 0.4375 turns negative. The diagonal is then set to
        // 0.
        Matrix m = vis::sampleMatrix(24, 50 + k);
        m = (m.array() * 1.6f - 0.7f).matrix();
        m.diagonal().setZero();
        matrices.push_back(m);
    }
    vis::Result result = vis::makeResult(vis::regionNames(24), matrices, intervals, false);
    ViewMatrix* browser = openBrowser(result);
    QVERIFY(QTest::qWaitForWindowExposed(browser));
    // The second interval is selected and cell (3, 7) is picked, so the screenshot shows a
    // selection and a picked value.
    QTest::mouseClick(conditionCell(browser, 1, 1), Qt::LeftButton);
    browser->pickValue(3, 7);
    // saveAndCheck returns whether the image was written and checked, and the test fails
    // otherwise.
    QVERIFY(vis::saveAndCheck(browser, vis::screenshotDir() + "/matrix_browser.png"));

    // An empty region in the first interval, a one-volume second interval: grey, explained.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Three intervals: the first with row and column 7 all NaN, the second entirely NaN, and the
    // third a defined matrix.
    std::vector<Matrix> undefined{matrices[0], Matrix::Constant(24, 24, nan), matrices[1]};
    undefined[0].row(7).setConstant(nan);
    undefined[0].col(7).setConstant(nan);
    vis::Result partly = vis::makeResult(
        vis::regionNames(24), undefined,
        {{1, "Rest", Type::Block}, {16, "Cue", Type::Block}, {17, "Finger tapping", Type::Block}}, false);
    ViewMatrix* second = openBrowser(partly);
    QVERIFY(QTest::qWaitForWindowExposed(second));
    // Picking inside the NaN row 7 makes the value label read "n/a" in the screenshot.
    second->pickValue(7, 3);
    QVERIFY(vis::saveAndCheck(second, vis::screenshotDir() + "/matrix_browser_empty_region.png"));
    // Switching to the all-NaN interval gives the third screenshot, with a grey grid and the "n/a"
    // legend column.
    QTest::mouseClick(conditionCell(second, 1, 1), Qt::LeftButton);
    QVERIFY(vis::saveAndCheck(second, vis::screenshotDir() + "/matrix_browser_undefined_interval.png"));
}

// QTEST_MAIN creates the application object the widgets need and runs every private slot of the
// class.
QTEST_MAIN(TestViewMatrix)
#include "tst_viewmatrix.moc"
