#include "devicelog.h"

#include "replacementfile.h"
#include "ui_devicelog.h"

#include <QColor>
#include <QFileDialog>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextCharFormat>

#include <stdexcept>

namespace {

// The first tag found anywhere in the line decides, in this order.
QColor colorOf(const QString &line)
{
    struct Tag
    {
        const char *text;
        QColor color;
    };
    // A line holding both ",WRN]" and ",CRT]" comes out red, because the table is searched from
    // the top.
    const Tag tags[] = {
        {",CRT]", QColor(255, 0, 0)},
        {",ERR]", QColor(255, 94, 0)},
        {",WRN]", QColor(255, 174, 26)},
        {",DBG", QColor(Qt::gray)},
    };
    for (const Tag &tag : tags) {
        if (line.contains(QLatin1String(tag.text))) {
            return tag.color;
        }
    }
    return Qt::black;
}

}

DeviceLog::DeviceLog(QWidget *parent) : QWidget(parent), ui(new Ui::DeviceLog)
{
    ui->setupUi(this);
    connect(ui->bClear, &QPushButton::clicked, this, &DeviceLog::clear);
}

DeviceLog::~DeviceLog()
{
    delete ui;
}

void DeviceLog::addLine(QString line)
{
    // Appended text takes the current character format, so the colour has to be set before the
    // append.
    QTextCharFormat format = ui->text->currentCharFormat();
    format.setForeground(QBrush(colorOf(line)));
    ui->text->setCurrentCharFormat(format);
    QScrollBar *scrollBar = ui->text->verticalScrollBar();
    const int position = scrollBar->value();
    ui->text->appendPlainText(line);
    // Appending follows the end by itself when the view is there; without autoscroll it must not.
    scrollBar->setValue(ui->cbAutoscroll->isChecked() ? scrollBar->maximum() : position);
}

void DeviceLog::clear()
{
    ui->text->clear();
}

void DeviceLog::on_bToFile_clicked()
{
    const QString filename = QFileDialog::getSaveFileName(
        this, "Select file for device log", "", "", nullptr, QFileDialog::DontUseNativeDialog);
    if (filename.isEmpty()) {
        return;
    }
    // A failed write keeps the log saved there before.
    try {
        ReplacementFile file(filename.toStdString());
        file.write(ui->text->toPlainText().toUtf8().toStdString());
        file.finish();
        file.replace();
    } catch (const std::runtime_error &e) {
        QMessageBox::warning(this, "Unable to save log", QString::fromStdString(e.what()));
    }
}
