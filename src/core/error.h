#pragma once

#include <QString>

#include <exception>

namespace tamsel {

// Every refusal and failure of ours carries the text to show to the user.
class Error : public std::exception {
public:
    explicit Error(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// The program refuses an input; the text is our own message for the user.
class ValueError : public Error {
public:
    using Error::Error;
};

// A file-system or operating-system operation failed; the text is, as a rule, the system's.
class FileError : public Error {
public:
    using Error::Error;
};

// A FileError for a file or folder that does not exist.
class MissingFileError : public FileError {
public:
    using FileError::FileError;
};

// The change was made (a file replaced, a record committed) but the system did not confirm it on disk: it may not
// survive a power cut. The text says so; callers report the change as done, with that warning, never as failed.
class NotDurableError : public FileError {
public:
    using FileError::FileError;
};

// SQLite failed; the text is SQLite's.
class DatabaseError : public Error {
public:
    using Error::Error;
};

// A workbook that cannot be read.
class XlsxError : public Error {
public:
    using Error::Error;
};

}  // namespace tamsel
