#pragma once

// The search page's first fill, started on two threads of its own as soon as the window has its archive: the
// stored categories and the records listed at start are read while the window builds its pages, and the page
// takes them when the window's construction comes to its first refresh.

#include "core/archive.h"

#include <QString>
#include <QStringList>
#include <QThread>

#include <exception>
#include <functional>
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

class FirstSearch final {
public:
    // Starts both readings at once, over a copy of `archive`.
    FirstSearch(const Archive& archive, SearchArguments arguments);
    FirstSearch(const FirstSearch&) = delete;
    FirstSearch& operator=(const FirstSearch&) = delete;
    // Waits: a running thread must never be destroyed.
    ~FirstSearch();

    // True when a search of `db` with `arguments` would give what this one read.
    bool answers(const QString& db, const SearchArguments& arguments) const;
    bool reads(const QString& db) const { return db == archive_.db; }

    // Each waits for its reading; an error of the reading is thrown here, as the archive would have thrown it.
    QStringList categories();
    std::vector<PhotoRecord> take_records();

private:
    // One reading on its own thread; its error is kept for the page's thread.
    class Reading final : public QThread {
    public:
        explicit Reading(std::function<void()> body) : body_(std::move(body)) {}
        ~Reading() override { wait(); }
        void finish();  // waits, then throws the reading's error

    protected:
        void run() override;

    private:
        std::function<void()> body_;
        std::exception_ptr error_;
    };

    const Archive archive_;
    const SearchArguments arguments_;
    QStringList categories_;
    std::vector<PhotoRecord> records_;
    // Declared last: destroyed (and so waited for) before what they write to.
    Reading categories_reading_;
    Reading records_reading_;
};

}  // namespace tamsel
