#include "choosesavefile.h"

QString chooseSaveFile(QWidget* parent, const QString& nameFilter, const QString& defaultSuffix,
                       QFileDialog::AcceptMode mode, QFileDialog::Options options)
{
    QFileDialog dialog(parent, QStringLiteral("Save as..."));
    // Qt's own dialog everywhere, so it behaves (and can be driven) the same on every desktop.
    dialog.setOptions(options | QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(nameFilter);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(mode);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}
