#pragma once

#include "Traces/tracemodel.h"
#include "Traces/traceplot.h"

#include <QWidget>

namespace Ui {
class TileWidget;
}

class QSplitter;

// A tile of the plot area: empty (offering a chooser of plot kinds), holding one plot, or split
// in two child tiles.
class TileWidget : public QWidget
{
    Q_OBJECT
public:
    TileWidget(TraceModel &model, QWidget *parent = nullptr);
    ~TileWidget() override;

    // Upper or left child after a split; null while the tile is not split.
    TileWidget *Child1() { return child1; }
    TileWidget *Child2() { return child2; }

public slots:
    void splitVertically();
    void splitHorizontally();
    void closeTile();
    void setPlot(TracePlot *plot);

private slots:
    void on_bSmithchart_clicked();
    void on_bBodeplot_clicked();
    void traceDeleted(TracePlot *plot);

private:
    TileWidget(TraceModel &model, TileWidget &parent);

    void setupForm();
    // Only the root tile needs this: it holds all the others.
    void scrollWhenTooSmall();
    void split(Qt::Orientation orientation);
    void split();
    void setContent(TracePlot *plot);
    // Takes over the children, the plot or the emptiness of the given child, which is left
    // without them.
    void takeOver(TileWidget &child);
    void showChooser();

    Ui::TileWidget *ui;
    QSplitter *splitter;
    bool isSplit;
    TileWidget *parent;
    TileWidget *child1;
    TileWidget *child2;
    bool hasContent;
    TracePlot *content;
    TraceModel &model;
};
