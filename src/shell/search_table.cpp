#include "shell/search_table.h"

#include "shell/search_helpers.h"

#include <QRunnable>
#include <QThreadPool>

#include <exception>
#include <memory>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

// A replaced record list, freed on a pool thread: tens of thousands of records cost the GUI thread milliseconds to
// free, for nothing the user sees.
class Release final : public QRunnable {
public:
    void run() override { std::vector<PhotoRecord>().swap(records); }

    std::vector<PhotoRecord> records;
};

}  // namespace

SearchTableModel::SearchTableModel(std::vector<PhotoRecord>& records, const QHash<QString, QString>& audit_status,
                                   QObject* parent)
    : QAbstractTableModel(parent), records_(records), audit_status_(audit_status)
{
}

void SearchTableModel::set_records(std::vector<PhotoRecord> records)
{
    // Made first, so that nothing can fail once the reset has begun.
    auto release = records_.empty() ? nullptr : std::make_unique<Release>();
    beginResetModel();
    if (release) {
        release->records.swap(records_);
    }
    records_ = std::move(records);
    parsed_.clear();
    endResetModel();
    if (QThreadPool* pool = release ? QThreadPool::globalInstance() : nullptr) {
        // The pool deletes the task when it has run, and waits for its tasks when the program ends.
        pool->start(release.release());
    }
}

int SearchTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

int SearchTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : COLUMNS;
}

const SearchTableModel::DetailCells& SearchTableModel::detail_cells(const QString& details) const
{
    auto known = parsed_.constFind(details);
    if (known == parsed_.cend()) {
        const json::Object parsed = search::parse_details(details);
        known = parsed_.insert(details,
                               {search::shown_source(parsed), search::shown_area(parsed), search::detail_week(parsed)});
    }
    return *known;
}

QString SearchTableModel::cell(const PhotoRecord& record, int column) const
{
    switch (column) {
        case 0:
            return record.day;
        case 1:
            return record.category;
        case 2:
            return detail_cells(record.details).source;
        case 3:
            return detail_cells(record.details).area;
        case 4:
            return detail_cells(record.details).week;
        case 5:
            return search::status_of(audit_status_, record.id);
        case 6:
            return search::last_component(record.path);
        default:
            return {};
    }
}

QVariant SearchTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(records_.size()) || index.column() >= COLUMNS) {
        return {};
    }
    const PhotoRecord& record = records_[static_cast<std::size_t>(index.row())];
    // Asked for while painting: nothing may escape.
    try {
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
                return cell(record, index.column());
            case Qt::ToolTipRole:
                // Composed when shown: few of tens of thousands of rows are ever hovered.
                return search::tooltip_markup(search::row_tooltip(
                    record.original, search::parse_details(record.details), record.note, record.path));
            default:
                return {};
        }
    } catch (const std::exception&) {
        return {};
    }
}

QVariant SearchTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QString labels[COLUMNS] = {u"材料日期"_s, u"功能"_s, u"数据来源"_s, u"负责区域"_s,
                                            u"周次"_s,     u"状态"_s, u"文件名"_s};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < COLUMNS) {
        return labels[section];
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags SearchTableModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

}  // namespace tamsel
