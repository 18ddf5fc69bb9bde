#include "Traces/markerwidget.h"

#include "Traces/tracechooserdelegate.h"
#include "Traces/tracefrequencydelegate.h"
#include "Traces/tracemarkermodel.h"
#include "ui_markerwidget.h"

#include <QComboBox>
#include <QHeaderView>

namespace {

constexpr int traceColumn = 1;
constexpr int frequencyColumn = 2;
// The last one: it stretches over what the others leave.
constexpr int dataColumn = 3;
// The column of the trace model that holds a trace's name.
constexpr int traceNameColumn = 2;
// What a marker on a measured trace typically shows in its number, frequency and data columns.
const QString typicalNumber = "10";
const QString typicalTrace = "Trace #10";
const QString typicalFrequency = "2.15000GHz";
const QString typicalData = "-102.9db@-179.5";

}

MarkerWidget::MarkerWidget(TraceMarkerModel &model, QWidget *parent)
    : QWidget(parent), ui(new Ui::MarkerWidget), model(model),
      chooserDelegate(new TraceChooserDelegate(this)),
      frequencyDelegate(new TraceFrequencyDelegate(this))
{
    ui->setupUi(this);
    ui->tableView->setModel(&model);
    ui->tableView->setItemDelegateForColumn(traceColumn, chooserDelegate);
    ui->tableView->setItemDelegateForColumn(frequencyColumn, frequencyDelegate);
    // The number, trace and frequency take what they show; the data, stretched, gets the rest.
    // The header follows the contents only when asked: new rows and changed texts do not ask.
    ui->tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->tableView->setMinimumWidth(typicalRowWidth());
    connect(&model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &topLeft) {
        if (topLeft.column() <= frequencyColumn) {
            fitColumnsToContents();
        }
    });
    auto &traces = model.getModel();
    connect(&traces, &TraceModel::traceAdded, this, &MarkerWidget::updatePersistentEditors);
    connect(&traces, &TraceModel::traceRemoved, this, &MarkerWidget::updatePersistentEditors);
    // The choosers list the trace names, so a renamed trace needs them rebuilt too.
    connect(&traces, &TraceModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                if (topLeft.column() <= traceNameColumn &&
                    bottomRight.column() >= traceNameColumn) {
                    updatePersistentEditors();
                }
            });
    enableAdd();
}

MarkerWidget::~MarkerWidget()
{
    delete ui;
}

void MarkerWidget::on_bAdd_clicked()
{
    auto marker = model.createDefaultMarker();
    model.addMarker(marker);
    // The new row has no open editor yet.
    updatePersistentEditors();
}

void MarkerWidget::on_bDelete_clicked()
{
    const auto current = ui->tableView->currentIndex();
    // Without a current cell row() is -1, which the cast would turn into a huge index.
    if (current.isValid()) {
        model.removeMarker(static_cast<unsigned int>(current.row()), true);
    }
}

void MarkerWidget::updatePersistentEditors(Trace *)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto cell = model.index(row, traceColumn);
        ui->tableView->closePersistentEditor(cell);
        ui->tableView->openPersistentEditor(cell);
    }
    fitColumnsToContents();
    enableAdd();
}

void MarkerWidget::fitColumnsToContents()
{
    for (int column = 0; column < dataColumn; ++column) {
        ui->tableView->resizeColumnToContents(column);
    }
}

// However the dock shares its row with others, a typical marker shows all its columns.
int MarkerWidget::typicalRowWidth() const
{
    QComboBox chooser;
    chooser.addItem(typicalTrace);
    const auto metrics = ui->tableView->fontMetrics();
    // An item's text keeps a margin on either side, and a grid line separates the columns.
    const int padding = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 1;
    int width = chooser.sizeHint().width() + 2 * ui->tableView->frameWidth();
    for (const auto &text : {typicalNumber, typicalFrequency, typicalData}) {
        width += metrics.horizontalAdvance(text) + padding;
    }
    return width;
}

void MarkerWidget::enableAdd()
{
    ui->bAdd->setEnabled(!model.getModel().getTraces().empty());
}
