/*
 * Lets a list of new traces be renamed, recoloured or left out before they enter a trace model.
 * Edits change only the parameter rows; the traces themselves stay untouched until import applies
 * the rows and gives the traces away. Both vectors run in parallel, so entry i of one always
 * describes entry i of the other.
 */
#include "Traces/traceparametermodel.h"

#include "Traces/trace.h"

namespace {

// The order matters: setData refreshes everything from the import cell to the name cell, and the
// import dialog refers to the colour column by its number.
enum Column
{
    ParameterColumn = 0,
    ImportColumn = 1,
    ColorColumn = 2,
    NameColumn = 3,
    ColumnCount = 4,
};

}

TraceParameterModel::TraceParameterModel(std::vector<Trace *> traces, QString prefix,
                                         QObject *parent)
    : QAbstractTableModel(parent), traces(std::move(traces))
{
    int hue = 0;
    // The parameter of the same name has been moved from, so the member must be named through
    // this.
    for (auto t : this->traces) {
        params.push_back({true, t->name(), prefix + t->name(), QColor::fromHsl(hue, 250, 128)});
        // Steps 30 degrees round the colour circle: 0, 30 and so on to 330. The thirteenth trace
        // starts again at 0.
        hue = (hue + 30) % 360;
    }
}

TraceParameterModel::~TraceParameterModel()
{
    for (auto t : traces) {
        delete t;
    }
}

// Each trace either goes to the model, which then owns it, or is deleted. The reset makes views
// drop their indexes, since all rows vanish at once.
void TraceParameterModel::import(TraceModel &model)
{
    beginResetModel();
    for (std::size_t i = 0; i < traces.size(); ++i) {
        if (params[i].enabled) {
            // Colour and name are set before the trace is added, so receivers of traceAdded see
            // the final ones.
            traces[i]->setColor(params[i].color);
            traces[i]->setName(params[i].name);
            model.addTrace(traces[i]);
        } else {
            delete traces[i];
        }
    }
    // The destructor deletes whatever is still listed, so traces given away must leave the list
    // here.
    traces.clear();
    params.clear();
    endResetModel();
}

int TraceParameterModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(params.size());
}

int TraceParameterModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TraceParameterModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= params.size()) {
        return QVariant();
    }
    const auto &p = params[index.row()];
    switch (index.column()) {
    case ParameterColumn:
        return role == Qt::DisplayRole ? QVariant(p.trace) : QVariant();
    case ImportColumn:
        return role == Qt::CheckStateRole ? QVariant(p.enabled ? Qt::Checked : Qt::Unchecked)
                                          : QVariant();
    case ColorColumn:
        if (role == Qt::BackgroundRole || role == Qt::EditRole) {
            // A row left out shows grey, but its chosen colour stays stored and returns when the
            // row is ticked again.
            return p.enabled ? p.color : QColor(Qt::gray);
        }
        return QVariant();
    case NameColumn:
        return role == Qt::DisplayRole || role == Qt::EditRole ? QVariant(p.name) : QVariant();
    default:
        return QVariant();
    }
}

// Accepts a tick in the import column and edits of colour and name; any other pairing of column
// and role is refused with false and no signal.
bool TraceParameterModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= params.size()) {
        return false;
    }
    auto &p = params[index.row()];
    if (index.column() == ImportColumn && role == Qt::CheckStateRole) {
        // Only a full tick counts; a partly checked state switches the row off.
        p.enabled = value.toInt() == Qt::Checked;
        // The colour and name cells look and behave differently for a row left out.
        emit dataChanged(index, this->index(index.row(), NameColumn));
        return true;
    }
    if (index.column() == ColorColumn && role == Qt::EditRole) {
        p.color = value.value<QColor>();
    } else if (index.column() == NameColumn && role == Qt::EditRole) {
        p.name = value.toString();
    } else {
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

QVariant TraceParameterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QVariant();
    }
    switch (section) {
    case ParameterColumn:
        return "Parameter";
    case ImportColumn:
        return "Import";
    case ColorColumn:
        return "Color";
    case NameColumn:
        return "Tracename";
    default:
        return QVariant();
    }
}

Qt::ItemFlags TraceParameterModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= params.size()) {
        return Qt::NoItemFlags;
    }
    // Colour and name can be changed only while the row is ticked. The import cell stays enabled
    // regardless, or a row could not be ticked again.
    const Qt::ItemFlags enabledWhenImported =
        params[index.row()].enabled ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    switch (index.column()) {
    case ParameterColumn:
        return Qt::ItemIsEnabled;
    case ImportColumn:
        return Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    case ColorColumn:
        return enabledWhenImported;
    case NameColumn:
        // The editable flag may stay on for a row left out, since views don't open an editor on a
        // disabled item.
        return Qt::ItemIsEditable | enabledWhenImported;
    default:
        return Qt::NoItemFlags;
    }
}
