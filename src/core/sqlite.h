#pragma once

// SQLite's C API behind one RAII helper. A Connection lives for one operation; writes form one deferred
// transaction that the scope commits or rolls back; the connection is always closed.

#include "core/error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tamsel::sqlite {

class Connection;

// A prepared statement, bound by 1-based index. Never build SQL from outside text: bind it.
// Movable, not copyable; finalised by its destructor. It must not outlive its Connection.
class Statement final {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    Statement& bind(int index, const QString& v);
    Statement& bind(int index, const char16_t* v) { return bind(index, QString::fromUtf16(v)); }
    Statement& bind(int index, qint64 v);
    Statement& bind(int index, int v);
    Statement& bind(int index, long v) { return bind(index, static_cast<qint64>(v)); }
    Statement& bind(int index, double v);
    Statement& bind(int index, std::nullptr_t);
    Statement& bind(int index, const QByteArray& v);  // a BLOB
    // Null, integer, floating-point, text and byte-array variants; any other type throws DatabaseError.
    Statement& bind(int index, const QVariant& v);
    template <typename T>
    Statement& bind(int index, const T*) = delete;  // keeps const char* from turning into bool

    // Runs to the next row: true when a row is available, false when done. Throws DatabaseError.
    // The first step of an INSERT, UPDATE, DELETE or REPLACE (after leading white space and comments, any case)
    // while no transaction is open issues a deferred BEGIN first; reads, PRAGMA and schema statements begin none.
    bool step();
    // Back to the start, bindings kept, so the statement can run again.
    void reset();

    int column_count() const;
    QString column_name(int i) const;  // 0-based

    // Current row by column name (exact match of the result column's name); an unknown name throws
    // DatabaseError. value(): qint64, double, QString, QByteArray, or a null QVariant for NULL.
    QVariant value(QStringView column) const;
    QString text(QStringView column) const;    // "" for NULL; numbers as SQLite converts them
    qint64 integer(QStringView column) const;  // 0 for NULL
    bool is_null(QStringView column) const;
    std::vector<std::pair<QString, QVariant>> row() const;  // all columns, in order

    // For reading many rows: a column's position, looked up by name once (an unknown name throws DatabaseError),
    // then its text as SQLite holds it, UTF-8 without conversion. The bytes are valid until the next step, reset
    // or destruction; empty for NULL.
    int column_index(QStringView column) const { return index_of(column); }
    QByteArrayView utf8(int index) const;

private:
    friend class Connection;
    Statement(sqlite3_stmt* stmt, Connection* connection);
    int index_of(QStringView column) const;
    QVariant value_at(int i) const;
    void check_bind(int rc);

    sqlite3_stmt* stmt_ = nullptr;
    Connection* connection_ = nullptr;
    bool write_ = false;                  // INSERT/UPDATE/DELETE/REPLACE
    mutable std::vector<QString> names_;  // column names, read once
};

// Converts column texts read as UTF-8 to QString once per distinct value: equal texts come back as one shared
// string. Meant for columns whose values repeat across the rows of a query (days, categories, JSON details); a
// column of unique values gains nothing from it. Keeps its own copy of each key, so the strings stay valid after
// the statement moves on. Invalid UTF-8 converts as QString::fromUtf8 converts it.
class TextCache final {
public:
    QString operator()(QByteArrayView utf8);

private:
    QHash<QByteArray, QString> seen_;
    // The entry found last: rows often repeat the previous row's value. Entries move only when one is added, and
    // then these are set again.
    const QByteArray* last_key_ = nullptr;
    const QString* last_ = nullptr;
};

// One operation's connection. Used by one thread at a time; other threads open their own.
//
// Every commit that wrote is made durable before it counts as done: SQLite syncs the database and then deletes its
// rollback journal, but a deletion lasts only once the folder is synced, and a journal back after a power cut rolls
// the commit back. So after each such commit (COMMIT, or a schema statement that commits on its own) the database's
// folder is synced before the call returns. Should that fail, the change stands and the operation goes on; commit()
// then throws NotDurableError: the changes are made but may not survive a power cut.
class Connection final {
public:
    enum class Mode { Create, MustExist };  // MustExist: a missing file is a DatabaseError, not a new database

    // Opens read-write (and creates in Create mode) with a 30-second busy time-out and extended result codes.
    explicit Connection(const QString& path, Mode mode = Mode::Create);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    // Rolls back a transaction still open, then closes, always.
    ~Connection();

    // Prepares one statement (trailing text other than ';' and white space is an error). A write statement
    // begins a deferred transaction when it runs (see Statement::step).
    Statement prepare(QStringView sql);
    // Runs one or more statements without parameters (schema, PRAGMA); writes follow the same BEGIN rule.
    void exec(QStringView sql);

    qint64 last_insert_rowid() const;
    int changes() const;  // rows changed by the last INSERT/UPDATE/DELETE
    bool in_transaction() const;
    // Commits the open transaction now, if any; throws DatabaseError, or NotDurableError after the commit when a
    // commit of this connection (this one or an earlier statement's own) could not be confirmed on disk.
    void commit();
    void rollback();  // rolls the open transaction back, if any; never throws

    sqlite3* handle() const { return db_; }

private:
    friend class Statement;
    [[noreturn]] void fail() const;
    // After a statement or COMMIT ran (`ok`: it succeeded): syncs the folder when it committed a write.
    void settle(bool ok);

    sqlite3* db_ = nullptr;
    bool committing_write_ = false;  // set by SQLite's commit hook, which runs only for transactions that wrote
    QString unconfirmed_;            // the not-lasting text of a commit whose folder sync failed, until reported
};

// Runs body(Connection&) as one operation: commits the open transaction when body returns normally (a failed
// COMMIT throws DatabaseError after rollback and close; NotDurableError, once body has run whole, when a commit of it
// stands but its folder could not be synced), rolls back when body throws (and rethrows), always closes. Returns what
// body returns.
template <typename F>
auto with_connection(const QString& path, F&& body, Connection::Mode mode = Connection::Mode::Create)
{
    Connection connection(path, mode);
    if constexpr (std::is_void_v<std::invoke_result_t<F&, Connection&>>) {
        body(connection);
        connection.commit();
    } else {
        auto result = body(connection);
        connection.commit();
        return result;
    }
}

// Opens a store at `path` for the first use of a run: makes its folder (with any missing parents) and runs
// schema(Connection&) as one operation. A change made but not confirmed on disk (a new folder, a schema statement)
// does not stop it: the rest is done and the not-lasting text returned; empty when everything was confirmed. Other
// failures throw.
QString prepare_store(const QString& path, const std::function<void(Connection&)>& schema);

}  // namespace tamsel::sqlite
