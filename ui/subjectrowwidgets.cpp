/*
 * Helpers that build a subject row's widgets: a document combo box headed by a bold, unselectable
 * "select" prompt, and a flat "select" file button whose enabled state the caller sets.
 */
#include "subjectrowwidgets.h"

#include <QComboBox>
#include <QFont>
#include <QPushButton>
#include <QStandardItemModel>

namespace subjectrow {

QComboBox* makeVmrBox(QWidget* parent, const QHash<int, QString>& documents)
{
    auto* vmrBox = new QComboBox(parent);
    vmrBox->addItem(QStringLiteral("select"));
    // The prompt is styled only when the combo uses a QStandardItemModel, its default model.
    if (auto* items = qobject_cast<QStandardItemModel*>(vmrBox->model())) {
        QStandardItem* prompt = items->item(0);
        prompt->setFlags(prompt->flags() & ~Qt::ItemIsSelectable);
        QFont bold = prompt->font();
        bold.setBold(true);
        prompt->setFont(bold);
    }
    for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
        // Each entry keeps the document key as item data and its name as tool tip. The order
        // follows QHash iteration, not key order.
        vmrBox->addItem(it.value(), it.key());
        vmrBox->setItemData(vmrBox->count() - 1, it.value(), Qt::ToolTipRole);
    }
    vmrBox->setMinimumContentsLength(1);
    vmrBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return vmrBox;
}

QPushButton* makeFileButton(QWidget* parent, bool enabled)
{
    auto* button = new QPushButton(QStringLiteral("select"), parent);
    button->setFlat(true);
    button->setEnabled(enabled);
    return button;
}

} // namespace subjectrow
