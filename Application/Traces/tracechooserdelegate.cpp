/*
 * Lets the user choose a marker's trace from a combo box in a table cell. Each entry carries the
 * Trace pointer as its data; loading searches for that pointer and committing hands it to the
 * model, so traces with equal names stay distinct.
 */
#include "Traces/tracechooserdelegate.h"

#include "Traces/tracemarkermodel.h"

#include <QComboBox>

namespace {

const TraceMarkerModel *markerModel(const QModelIndex &index)
{
    // The cast gives null for any other model, a proxy included, so the view must show
    // TraceMarkerModel directly.
    return qobject_cast<const TraceMarkerModel *>(index.model());
}

}

QWidget *TraceChooserDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                            const QModelIndex &index) const
{
    auto chooser = new QComboBox(parent);
    for (auto t : markerModel(index)->getModel().getTraces()) {
        chooser->addItem(t->name(), QVariant::fromValue(t));
    }
    // Losing the focus makes the view commit, so a choice takes effect without further clicks.
    connect(chooser, qOverload<int>(&QComboBox::currentIndexChanged), chooser,
            [chooser]() { chooser->clearFocus(); });
    return chooser;
}

void TraceChooserDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto chooser = static_cast<QComboBox *>(editor);
    Trace *current = markerModel(index)->marker(index.row())->trace();
    const int entry = chooser->findData(QVariant::fromValue(current));
    // findData returns -1 if the marker's trace is not listed; the box then stays as it was
    // filled.
    if (entry >= 0) {
        chooser->setCurrentIndex(entry);
    }
}

void TraceChooserDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                        const QModelIndex &index) const
{
    auto chooser = static_cast<QComboBox *>(editor);
    model->setData(index, chooser->currentData(), Qt::EditRole);
}
