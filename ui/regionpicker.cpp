/*
 * Builds and runs the modal region-selection dialog in a single call of choose. It fills a
 * multi-selection list, enforces the count limits through a selection-changed handler, and copies
 * the chosen indices back on OK. PressWatcher sits on the list's viewport and works with the
 * itemClicked handler: a click on a frozen list unfreezes it, while the click that froze it does
 * not.
 */
#include "regionpicker.h"

#include "connectivity/connectivitysettings.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Remembers whether the region list was frozen when a mouse button went down. The press
// that selects the tenth region freezes the list itself, and its click must not undo that.
class PressWatcher : public QObject
{
public:
    explicit PressWatcher(QAbstractItemView* view)
        : QObject(view)
        , m_view(view)
    {
        // The viewport is where the mouse presses arrive, so the filter records the mode before
        // the view acts on the press.
        view->viewport()->installEventFilter(this);
    }
    bool frozenAtPress() const { return m_frozenAtPress; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            m_frozenAtPress = m_view->selectionMode() == QAbstractItemView::NoSelection;
        // Returning false lets every event reach the view unchanged.
        return false;
    }

private:
    QAbstractItemView* m_view;
    bool m_frozenAtPress = false;
};

} // namespace

bool RegionPicker::choose(QWidget* parent, const QStringList& names, std::vector<int>* selection)
{
    QDialog dialog(parent);
    dialog.setModal(true);
    dialog.setWindowTitle(QStringLiteral("Select VOIs"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(
        QStringLiteral("Select the VOIs (max %1) to include to your analysis.").arg(MaxSelectedRegions), &dialog));
    auto* list = new QListWidget(&dialog);
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto* selectNone = buttons->addButton(QStringLiteral("Select None"), QDialogButtonBox::ResetRole);
    selectNone->setFlat(true);
    auto* selectAll = buttons->addButton(QStringLiteral("Select All"), QDialogButtonBox::ResetRole);
    selectAll->setFlat(true);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // OK starts disabled. Because the rule handler is connected after the pre-selection, it stays
    // disabled until the selection first changes.
    ok->setEnabled(false);
    layout->addWidget(buttons);

    for (int i = 0; i < names.size(); ++i) {
        auto* item = new QListWidgetItem(names.at(i), list);
        // Each item carries its position in names, so the result holds indices into names.
        item->setData(Qt::UserRole, i);
    }
    for (int index : *selection) {
        // An index outside the list gives no item and is skipped.
        if (QListWidgetItem* item = list->item(index))
            item->setSelected(true);
    }

    // Connected after the pre-selection so that it does not trigger the rules.
    QObject::connect(list, &QListWidget::itemSelectionChanged, &dialog, [list, ok] {
        const int selected = list->selectedItems().size();
        // More than nine: freeze the list until an item is clicked.
        list->setSelectionMode(selected >= MaxSelectedRegions ? QAbstractItemView::NoSelection
                                                              : QAbstractItemView::MultiSelection);
        ok->setEnabled(selected >= MinSelectedRegions && selected <= MaxSelectedRegions);
    });
    auto* presses = new PressWatcher(list);
    QObject::connect(list, &QListWidget::itemClicked, &dialog, [list, presses] {
        // Unfreezes only when the list was already frozen at the press, so the press that reached
        // the maximum keeps the list frozen.
        if (presses->frozenAtPress() && list->selectionMode() == QAbstractItemView::NoSelection)
            list->setSelectionMode(QAbstractItemView::MultiSelection);
    });
    QObject::connect(selectNone, &QPushButton::clicked, list, &QListWidget::clearSelection);
    QObject::connect(selectAll, &QPushButton::clicked, list, [list] {
        // MultiSelection is restored first because a view in NoSelection mode ignores selectAll.
        // The selection handler then freezes the list again if the count reaches
        // MaxSelectedRegions.
        list->setSelectionMode(QAbstractItemView::MultiSelection);
        list->selectAll();
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    // Cancel, or closing the window, returns false and leaves selection untouched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    selection->clear();
    for (const QListWidgetItem* item : list->selectedItems())
        selection->push_back(item->data(Qt::UserRole).toInt());
    return true;
}
