/*
 * Reads the search page's first fill on two QThreads and hands the results back on the caller's
 * thread. Each Reading keeps any exception of its body, and finish waits and then rethrows it, so
 * the caller sees the archive's error as its own. categories_ and records_ are written by the
 * threads and may be read only through categories and take_records, which wait first.
 */
#include "shell/first_search.h"

namespace tamsel {

void FirstSearch::Reading::run()
{
    // Nothing may leave the thread: the error is thrown again on the page's thread.
    try {
        body_();
    } catch (...) {
        error_ = std::current_exception();
    }
}

void FirstSearch::Reading::finish()
{
    wait();
    // Safe to read after wait, since the thread has ended; each later call rethrows the same
    // error.
    if (error_) std::rethrow_exception(error_);
}

FirstSearch::FirstSearch(const Archive& archive, SearchArguments arguments)
    : archive_(archive),
      arguments_(std::move(arguments)),
      categories_reading_([this] { categories_ = archive_.categories(); }),
      records_reading_([this] {
          records_ = archive_.search(arguments_.query, arguments_.category, arguments_.start, arguments_.end,
                                     Archive::Fields::Listed);
      })
{
    // The threads start only after every member they read or write has been built.
    categories_reading_.start();
    records_reading_.start();
}

// The Readings are declared last, so they are destroyed first, and each waits in its destructor.
FirstSearch::~FirstSearch() = default;

bool FirstSearch::answers(const QString& db, const SearchArguments& arguments) const
{
    return reads(db) && arguments == arguments_;
}

QStringList FirstSearch::categories()
{
    categories_reading_.finish();
    return categories_;
}

std::vector<PhotoRecord> FirstSearch::take_records()
{
    records_reading_.finish();
    // The records are moved out, not copied; the page takes them once.
    return std::move(records_);
}

}  // namespace tamsel
