/*
 * Flags a marker as being edited while its cell editor is open, so that the marker table can leave
 * the frequency column alone meanwhile. The flag goes up when the editor is created and comes down
 * on commit or when the editor is destroyed.
 */
#include "Traces/tracefrequencydelegate.h"

#include "Traces/tracemarkermodel.h"

namespace {

// The index must come straight from a TraceMarkerModel; for an index of a proxy model the cast
// gives null.
TraceMarker *markerOf(const QModelIndex &index)
{
    return qobject_cast<const TraceMarkerModel *>(index.model())->marker(index.row());
}

}

QWidget *TraceFrequencyDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                              const QModelIndex &index) const
{
    TraceMarker *marker = markerOf(index);
    marker->setEditing(true);
    auto editor = QStyledItemDelegate::createEditor(parent, option, index);
    // A cancelled edit never reaches setModelData; the editor goes away either way.
    connect(editor, &QObject::destroyed, marker, [marker]() { marker->setEditing(false); });
    return editor;
}

void TraceFrequencyDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                          const QModelIndex &index) const
{
    // Cleared before the value is stored, so that the refresh set off by a new frequency covers
    // the frequency column again.
    markerOf(index)->setEditing(false);
    QStyledItemDelegate::setModelData(editor, model, index);
}
