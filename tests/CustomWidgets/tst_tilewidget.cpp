/*
 * Drives a tree of tiles through button clicks and direct calls, then checks which stacked page a
 * tile shows, what its content page holds and where the plots land in the window. The small
 * helpers find widgets by object name and class, so the tests depend on those names and on plots
 * and splitters being direct children of the content page. Every test starts from a shown, unsplit
 * root over a fresh model with two live traces. Closed tiles and plots may be deleted only through
 * posted events, so tests let those run before checking that a pointer has cleared.
 */
#include "../Traces/plottesting.h"
#include "screenfitting.h"
#include "testmain.h"

#include "CustomWidgets/tilewidget.h"
#include "Traces/tracebodeplot.h"
#include "Traces/tracesmithchart.h"

#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>

#include <memory>

using namespace PlotTesting;

namespace {

// Object name of the page in front: "TilePage" for the chooser, "ContentPage" once the tile is
// split or holds a plot. The tile must have a stack of that name, as the pointer is used
// unchecked.
QString page(TileWidget *tile)
{
    return tile->findChild<QStackedWidget *>("stack")->currentWidget()->objectName();
}

// The plot a tile itself holds, not one of its subtree.
TracePlot *plotOf(TileWidget *tile)
{
    auto content = tile->findChild<QWidget *>("ContentPage");
    // The empty name matches any plot. In a split tile the plots sit below the splitter, so the
    // search limited to direct children returns null there, as it does for a tile without a plot.
    return content->findChild<TracePlot *>(QString(), Qt::FindDirectChildrenOnly);
}

// Null for a tile that is not split. Looking at direct children only keeps a splitter nested in a
// child tile from being taken for this tile's own.
QSplitter *splitterOf(TileWidget *tile)
{
    auto content = tile->findChild<QWidget *>("ContentPage");
    return content->findChild<QSplitter *>(QString(), Qt::FindDirectChildrenOnly);
}

// Searches the whole subtree, and the same names occur in every tile. Ask the unsplit tile itself,
// since from a split one the match could belong to a child.
QPushButton *button(TileWidget *tile, const QString &name)
{
    return tile->findChild<QPushButton *>(name);
}

}

// Qt Test runs each private slot as a test, with init and cleanup around every one and around
// every data row; a slot ending in _data supplies the rows for the test it is named after.
class TestTileWidget : public QObject
{
    Q_OBJECT

private:
    // Tiles and plots are built on a reference to the model, so it has to outlive them. Declared
    // first, it is also destroyed last.
    std::unique_ptr<TraceModel> model;
    std::unique_ptr<TileWidget> root;

    // Lets tiles and plots closed in the last step go.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Clicks as a user does, then lets the change climb to the root's layout, which it does one
    // level of widgets per pass of the event loop; no tree here is a hundred levels deep.
    static void click(QPushButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        for (int pass = 0; pass < 100; pass++) {
            QCoreApplication::processEvents();
        }
    }

private slots:
    void init()
    {
        model = std::make_unique<TraceModel>(nullptr);
        // The order fixes the indexes the tests use: trace(0) is S11 and trace(1) is S21.
        model->addTrace(liveTrace("S11", Qt::yellow, Trace::LiveParameter::S11));
        model->addTrace(liveTrace("S21", Qt::blue, Trace::LiveParameter::S21));
        root = std::make_unique<TileWidget>(*model);
        // networkAnalyzerLayout derives its smallest accepted plot size from these numbers.
        root->resize(800, 600);
        root->show();
    }

    void cleanup()
    {
        // The tiles go first, then whatever still waits for deferred deletion, and only then the
        // traces and the model that those widgets refer to.
        root.reset();
        settle();
        empty(*model);
        model.reset();
    }

    void rootShowsChooserWithoutClose()
    {
        QCOMPARE(page(root.get()), QString("TilePage"));
        // isHidden looks at the button's own state, whereas isVisible below also needs every
        // ancestor to be shown.
        QVERIFY(button(root.get(), "bClose")->isHidden());
        QVERIFY(!root->Child1());
        QVERIFY(!root->Child2());
        for (auto name : {"bSmithchart", "bBodeplot", "bSplitV", "bSplitH"}) {
            QVERIFY(button(root.get(), name)->isVisible());
        }
        QVERIFY(!button(root.get(), "bSplitV")->icon().isNull());
    }

    void splitsVerticallyAndHorizontally_data()
    {
        QTest::addColumn<bool>("vertical");
        QTest::newRow("vertical") << true;
        QTest::newRow("horizontal") << false;
    }

