#include "screenfit.h"

#include <QBoxLayout>
#include <QEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>

namespace {

// The rest is left to the window frame and its title bar.
QSize usableSize(const QWidget *window)
{
    return window->screen()->availableGeometry().size() * 0.95;
}

// A scroll bar needed in one direction takes room from the other one, which should not need a
// bar of its own because of it.
QSize scrollBarsFor(QSize need, QSize room, const QWidget *window)
{
    const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return {need.height() > room.height() ? bar : 0, need.width() > room.width() ? bar : 0};
}

// The scroll area takes the layout's place in the window, with the layout's stretch.
void putInPlaceOf(QLayout *contents, QWidget *window, QScrollArea *area)
{
    if (contents == window->layout()) {
        area->widget()->setLayout(contents);
        auto outer = new QVBoxLayout(window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(area);
        return;
    }
    auto parent = qobject_cast<QBoxLayout *>(contents->parent());
    Q_ASSERT(parent);
    const int index = parent->indexOf(contents);
    const int stretch = parent->stretch(index);
    parent->takeAt(index);
    contents->setParent(nullptr);
    // Nested, it had no margins of its own; the window's margins still surround the scroll area.
    contents->setContentsMargins(0, 0, 0, 0);
    area->widget()->setLayout(contents);
    parent->insertWidget(index, area, stretch);
}

// Contents that grow once shown (a page that gains a row) widen or heighten the window with them,
// as far as the screen allows, instead of bringing up a scroll bar. A size the user gave the
// window stays as long as the contents keep theirs.
class GrowWithContents : public QObject
{
public:
    GrowWithContents(QWidget *window, QScrollArea *area)
        : QObject(area), window(window), area(area), need(area->widget()->minimumSizeHint())
    {
        area->widget()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The contents' own layout has taken the request already, so their size hint is new.
        if (event->type() == QEvent::LayoutRequest && window->isVisible()) {
            follow();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void follow()
    {
        const QSize now = area->widget()->minimumSizeHint();
        const bool grew = now.width() > need.width() || now.height() > need.height();
        need = now;
        if (!grew) {
            return;
        }
        const QSize usable = usableSize(window);
        // What the area could get from the largest window the screen allows.
        const QSize room = area->size() + usable - window->size();
        const QSize wanted = now + scrollBarsFor(now, room, window);
        const QSize size = window->size() + (wanted - area->size()).expandedTo(QSize(0, 0));
        window->resize(size.boundedTo(usable).expandedTo(window->size()));
    }

    QWidget *window;
    QScrollArea *area;
    QSize need;
};

}

void ScreenFit::LimitSize(QWidget *window)
{
    window->resize(window->size().boundedTo(usableSize(window)));
}

QScrollArea *ScreenFit::ScrollContents(QWidget *window, QLayout *contents)
{
    const QSize minimum = window->minimumSizeHint();
    auto area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(new QWidget);
    putInPlaceOf(contents, window, area);

    const QSize usable = usableSize(window);
    const QSize size = window->size().expandedTo(minimum) + scrollBarsFor(minimum, usable, window);
    window->resize(size.boundedTo(usable));
    new GrowWithContents(window, area);
    return area;
}
