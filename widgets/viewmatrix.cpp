/*
 * Dialog that shows one connectivity matrix at a time, as a coloured table and as a clickable
 * overview picture, beside a list of protocol conditions and a colour bar. The setters only store
 * labels, conditions, timings, types and matrices. useFirstMatrix takes the first matrix and
 * computes one value range over every matrix; prepareColorbar reads that range, so the bar is the
 * same for each interval. prepareConditions builds the condition grid, whose block rows call
 * browseMatrix with their row index, and browseMatrix replaces the table, its cell data and the
 * overview for that matrix.
 */
#include "viewmatrix.h"

#include "ui_viewmatrix.h"

#include "colormap.h"
#include "connectivitymatrixwidgetrect.h"
#include "mylabel.h"
#include "verticalheaderview.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using ConditionType = Subject::Protocol::Condition::Type;

// The overview draws 10 scene units per cell; 1160 units (116 cells) map to 245 pixels.
constexpr double kOverviewSide = 1160.0;
constexpr double kOverviewScale = 245.0 / 1160.0;

// Removes every item of a layout, deleting widgets and nested layouts with it.
void emptyLayout(QLayout* layout)
{
    // takeAt(0) is repeated until it returns null. A nested layout's item is the layout itself, so
    // the layout is emptied recursively before delete item frees it; spacers are freed by that
    // delete alone.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            delete widget;
        if (QLayout* child = item->layout())
            emptyLayout(child);
        delete item;
    }
}

} // namespace

ViewMatrix::ViewMatrix(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::ViewMatrix>())
{
    m_ui->setupUi(this);
    ViewMatrixTable* table = m_ui->tableMatrix;
    // cellEntered() follows the pointer only with tracking on.
    table->setMouseTracking(true);
    table->viewport()->setMouseTracking(true);
    m_ui->groupBox_Histogram->hide();
    m_ui->groupBox_Visualization->hide();
    connect(table, &QTableWidget::cellEntered, this, &ViewMatrix::pickValue);
    connect(table, &ViewMatrixTable::mouseLeave, this, &ViewMatrix::clearPickValue);
    // The table takes ownership of the new header, which writes the column labels vertically so
    // that long region names fit above the 15-pixel columns.
    table->setHorizontalHeader(new VerticalHeaderView(Qt::Horizontal, table));
    table->clear();
    updateGeometry();
}

ViewMatrix::~ViewMatrix() = default;

void ViewMatrix::setLabels(const QStringList& labels)
{
    m_labels = labels;
}

void ViewMatrix::setConditions(const QStringList& conditions)
{
    m_conditions = conditions;
}

void ViewMatrix::setTimings(const QList<int>& timings)
{
    m_timings = timings;
}

void ViewMatrix::setMatrices(std::vector<Matrix> matrices)
{
    m_matrices = std::move(matrices);
}

void ViewMatrix::setConditionTypes(const QList<ConditionType>& types)
{
    m_types = types;
}

// Returns the data fillTable built for a cell, or nullptr outside it, including after clearTable.
// The pointer becomes invalid when m_cellData is rebuilt or cleared.
const ViewMatrixItemData* ViewMatrix::cellData(int row, int column) const
{
    if (row < 0 || row >= static_cast<int>(m_cellData.size()))
        return nullptr;
    const auto& cells = m_cellData[static_cast<size_t>(row)];
    if (column < 0 || column >= static_cast<int>(cells.size()))
        return nullptr;
    return &cells[static_cast<size_t>(column)];
}

