#include "shell/first_search.h"

namespace tamsel {

FirstSearch::FirstSearch(const Archive& archive, SearchArguments arguments)
    : archive_(archive), arguments_(std::move(arguments))
{
    start();
}

FirstSearch::~FirstSearch()
{
    wait();
}

void FirstSearch::run()
{
    // Nothing may leave the thread: the error is thrown again on the page's thread.
    try {
        categories_ = archive_.categories();
        records_ = archive_.search(arguments_.query, arguments_.category, arguments_.start, arguments_.end,
                                   Archive::Fields::Listed);
    } catch (...) {
        error_ = std::current_exception();
    }
}

bool FirstSearch::answers(const QString& db, const SearchArguments& arguments) const
{
    return reads(db) && arguments == arguments_;
}

QStringList FirstSearch::categories()
{
    wait();
    if (error_) std::rethrow_exception(error_);
    return categories_;
}

std::vector<PhotoRecord> FirstSearch::take_records()
{
    wait();
    if (error_) std::rethrow_exception(error_);
    return std::move(records_);
}

}  // namespace tamsel
