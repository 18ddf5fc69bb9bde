#include "screenfit.h"

#include <QBoxLayout>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>

namespace {

// The rest is left to the window frame and its title bar.
QSize usableSize(const QWidget *window)
{
    return window->screen()->availableGeometry().size() * 0.95;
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

}

void ScreenFit::LimitSize(QWidget *window)
{
    window->resize(window->size().boundedTo(usableSize(window)));
}

QScrollArea *ScreenFit::ScrollContents(QWidget *window, QLayout *contents)
{
    const QSize minimum = window->minimumSizeHint();
    QSize size = window->size().expandedTo(minimum);
    auto area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(new QWidget);
    putInPlaceOf(contents, window, area);

    // A scroll bar needed in one direction should not bring the other one with it.
    const QSize usable = usableSize(window);
    const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (minimum.width() > usable.width()) {
        size.rheight() += bar;
    }
    if (minimum.height() > usable.height()) {
        size.rwidth() += bar;
    }
    window->resize(size.boundedTo(usable));
    return area;
}
