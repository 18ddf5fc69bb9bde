/*
 * Declares an item delegate that edits cells with its own widget: createEditor makes it,
 * setEditorData fills it from the model, setModelData writes the choice back.
 */
#pragma once

#include <QStyledItemDelegate>

class TraceChooserDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
};
