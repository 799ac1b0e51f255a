#pragma once

// The search page's result table as a model over the page's record list: a cell's text and a row's tooltip are
// computed when the view asks for them, so listing the whole archive costs little more than the search itself.

#include "core/archive.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>

#include <vector>

namespace tamsel {

class SearchTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int COLUMNS = 7;

    // Lists `records` (row i shows element i) with the statuses of `audit_status`; both belong to the page and
    // outlive the model.
    SearchTableModel(std::vector<PhotoRecord>& records, const QHash<QString, QString>& audit_status,
                     QObject* parent = nullptr);

    // Replaces the page's records with `records`: one reset of the model, which also clears the current row. The
    // replaced records are freed on a pool thread.
    void set_records(std::vector<PhotoRecord> records);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // The three columns taken from a record's details.
    struct DetailCells {
        QString source;
        QString area;
        QString week;
    };
    // Parsed once per distinct details text of the listed records; keyed by the text itself, so a refresh that
    // changes a record's details can never show the old cells.
    const DetailCells& detail_cells(const QString& details) const;
    QString cell(const PhotoRecord& record, int column) const;

    std::vector<PhotoRecord>& records_;
    const QHash<QString, QString>& audit_status_;
    mutable QHash<QString, DetailCells> parsed_;
};

}  // namespace tamsel
