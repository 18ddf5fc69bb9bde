/*
 * Item delegate for a marker table that ties each marker's editing flag to the life of its cell
 * editor.
 */
#pragma once

#include <QStyledItemDelegate>

class TraceFrequencyDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
};
