#include "savefilename.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

bool replaceConfirmed(QWidget *parent, const QString &filename)
{
    const auto answer = QMessageBox::warning(parent, parent->windowTitle(),
                                             QFileInfo(filename).fileName() +
                                                 " already exists.\nDo you want to replace it?",
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

}

QString chooseSaveFileName(QWidget *parent, const QString &caption, const QString &filter,
                           const std::function<QString(const QString &chosen)> &written)
{
    QFileDialog dialog(parent, caption, QString(), filter);
    // Its own question would be about the name as typed.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const auto filename = written(dialog.selectedFiles().constFirst());
        if (!QFileInfo::exists(filename) || replaceConfirmed(&dialog, filename)) {
            return filename;
        }
    }
    return QString();
}