    void splitsVerticallyAndHorizontally()
    {
        QFETCH(bool, vertical);
        QTest::mouseClick(button(root.get(), vertical ? "bSplitV" : "bSplitH"), Qt::LeftButton);
        QCOMPARE(page(root.get()), QString("ContentPage"));
        auto splitter = splitterOf(root.get());
        QVERIFY(splitter);
        QCOMPARE(splitter->orientation(), vertical ? Qt::Vertical : Qt::Horizontal);
        QCOMPARE(splitter->handleWidth(), 0);
        QCOMPARE(splitter->widget(0), root->Child1());
        QCOMPARE(splitter->widget(1), root->Child2());
        QVERIFY(!button(root->Child1(), "bClose")->isHidden());
        QCOMPARE(page(root->Child2()), QString("TilePage"));
        // Both geometries are relative to the splitter, so they compare directly. QRect's bottom
        // and right are the last pixel inside, so touching tiles pass: rows 0 to 299 end at 299,
        // below the next top of 300.
        if (vertical) {
            QVERIFY(root->Child1()->geometry().bottom() < root->Child2()->geometry().top());
        } else {
            QVERIFY(root->Child1()->geometry().right() < root->Child2()->geometry().left());
        }
    }

    // Two choosers in a quarter of a small screen: the tile may become smaller than its chooser,
    // whose buttons keep their size and scroll into view.
    void chooserScrollsInATileSmallerThanItself()
    {
        root->splitVertically();
        auto tile = root->Child1();
        root->resize(200, 160);
        // With a handle of width 0 the 160 pixels divide into two halves of 80. The layout may
        // need some passes of the event loop to get there, hence the retry.
        QTRY_COMPARE(tile->height(), 80);
        auto area = tile->findChild<QScrollArea *>();
        QVERIFY(area);
        // Confirms that the chooser really needs more than the tile's 80 pixels; otherwise the
        // checks below would pass without any scrolling.
        QVERIFY(area->widget()->minimumSizeHint().height() > 80);
        for (auto name : {"bSmithchart", "bBodeplot", "bSplitV", "bSplitH", "bClose"}) {
            auto b = button(tile, name);
            QVERIFY(b->height() >= b->sizeHint().height());
            QVERIFY(b->width() >= b->sizeHint().width());
            QVERIFY2(scrolledIntoView(*area, *b), name);
        }
    }

    // A root smaller than its tiles grows to them: nothing scrolls that the screen could show.
    void rootGrowsToItsTiles_data()
    {
        QTest::addColumn<QString>("split");
        QTest::newRow("side by side") << "bSplitH";
        QTest::newRow("one above the other") << "bSplitV";
    }

    void rootGrowsToItsTiles()
    {
        QFETCH(QString, split);
        root->resize(120, 90);
        click(button(root.get(), split));
        click(button(root->Child1(), "bBodeplot"));
        click(button(root->Child2(), "bSmithchart"));
        // The root's own scroll area; a recursive search could return one that belongs to a
        // chooser further down.
        auto area = root->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(area);
        for (auto tile : {root->Child1(), root->Child2()}) {
            QVERIFY(shownWhole(*area, *plotOf(tile)));
        }
    }

    // However deeply split, the root asks for no more than its screen holds below a title bar;
    // every plot keeps its own smallest size and scrolls into view.
    void deepSplitsScrollWithinTheScreen()
    {
        root->resize(300, 200);
        TileWidget *tile = root.get();
        // Even rounds split vertically, odd ones horizontally. Each round puts a Bode plot in the
        // first half and goes on in the second, so eight rounds and the final Smith chart make the
        // nine plots counted below.
        for (int split = 0; split < 8; split++) {
            click(button(tile, split % 2 ? "bSplitH" : "bSplitV"));
            click(button(tile->Child1(), "bBodeplot"));
            tile = tile->Child2();
        }
        click(button(tile, "bSmithchart"));
        const QSize screen = root->screen()->availableGeometry().size() - QSize(0, 40);
        // Takes the larger of hint and explicit minimum in each dimension, as either may be the
        // one that limits the window.
        const QSize smallest = root->minimumSizeHint().expandedTo(root->minimumSize());
        QVERIFY2(smallest.width() <= screen.width() && smallest.height() <= screen.height(),
                 qPrintable(QString("%1 x %2").arg(smallest.width()).arg(smallest.height())));
        QVERIFY(root->width() <= screen.width() && root->height() <= screen.height());
        auto area = root->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(area);
        const auto plots = root->findChildren<TracePlot *>();
        QCOMPARE(plots.size(), 9);
        for (auto plot : plots) {
            const QSize smallest = plot->minimumSizeHint().expandedTo(plot->minimumSize());
            QVERIFY(plot->width() >= smallest.width());
            QVERIFY(plot->height() >= smallest.height());
        }
        // The innermost plot must start out at least partly out of view, or the scroll check after
        // it would prove nothing.
        QVERIFY(!shownWhole(*area, *plotOf(tile)));
        QVERIFY(scrolledIntoView(*area, *plotOf(tile)));
    }