// Makes the first matrix current and marks row 0 without filling the table or overview, then scans
// all matrices for the colour range. Example: entries 0.2, NaN and 0.8 give the range 0.2..0.8 and
// set m_hasUndefined, so the colour bar adds its n/a swatch. With no matrices, nothing changes.
void ViewMatrix::useFirstMatrix()
{
    if (m_matrices.empty())
        return;
    m_currentMatrix = m_matrices.front();
    markInterval(0);

    // The colour bar spans the finite entries only: a NaN (constant region) or an
    // infinity must not turn the whole bar into the colour of an undefined value.
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    m_hasUndefined = false;
    for (const Matrix& m : m_matrices) {
        const float* data = m.data();
        for (Eigen::Index k = 0; k < m.size(); ++k) {
            const double v = data[k];
            if (!std::isfinite(v)) {
                m_hasUndefined = true;
                continue;
            }
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    // Low stays above high only when no entry is finite or every matrix is empty; the range then
    // collapses to 0..0.
    if (low > high) {
        low = 0.0;
        high = 0.0;
    }
    m_valueMin = low;
    m_valueMax = high;
}

void ViewMatrix::prepareConditions()
{
    QGridLayout* grid = m_ui->gridLayout_Conditions;
    QWidget* container = m_ui->scrollAreaWidgetContents;
    emptyLayout(grid);

    // The notice sits in column 0, so markInterval then finds no caption to bold.
    if (m_conditions.isEmpty()) {
        grid->addWidget(new QLabel(QStringLiteral("No protocol loaded."), container), 0, 0);
        return;
    }

    // Colours are looked up by name, so conditions that share a name share a colour.
    const QHash<QString, QColor> colorOf = Colormap::conditionColours(m_conditions);

    for (int i = 0; i < m_conditions.size(); ++i) {
        const QString& name = m_conditions.at(i);
        // A condition with no stored type counts as a block and so becomes clickable.
        const bool block = m_types.value(i, ConditionType::Block) == ConditionType::Block;

        auto* swatch = new MyLabel(container);
        swatch->setProperty("row", i);
        swatch->setStyleSheet(Colormap::styleSheet("background-color", colorOf.value(name)));
        swatch->setMaximumWidth(40);
        grid->addWidget(swatch, i, 0, Qt::AlignVCenter);

        auto* caption = new MyLabel(container);
        caption->setProperty("row", i);
        grid->addWidget(caption, i, 1, Qt::AlignLeft | Qt::AlignVCenter);

        // A missing timing shows as 0, the default that QList::value returns.
        auto* timing = new QLabel(QString::number(m_timings.value(i)), container);
        timing->setToolTip(QStringLiteral("in TR"));
        timing->setMaximumWidth(40);
        grid->addWidget(timing, i, 2, Qt::AlignRight | Qt::AlignVCenter);

        if (block) {
            caption->setText(name);
            // Grid row i doubles as the matrix index; browseMatrix ignores rows beyond the
            // matrices, and markInterval relies on the caption sitting in column 1 of that row.
            const auto browse = [this, i] { browseMatrix(i); };
            connect(swatch, &MyLabel::clicked, this, browse);
            connect(caption, &MyLabel::clicked, this, browse);
        } else {
            // A trigger has no interval of its own to show.
            caption->setText(QStringLiteral("Trigger: %1").arg(name));
            swatch->enableMouseEvents(false);
            caption->enableMouseEvents(false);
        }
    }
}

// Rebuilds the view for one interval in a fixed order: clears the table and overview, copies the
// matrix, bolds its caption and builds the items and cell data. Colouring comes only after that,
// because colorizeMatrix walks the cell data that fillTable creates. An index outside the matrices
// changes nothing.
void ViewMatrix::browseMatrix(int index)
{
    if (index < 0 || index >= static_cast<int>(m_matrices.size()))
        return;
    clearTable();
    clearOverview();
    m_currentMatrix = m_matrices[static_cast<size_t>(index)];
    markInterval(index);
    fillTable();
    colorizeMatrix();
    fillOverview();
}

void ViewMatrix::markInterval(int index)
{
    // The interval shown keeps a bold caption, so the grid always says which one it is.
    QGridLayout* grid = m_ui->gridLayout_Conditions;
    // Rows with no QLabel in column 1 are skipped; MyLabel captions pass the cast, and every
    // caption except the chosen one loses bold.
    for (int row = 0; row < grid->rowCount(); ++row) {
        QLayoutItem* item = grid->itemAtPosition(row, 1);
        auto* caption = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
        if (!caption)
            continue;
        QFont font = caption->font();
        font.setBold(row == index);
        caption->setFont(font);
    }
}

// Creates one empty item and one ViewMatrixItemData per entry, so cellData(r, c) mirrors the
// matrix; colour and hover text come from that data type. Repaints stay off while the items are
// set.
void ViewMatrix::fillTable()
{
    ViewMatrixTable* table = m_ui->tableMatrix;
    const int rows = static_cast<int>(m_currentMatrix.rows());
    const int columns = static_cast<int>(m_currentMatrix.cols());

    table->setUpdatesEnabled(false);
    table->setRowCount(rows);
    table->setColumnCount(columns);
    table->setHorizontalHeaderLabels(m_labels);
    table->setVerticalHeaderLabels(m_labels);

    // assign resets every row, so no data from a larger previous matrix survives.
    m_cellData.assign(static_cast<size_t>(rows), {});
    for (int r = 0; r < rows; ++r) {
        auto& cells = m_cellData[static_cast<size_t>(r)];
        cells.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            table->setItem(r, c, new QTableWidgetItem(QString()));
            cells.emplace_back(m_currentMatrix(r, c));
        }
    }

    table->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    for (QHeaderView* header : {table->horizontalHeader(), table->verticalHeader()}) {
        // Fixed 15-pixel sections keep the cells square whatever the label lengths.
        header->setDefaultSectionSize(15);
        header->setSectionResizeMode(QHeaderView::Fixed);
        header->setStyleSheet(QStringLiteral("QHeaderView { font-family: arial; font-size: 10px;}"));
        header->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    table->setUpdatesEnabled(true);
}

// Colours each cell from its stored data and clears any text; positions with no item are skipped.
void ViewMatrix::colorizeMatrix()
{
    ViewMatrixTable* table = m_ui->tableMatrix;
    table->setUpdatesEnabled(false);
    for (size_t r = 0; r < m_cellData.size(); ++r) {
        const auto& cells = m_cellData[r];
        for (size_t c = 0; c < cells.size(); ++c) {
            QTableWidgetItem* item = table->item(static_cast<int>(r), static_cast<int>(c));
            if (!item)
                continue;
            // Colours only: the grid never shows the numbers.
            item->setText(QString());
            item->setBackground(QBrush(cells[c].color));
        }
    }
    table->setUpdatesEnabled(true);
}

// QTableWidget::clear drops the items and header labels but keeps the row and column counts.
// Emptying m_cellData makes pickValue ignore hovers until fillTable runs again.
void ViewMatrix::clearTable()
{
    m_ui->tableMatrix->clear();
    m_cellData.clear();
}

void ViewMatrix::pickValue(int x, int y)
{
    // cellEntered passes the row first, so x is the row and y the column.
    const ViewMatrixItemData* cell = cellData(x, y);
    if (!cell)
        return;
    m_ui->lbl_Color->setStyleSheet(Colormap::styleSheet("background", cell->color));
    m_ui->lbl_Value->setText(cell->text);
}

void ViewMatrix::clearPickValue()
{
    m_ui->lbl_Color->setStyleSheet(QString());
    m_ui->lbl_Value->setText(QString());
}

// Builds a fresh scene for the current matrix. Invisible 10-unit squares take the clicks and pass
// them to the table, while one image scaled by 10 shows the colours underneath. Example: entry (3,
// 7) becomes the square at x 30..40, y 70..80 and image pixel (3, 7), which the scale stretches
// over the same area.
void ViewMatrix::fillOverview()
{
    QGraphicsView* view = m_ui->graphicsView;
    const QRectF sceneRect(0.0, 0.0, kOverviewSide, kOverviewSide);
    view->setSceneRect(sceneRect);
    QGraphicsScene* previous = m_overviewScene;
    m_overviewScene = new QGraphicsScene(sceneRect, this);
    // Items are only added, painted and hit by a click; a spatial index costs more to
    // build than it saves.
    m_overviewScene->setItemIndexMethod(QGraphicsScene::NoIndex);

    const int rows = static_cast<int>(m_currentMatrix.rows());
    const int columns = static_cast<int>(m_currentMatrix.cols());
    // One pixel per cell, shown 10 units wide: painting thousands of squares one by one
    // takes longer than browsing allows, so the squares only carry colour and target
    // and take the clicks, while this image shows them.
    QImage picture(std::max(rows, 1), std::max(columns, 1), QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QColor color = ViewMatrixItemData(double(m_currentMatrix(r, c))).color;
            picture.setPixel(r, c, color.rgb());
            // Row index runs along x, so the square at (r, c) targets grid cell (c, r),
            // the cell at the same visual position.
            auto* square = new ConnectivityMatrixWidgetRect(QRectF(10.0 * r, 10.0 * c, 10.0, 10.0));
            square->setBrush(QBrush(color));
            square->setPen(Qt::NoPen);
            // The squares paint nothing themselves; they only carry colour and target and take the
            // clicks.
            square->setFlag(QGraphicsItem::ItemHasNoContents);
            square->setTable(m_ui->tableMatrix);
            square->setRowCol(c, r);
            m_overviewScene->addItem(square);
        }
    }
    if (rows > 0 && columns > 0) {
        auto* image = m_overviewScene->addPixmap(QPixmap::fromImage(picture));
        // Fast transformation keeps each scaled pixel a sharp block; z -1 puts the image under the
        // squares, and accepting no buttons lets clicks through to them.
        image->setTransformationMode(Qt::FastTransformation);
        image->setScale(10.0);
        image->setZValue(-1.0);
        image->setAcceptedMouseButtons(Qt::NoButton);
    }
    view->setScene(m_overviewScene);
    // The old scene is deleted only after the view holds the new one; as a child of the dialog, it
    // would otherwise stay alive until the dialog is destroyed.
    delete previous;
    view->show();
    // At 245/1160, about 0.211, a 10-unit cell is about 2.1 pixels wide.
    view->setTransform(QTransform::fromScale(kOverviewScale, kOverviewScale));
}

// Removes the current scene's items but keeps the scene itself, which fillOverview later replaces.
void ViewMatrix::clearOverview()
{
    QGraphicsView* view = m_ui->graphicsView;
    if (QGraphicsScene* scene = view->scene())
        scene->clear();
    view->viewport()->update();
}

// Rebuilds ten swatches from the maximum downwards in steps of a tenth of the range, labelled only
// at both ends with rounded numbers, plus an n/a swatch when undefined entries exist. Example:
// range 0..1 gives swatches 1.0, 0.9 down to 0.1; the top label reads 1 and the bottom 0, since
// 0.1 rounds to 0. A zero range repeats one colour ten times.
void ViewMatrix::prepareColorbar()
{
    QGroupBox* legend = m_ui->groupbox_Legend;
    QHBoxLayout* layout = m_ui->horizontalLayout_4;
    emptyLayout(layout);
    legend->setStyleSheet(QStringLiteral("border: 0px;"));
    const double step = (m_valueMax - m_valueMin) / 10.0;

    // Expanding spacers on both sides centre the swatch columns.
    layout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    for (int i = 0; i < 10; ++i) {
        const double v = m_valueMax - i * step;
        auto* column = new QVBoxLayout();
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        auto* swatch = new QLabel(legend);
        swatch->setFixedSize(15, 15);
        swatch->setStyleSheet(Colormap::styleSheet("background", Colormap::jet(v)));
        column->addWidget(swatch);

        // Middle columns keep an empty label so that every swatch sits at the same height.
        auto* text = new QLabel(legend);
        if (i == 0 || i == 9) {
            // Adding 0.0 turns a rounded -0 into 0.
            text->setText(QString::number(std::round(v) + 0.0, 'g', 6));
            text->setStyleSheet(QStringLiteral("font-size: 8px;"));
        }
        column->addWidget(text);
        layout->addLayout(column);
    }
    if (m_hasUndefined) {
        // The grey of undefined cells, explained where the colours are.
        auto* column = new QVBoxLayout();
        column->setContentsMargins(6, 0, 0, 0);
        column->setSpacing(0);
        auto* swatch = new QLabel(legend);
        swatch->setObjectName(QStringLiteral("undefinedSwatch"));
        swatch->setFixedSize(15, 15);
        swatch->setStyleSheet(Colormap::styleSheet("background", Colormap::undefinedColour()));
        column->addWidget(swatch);
        auto* text = new QLabel(QStringLiteral("n/a"), legend);
        text->setStyleSheet(QStringLiteral("font-size: 8px;"));
        column->addWidget(text);
        layout->addLayout(column);
    }
    layout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
}

void ViewMatrix::fillHistogram()
{
    // The histogram group stays hidden; nothing is computed for it.
}
