#pragma once

#include <QHash>
#include <QString>

class QComboBox;
class QPushButton;
class QWidget;

// The widgets of one row of the subjects table: the VMR chooser and the file buttons.
// They only show and collect; the dialog connects them to the row they sit in.
namespace subjectrow {

// A chooser of the open anatomical documents (id -> name), with a bold "select" prompt
// that cannot be chosen again once a document is.
QComboBox* makeVmrBox(QWidget* parent, const QHash<int, QString>& documents);

// A flat "select" button for one of the row's files.
QPushButton* makeFileButton(QWidget* parent, bool enabled);

} // namespace subjectrow