    // Tab goes from button to button of the choosers and the plots; what scrolls them is no stop.
    void tabSkipsTheScrollAreas()
    {
        click(button(root.get(), "bSplitV"));
        click(button(root->Child1(), "bBodeplot"));
        // Keyboard focus exists only in an active window, and each key press below goes to
        // whichever widget has the focus at that moment.
        QApplication::setActiveWindow(root.get());
        QVERIFY(QTest::qWaitForWindowActive(root.get()));
        button(root->Child2(), "bSmithchart")->setFocus();
        for (int press = 0; press < 20; press++) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            auto focus = QApplication::focusWidget();
            QVERIFY2(!qobject_cast<QAbstractScrollArea *>(focus),
                     qPrintable(QString(focus->metaObject()->className()) + " has the focus"));
        }
    }

    void secondSplitChangesNothing()
    {
        root->splitVertically();
        auto child1 = root->Child1();
        // Asks for the other direction, so a split that was wrongly carried out would show in the
        // orientation as well as in a new first child.
        root->splitHorizontally();
        QCOMPARE(root->Child1(), child1);
        QCOMPARE(splitterOf(root.get())->orientation(), Qt::Vertical);
    }

    void chooserCreatesPlots()
    {
        root->splitHorizontally();
        QTest::mouseClick(button(root->Child1(), "bSmithchart"), Qt::LeftButton);
        QTest::mouseClick(button(root->Child2(), "bBodeplot"), Qt::LeftButton);
        QVERIFY(qobject_cast<TraceSmithChart *>(plotOf(root->Child1())));
        QVERIFY(qobject_cast<TraceBodePlot *>(plotOf(root->Child2())));
        QCOMPARE(page(root->Child1()), QString("ContentPage"));
        QVERIFY(plotOf(root->Child1())->isVisible());
    }

    void chosenBodePlotShowsTheAnnouncedSpan()
    {
        // No plot exists yet when the span is announced, so the Bode plot created later cannot
        // have received this signal itself.
        emit model->SpanChanged(950e6, 1050e6);
        root->setPlot(new TraceSmithChart(*model));
        auto plot = replaceByNewBodePlot(plotOf(root.get()));
        QVERIFY(plot);
        QCOMPARE(plotOf(root.get()), plot);
        QCOMPARE(frequencyAxis(plot).lowerBound(), 950e6);
        QCOMPARE(frequencyAxis(plot).upperBound(), 1050e6);
    }

    void setPlotIgnoredWhenSplitOrOccupied()
    {
        auto first = new TraceSmithChart(*model);
        root->setPlot(first);
        QCOMPARE(plotOf(root.get()), first);
        // Lives on the stack, so no tile may adopt it: a Qt parent deletes its children. The
        // missing parent shows that the refused plot was left with its creator.
        TraceSmithChart second(*model);
        root->setPlot(&second);
        QCOMPARE(plotOf(root.get()), first);
        QVERIFY(!second.parent());

        TileWidget other(*model);
        other.splitVertically();
        other.setPlot(&second);
        QVERIFY(!second.parent());
    }

    void closingPlotFromMenuBringsChooserBack()
    {
        root->setPlot(new TraceBodePlot(*model));
        QPointer<TracePlot> plot = plotOf(root.get());
        QVERIFY(useContextMenu(plot, "Close"));
        QCOMPARE(page(root.get()), QString("TilePage"));
        // The plot may outlive the menu action for a moment. The retry keeps the event loop
        // running, deferred deletions included, until the guarded pointer clears.
        QTRY_VERIFY(plot.isNull());
        root->setPlot(new TraceSmithChart(*model));
        QVERIFY(qobject_cast<TraceSmithChart *>(plotOf(root.get())));
        QCOMPARE(page(root.get()), QString("ContentPage"));
    }

    void closingHalfLiftsOtherPlot()
    {
        root->splitVertically();
        auto chart = new TraceSmithChart(*model);
        chart->enableTrace(model->trace(0), true);
        root->Child1()->setPlot(chart);
        root->Child2()->setPlot(new TraceBodePlot(*model));
        QPointer<TileWidget> closed = root->Child2();
        QTest::mouseClick(button(root->Child2(), "bClose"), Qt::LeftButton);
        settle();
        QVERIFY(closed.isNull());
        QVERIFY(!root->Child1());
        QVERIFY(!splitterOf(root.get()));
        // Compares pointers: the same chart has to move up into the root, not a copy of it.
        QCOMPARE(plotOf(root.get()), chart);
        QCOMPARE(page(root.get()), QString("ContentPage"));

        // The lifted plot keeps its traces, and closing it now empties the root.
        bool checked = false;
        // The callback only records the state of the first checkable entry, because a QVERIFY
        // inside it would return from the lambda and not from the test.
        QVERIFY(useContextMenu(chart, "Close", [&](QMenu *menu) {
            checked = checkableEntries(menu).value(0).second;
        }));
        QVERIFY(checked);
        QCOMPARE(page(root.get()), QString("TilePage"));
        settle();
    }

    void closingTileLiftsSplitSibling()
    {
        root->splitVertically();
        auto sibling = root->Child2();
        sibling->splitHorizontally();
        auto left = sibling->Child1();
        auto right = sibling->Child2();
        auto plot = new TraceSmithChart(*model);
        right->setPlot(plot);
        QPointer<TileWidget> gone = sibling;
        // The root loses its first half, so the split sibling dissolves into it: left and right
        // become the root's own children, and the root's orientation changes from vertical to the
        // sibling's horizontal.
        root->Child1()->closeTile();
        settle();
        QVERIFY(gone.isNull());
        QCOMPARE(root->Child1(), left);
        QCOMPARE(root->Child2(), right);
        QCOMPARE(splitterOf(root.get())->orientation(), Qt::Horizontal);
        QCOMPARE(splitterOf(root.get())->widget(1), right);
        QCOMPARE(plotOf(right), plot);

        // The lifted children now belong to the root.
        right->closeTile();
        // The remaining half, left, is an empty chooser, so there is nothing to lift and the root
        // falls back to its own chooser.
        settle();
        QVERIFY(!root->Child1());
        QCOMPARE(page(root.get()), QString("TilePage"));
    }

    void closingTileWithEmptySiblingEmptiesParent()
    {
        root->splitHorizontally();
        QPointer<TracePlot> plot = new TraceBodePlot(*model);
        root->Child1()->setPlot(plot);
        root->Child1()->closeTile();
        settle();
        // Unlike a lifted plot, one in the closed tile itself is deleted along with it.
        QVERIFY(plot.isNull());
        QVERIFY(!root->Child1());
        QVERIFY(!root->Child2());
        QVERIFY(!splitterOf(root.get()));
        QCOMPARE(page(root.get()), QString("TilePage"));
        // An emptied root has to be as usable as a new one, so it must accept another split.
        root->splitVertically();
        QVERIFY(root->Child1());
    }

    void closingRootDoesNothing()
    {
        // The root has no parent tile to hand its place to, so it must stay open with its chooser.
        root->closeTile();
        settle();
        QCOMPARE(page(root.get()), QString("TilePage"));
        QVERIFY(root->isVisible());
    }

    void networkAnalyzerLayout()
    {
        root->splitVertically();
        root->Child1()->splitHorizontally();
        root->Child2()->splitHorizontally();
        auto s11 = model->trace(0);
        auto s21 = model->trace(1);
        auto topLeft = new TraceSmithChart(*model);
        topLeft->enableTrace(s11, true);
        auto topRight = new TraceBodePlot(*model);
        topRight->enableTrace(s21, true);
        auto bottomLeft = new TraceBodePlot(*model);
        bottomLeft->enableTrace(s21, true);
        auto bottomRight = new TraceSmithChart(*model);
        bottomRight->enableTrace(s11, true);
        root->Child1()->Child1()->setPlot(topLeft);
        root->Child1()->Child2()->setPlot(topRight);
        root->Child2()->Child1()->setPlot(bottomLeft);
        root->Child2()->Child2()->setPlot(bottomRight);

        QCOMPARE(root->findChildren<TracePlot *>().size(), 4);
        const auto area = [this](TracePlot *p) {
            // The plots have different parents, so their positions are mapped to the root before
            // they are compared.
            return QRect(p->mapTo(root.get(), QPoint(0, 0)), p->size());
        };
        QVERIFY(area(topLeft).right() < area(topRight).left());
        QVERIFY(area(topLeft).bottom() < area(bottomLeft).top());
        QVERIFY(area(bottomLeft).right() < area(bottomRight).left());
        // Allows one pixel for rounding when a width is halved.
        QVERIFY(std::abs(area(topLeft).width() - area(bottomRight).width()) <= 1);
        // Half of the root's 800 by 600 is 400 by 300; the limits leave two pixels in each
        // direction.
        QVERIFY(area(topLeft).width() >= 398);
        QVERIFY(area(topLeft).height() >= 298);
        // The plots fill the tiles: no handle between them.
        QCOMPARE(area(topRight).left(), area(topLeft).right() + 1);
    }
};

VNA_TEST_MAIN(TestTileWidget)
#include "tst_tilewidget.moc"
