#include "tilewidget.h"

#include "Traces/tracebodeplot.h"
#include "Traces/tracesmithchart.h"
#include "tilescrollarea.h"
#include "ui_tilewidget.h"

#include <QGridLayout>
#include <QSplitter>

TileWidget::TileWidget(TraceModel &model, QWidget *parent)
    : QWidget(parent), ui(new Ui::TileWidget), splitter(nullptr), isSplit(false), parent(nullptr),
      child1(nullptr), child2(nullptr), hasContent(false), content(nullptr), model(model)
{
    setupForm();
    ui->bClose->hide();
    scrollWhenTooSmall();
}

// Here parent is the tile above in the tree, not the Qt parent; the latter is set when the
// splitter adds this widget.
TileWidget::TileWidget(TraceModel &model, TileWidget &parent)
    : QWidget(nullptr), ui(new Ui::TileWidget), splitter(nullptr), isSplit(false), parent(&parent),
      child1(nullptr), child2(nullptr), hasContent(false), content(nullptr), model(model)
{
    setupForm();
}

TileWidget::~TileWidget()
{
    // Child tiles, splitter and plot sit below this widget and are destroyed by Qt's parent
    // ownership.
    delete ui;
}

void TileWidget::setupForm()
{
    ui->setupUi(this);
    auto layout = new QGridLayout(ui->ContentPage);
    layout->setContentsMargins(0, 0, 0, 0);
    ui->stack->setCurrentWidget(ui->TilePage);
}

void TileWidget::scrollWhenTooSmall()
{
    // Plots and choosers stop shrinking at a size of their own; however deeply the tiles are
    // split, their area scrolls instead of making the window larger than the screen.
    ui->verticalLayout->removeWidget(ui->stack);
    ui->verticalLayout->addWidget(new TileScrollArea(ui->stack));
}

// Qt::Vertical stacks the children, so Child1 is above Child2.
void TileWidget::splitVertically()
{
    split(Qt::Vertical);
}

void TileWidget::splitHorizontally()
{
    split(Qt::Horizontal);
}

void TileWidget::split(Qt::Orientation orientation)
{
    if (isSplit) {
        return;
    }
    isSplit = true;
    splitter = new QSplitter(orientation);
    split();
}

void TileWidget::split()
{
    splitter->setHandleWidth(0);
    child1 = new TileWidget(model, *this);
    child2 = new TileWidget(model, *this);
    splitter->addWidget(child1);
    splitter->addWidget(child2);
    ui->ContentPage->layout()->addWidget(splitter);
    ui->stack->setCurrentWidget(ui->ContentPage);
}

void TileWidget::setPlot(TracePlot *plot)
{
    // A tile in use ignores the plot, which then stays with the caller.
    if (!isSplit && !hasContent) {
        setContent(plot);
    }
}

void TileWidget::setContent(TracePlot *plot)
{
    content = plot;
    hasContent = true;
    ui->ContentPage->layout()->addWidget(plot);
    ui->stack->setCurrentWidget(ui->ContentPage);
    connect(plot, &TracePlot::deleted, this, &TileWidget::traceDeleted);
}

void TileWidget::closeTile()
{
    if (!parent) {
        return;
    }
    TileWidget &p = *parent;
    TileWidget &sibling = p.child1 == this ? *p.child2 : *p.child1;
    // This may run in the slot of this tile's own "Close Tile" button: leave the tree now, be
    // destroyed once control is back in the event loop.
    hide();
    // This calls QWidget::setParent and leaves the member parent alone. It takes the tile out of
    // the splitter that takeOver() deletes, which would otherwise destroy the tile while its slot
    // is running.
    setParent(nullptr);
    deleteLater();

    p.takeOver(sibling);
}

// If this tile holds A and B, and B is split into C and D, closing A leaves this tile with B's
// splitter and C and D as its children.
void TileWidget::takeOver(TileWidget &child)
{
    // Deleted last, because the child's splitter or plot stays inside it until addWidget reparents
    // it here.
    QSplitter *old = splitter;
    splitter = nullptr;
    isSplit = false;
    child1 = child2 = nullptr;
    if (child.isSplit) {
        isSplit = true;
        splitter = child.splitter;
        child1 = child.child1;
        child2 = child.child2;
        // Without this, closing a grandchild later would reach the deleted child.
        child1->parent = this;
        child2->parent = this;
        child.splitter = nullptr;
        child.isSplit = false;
        child.child1 = child.child2 = nullptr;
        ui->ContentPage->layout()->addWidget(splitter);
    } else if (child.hasContent) {
        TracePlot *plot = child.content;
        // Only the tile that holds the plot may react to its deletion; setContent() connects this
        // one.
        disconnect(plot, &TracePlot::deleted, &child, &TileWidget::traceDeleted);
        child.content = nullptr;
        child.hasContent = false;
        setContent(plot);
    } else {
        showChooser();
    }
    // The old splitter holds the emptied child.
    delete old;
}

void TileWidget::showChooser()
{
    ui->stack->setCurrentWidget(ui->TilePage);
}

void TileWidget::on_bSmithchart_clicked()
{
    setContent(new TraceSmithChart(model));
}

void TileWidget::on_bBodeplot_clicked()
{
    setContent(new TraceBodePlot(model));
}

void TileWidget::traceDeleted(TracePlot *)
{
    // Merely forgets the plot; with hasContent false, setPlot() accepts another.
    showChooser();
    hasContent = false;
    content = nullptr;
}
