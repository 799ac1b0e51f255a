#pragma once

// The search page's first fill, started on its own thread as soon as the window has its archive: the stored
// categories and the records listed at start are read while the window builds its pages, and the page takes them
// when the window's construction comes to its first refresh.

#include "core/archive.h"

#include <QString>
#include <QStringList>
#include <QThread>

#include <exception>
#include <vector>

namespace tamsel {

// The texts a search runs with.
struct SearchArguments {
    QString query;
    QString category;
    QString start;
    QString end;

    bool operator==(const SearchArguments&) const = default;
};

class FirstSearch final : public QThread {
    Q_OBJECT
public:
    // Starts reading at once, over a copy of `archive`.
    FirstSearch(const Archive& archive, SearchArguments arguments);
    // Waits: a running thread must never be destroyed.
    ~FirstSearch() override;

    // True when a search of `db` with `arguments` would give what this one read.
    bool answers(const QString& db, const SearchArguments& arguments) const;
    bool reads(const QString& db) const { return db == archive_.db; }

    // Each waits for the end; an error of the reading is thrown here, as the search would have thrown it.
    QStringList categories();
    std::vector<PhotoRecord> take_records();

protected:
    void run() override;

private:
    const Archive archive_;
    const SearchArguments arguments_;
    QStringList categories_;
    std::vector<PhotoRecord> records_;
    std::exception_ptr error_;
};

}  // namespace tamsel
