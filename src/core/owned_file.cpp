/*
 * Wraps a platform::OwnedHandle and turns each failing call into a thrown error through check.
 * Errors name shown_ until a rename succeeds, then the new target.
 */
#include "core/owned_file.h"

#include "core/files.h"

namespace tamsel {

OwnedFile::OwnedFile(const QString& path, const QString& shown) : path_(path), shown_(shown.isEmpty() ? path : shown)
{
    check(handle_.create(path), shown_);
}

OwnedFile::~OwnedFile()
{
    close();
}

bool OwnedFile::is_open() const
{
    return handle_.is_open();
}

void OwnedFile::write(const char* data, qint64 size)
{
    check(handle_.write(data, size), shown_);
}

void OwnedFile::sync()
{
    check(handle_.sync(), shown_);
}

void OwnedFile::rename_new(const QString& target)
{
    // The error names the target. path_ and shown_ change only after the rename succeeded, so a
    // failure leaves the old name in use.
    check(handle_.rename_new(path_, target), target);
    path_ = target;
    shown_ = target;
}

void OwnedFile::remove()
{
    check(handle_.remove(path_), shown_);
}

void OwnedFile::close()
{
    handle_.close();
}

// An empty error_code means success; any other value is passed with the name to
// files::throw_system_error.
void OwnedFile::check(const std::error_code& error, const QString& path)
{
    if (error) files::throw_system_error(error, path);
}

bool remove_unowned(const QString& path)
{
    return platform::remove_unowned(path);
}

}  // namespace tamsel
