#pragma once

#include <QFileDialog>
#include <QString>

class QWidget;

// Asks, in Qt's own file dialog captioned "Save as...", for a file to write to: any name
// may be typed, and `defaultSuffix` is appended when it has none. Returns the first chosen
// name, or an empty string when cancelled. Only the save mode asks before overwriting.
// `options` are added to the dialog's own (an export writing other names than the chosen
// one asks about overwriting itself and passes DontConfirmOverwrite).
QString chooseSaveFile(QWidget* parent, const QString& nameFilter, const QString& defaultSuffix,
                       QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen, QFileDialog::Options options = {});
