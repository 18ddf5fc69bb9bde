/*
 * Repeats a save dialog until its files may be written or the user cancels, asking about
 * replacement on the names that the callback derives from the choice.
 */
#include "savefilename.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <algorithm>

namespace {

bool replaceConfirmed(QWidget *parent, const QStringList &filenames)
{
    // One Yes covers the later names too: if the second and third files exist, only the second is
    // asked about.
    const auto existing = std::find_if(filenames.cbegin(), filenames.cend(),
                                       [](const QString &name) { return QFileInfo::exists(name); });
    if (existing == filenames.cend()) {
        return true;
    }
    const QString &filename = *existing;
    // No is the default button, and Escape counts as No, so replacing takes a deliberate Yes.
    const auto answer = QMessageBox::warning(parent, parent->windowTitle(),
                                             QFileInfo(filename).fileName() +
                                                 " already exists.\nDo you want to replace it?",
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

}

QString chooseSaveFileName(QWidget *parent, const QString &caption, const QString &filter,
                           const std::function<QStringList(const QString &chosen)> &written)
{
    QFileDialog dialog(parent, caption, QString(), filter);
    // Its own question would be about the name as typed.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        // The callback must return at least one name, since constFirst below reads the first
        // without a check.
        const auto filenames = written(dialog.selectedFiles().constFirst());
        if (replaceConfirmed(&dialog, filenames)) {
            return filenames.constFirst();
        }
    }
    return QString();
}
