/*
 * Wraps SQLite's C API in prepared statements, a text cache for repeated column values and a
 * per-operation connection. A Statement records at construction whether its SQL begins with
 * INSERT, UPDATE, DELETE or REPLACE. On its first step while the connection is in autocommit mode,
 * such a statement opens a deferred transaction, and later writes join it until commit() or
 * rollback(). After each finished step and after COMMIT, settle() reads the flag set by SQLite's
 * commit hook; when a write was committed, it syncs the database's folder. A failed sync is kept
 * in unconfirmed_ and thrown as NotDurableError by the next commit(); other failures throw
 * DatabaseError with SQLite's message.
 */
#include "core/sqlite.h"

#include "core/files.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <cstdint>
#include <limits>

using namespace Qt::StringLiterals;

namespace tamsel::sqlite {

namespace {

// SQLite copies the bound bytes (SQLITE_TRANSIENT, spelled without the macro's C-style cast).
const sqlite3_destructor_type transient = reinterpret_cast<sqlite3_destructor_type>(static_cast<intptr_t>(-1));

// Reads the handle's most recent error text, so it must run before any other call on the same
// handle replaces that text.
[[noreturn]] void throw_db(sqlite3* db)
{
    throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
}

// The first keyword of a statement, after white space and comments, upper-cased.
QString first_keyword(QStringView sql)
{
    qsizetype i = 0;
    const qsizetype n = sql.size();
    for (;;) {
        while (i < n && sql[i].isSpace()) ++i;
        if (sql.sliced(i).startsWith(u"--")) {
            while (i < n && sql[i] != u'\n') ++i;
        } else if (sql.sliced(i).startsWith(u"/*")) {
            const qsizetype close = sql.indexOf(u"*/", i + 2);
            i = close < 0 ? n : close + 2;
        } else {
            break;
        }
    }
    // Only ASCII letters and '_' are taken, so the word ends at the first digit, punctuation mark
    // or non-ASCII character.
    const qsizetype start = i;
    while (i < n && sql[i].unicode() < 0x80 && (sql[i].isLetter() || sql[i] == u'_')) ++i;
    return sql.sliced(start, i - start).toString().toUpper();
}

bool is_write(QStringView sql)
{
    // Only these four words count as writes; any other first word, WITH or SELECT among them,
    // makes the statement a read for the BEGIN rule in step().
    const QString word = first_keyword(sql);
    return word == u"INSERT" || word == u"UPDATE" || word == u"DELETE" || word == u"REPLACE";
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Statement

Statement::Statement(sqlite3_stmt* stmt, Connection* connection)
    : stmt_(stmt), connection_(connection), write_(stmt && is_write(QString::fromUtf8(sqlite3_sql(stmt))))
{
}

// The source is left with null handles, and sqlite3_finalize on null does nothing, so destroying a
// moved-from statement is harmless.
Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)),
      connection_(std::exchange(other.connection_, nullptr)),
      write_(other.write_),
      names_(std::move(other.names_))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        // Finalises the statement this object held before it takes over the other's.
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
        connection_ = std::exchange(other.connection_, nullptr);
        write_ = other.write_;
        names_ = std::move(other.names_);
    }
    return *this;
}

Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

void Statement::check_bind(int rc)
{
    // Any result other than SQLITE_OK, such as an index outside the statement's parameters, throws
    // with the connection's message.
    if (rc != SQLITE_OK) throw_db(connection_->db_);
}

Statement& Statement::bind(int index, const QString& v)
{
    // The UTF-8 copy lives only until this function returns; the transient destructor makes SQLite
    // copy the bytes before then.
    const QByteArray utf8 = v.toUtf8();
    check_bind(sqlite3_bind_text64(stmt_, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()), transient,
                                   SQLITE_UTF8));
    return *this;
}

Statement& Statement::bind(int index, qint64 v)
{
    check_bind(sqlite3_bind_int64(stmt_, index, v));
    return *this;
}

Statement& Statement::bind(int index, int v)
{
    // Widened so that every integer binds through sqlite3_bind_int64.
    return bind(index, static_cast<qint64>(v));
}

Statement& Statement::bind(int index, double v)
{
    check_bind(sqlite3_bind_double(stmt_, index, v));
    return *this;
}

Statement& Statement::bind(int index, std::nullptr_t)
{
    check_bind(sqlite3_bind_null(stmt_, index));
    return *this;
}

Statement& Statement::bind(int index, const QByteArray& v)
{
    // A null QByteArray would bind NULL; an empty blob is what is meant.
    check_bind(sqlite3_bind_blob64(stmt_, index, v.isNull() ? "" : v.constData(), static_cast<sqlite3_uint64>(v.size()),
                                   transient));
    return *this;
}

Statement& Statement::bind(int index, const QVariant& v)
{
    // A null variant binds NULL whatever its type, so this check comes before the type switch.
    if (v.isNull()) return bind(index, nullptr);
    switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            // Every type listed here fits in qint64, so toLongLong is exact.
            return bind(index, v.toLongLong());
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            // Unsigned 64-bit values may exceed qint64: 2^63 − 1 binds, while 2^63 and above throw
            // instead of wrapping to a negative number.
            bool ok = false;
            const qint64 i = v.toLongLong(&ok);
            if (!ok || v.toULongLong() > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
                throw DatabaseError(u"integer out of range for binding"_s);
            return bind(index, i);
        }
        case QMetaType::Double:
        case QMetaType::Float:
            return bind(index, v.toDouble());
        case QMetaType::QString:
            return bind(index, v.toString());
        case QMetaType::QByteArray:
            return bind(index, v.toByteArray());
        default:
            // Types such as QDate or QStringList end up here.
            throw DatabaseError(u"unsupported value type for binding: %1"_s.arg(QString::fromLatin1(v.typeName())));
    }
}

bool Statement::step()
{
    // A write that starts while no transaction is open begins a deferred one, so the scope commits all writes
    // of the operation together (or rolls them back).
    sqlite3* db = connection_->db_;
    // sqlite3_stmt_busy is false only before the first step of a run, so BEGIN is issued at most
    // once per run, never per row. Autocommit being on means no transaction is open yet.
    if (write_ && !sqlite3_stmt_busy(stmt_) && sqlite3_get_autocommit(db)) {
        if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) throw_db(db);
    }
    const int rc = sqlite3_step(stmt_);
    // A row leaves the transaction as it is; settle waits until the statement has finished.
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
        connection_->settle(true);  // a statement outside a transaction (schema, PRAGMA) commits on its own
        return false;
    }
    // settle(false) clears the commit-hook flag without syncing, then the handle's error is
    // thrown.
    connection_->settle(false);
    throw_db(db);
}

void Statement::reset()
{
    // sqlite3_reset returns the error of the failed last step, if any, so a failure seen here also
    // skips the folder sync.
    connection_->settle(sqlite3_reset(stmt_) == SQLITE_OK);
}

int Statement::column_count() const
{
    return sqlite3_column_count(stmt_);
}

QString Statement::column_name(int i) const
{
    return QString::fromUtf8(sqlite3_column_name(stmt_, i));
}

int Statement::index_of(QStringView column) const
{
    // Names are read on the first look-up and reused, because a prepared statement's result
    // columns stay the same from row to row.
    if (names_.empty()) {
        const int n = sqlite3_column_count(stmt_);
        for (int i = 0; i < n; ++i) names_.push_back(column_name(i));
    }
    for (size_t i = 0; i < names_.size(); ++i) {
        // The comparison is exact and case-sensitive; when two result columns share a name, the
        // first one wins.
        if (names_[i] == column) return static_cast<int>(i);
    }
    throw DatabaseError(u"no such column: %1"_s.arg(column));
}

QVariant Statement::value_at(int i) const
{
    // The type follows the storage class in the current row, so one column can yield different
    // QVariant types on different rows.
    switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER:
            return QVariant::fromValue<qint64>(sqlite3_column_int64(stmt_, i));
        case SQLITE_FLOAT:
            return QVariant::fromValue<double>(sqlite3_column_double(stmt_, i));
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
            return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, i));
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
            return QByteArray(data, sqlite3_column_bytes(stmt_, i));
        }
        default:
            return QVariant();
    }
}

QVariant Statement::value(QStringView column) const
{
    return value_at(index_of(column));
}

QString Statement::text(QStringView column) const
{
    const int i = index_of(column);
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    // NULL gives a null QString; SQLite converts numbers and blobs to text.
    if (text == nullptr) return QString();
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, i));
}

qint64 Statement::integer(QStringView column) const
{
    // SQLite converts NULL to 0 and text to its numeric prefix.
    return sqlite3_column_int64(stmt_, index_of(column));
}

bool Statement::is_null(QStringView column) const
{
    return sqlite3_column_type(stmt_, index_of(column)) == SQLITE_NULL;
}

QByteArrayView Statement::utf8(int index) const
{
    // sqlite3_column_text before sqlite3_column_bytes: the length is then that of the UTF-8 form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    if (text == nullptr) return {};
    return QByteArrayView(text, sqlite3_column_bytes(stmt_, index));
}

std::vector<std::pair<QString, QVariant>> Statement::row() const
{
    std::vector<std::pair<QString, QVariant>> out;
    const int n = sqlite3_column_count(stmt_);
    out.reserve(static_cast<size_t>(n));
    // Names and values are built anew on every call; nothing is cached.
    for (int i = 0; i < n; ++i) out.emplace_back(column_name(i), value_at(i));
    return out;
}

// ---------------------------------------------------------------------------------------------------------------
// TextCache

QString TextCache::operator()(QByteArrayView utf8)
{
    // This fast path compares against the last key without hashing. Example: for rows "a", "a",
    // "b", the second "a" returns here, and "b" goes to the hash.
    if (last_key_ && utf8 == QByteArrayView(*last_key_)) return *last_;
    // A raw view of the row's bytes for the look-up; only a new value is copied.
    auto found = seen_.constFind(QByteArray::fromRawData(utf8.data(), utf8.size()));
    // The key is stored as a deep copy, so the entry outlives the row's bytes that the look-up
    // viewed.
    if (found == seen_.cend()) found = seen_.insert(utf8.toByteArray(), QString::fromUtf8(utf8));
    // QHash may move entries when it grows, so both pointers are reset after every look-up,
    // including one that inserted.
    last_key_ = &found.key();
    last_ = &found.value();
    return *last_;
}

// ---------------------------------------------------------------------------------------------------------------
// Connection

Connection::Connection(const QString& path, Mode mode)
{
    // SQLite takes UTF-8 file names on every platform.
    const QByteArray name = path.toUtf8();
    // No SQLite mutex is taken for the handle, which fits the one-thread-at-a-time rule.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    // Without CREATE, a missing file makes sqlite3_open_v2 fail, giving MustExist its error.
    if (mode == Mode::Create) flags |= SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(name.constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // When no handle could be allocated, db_ is null and the message comes from the result
        // code instead.
        QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw DatabaseError(message);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 30000);
    // The hook only records that a commit with writes is under way; returning 0 lets the commit go
    // ahead, while a non-zero value would turn it into a rollback.
    sqlite3_commit_hook(
        db_,
        [](void* self) {
            static_cast<Connection*>(self)->committing_write_ = true;
            return 0;  // go ahead
        },
        this);
}

Connection::~Connection()
{
    // This also clears committing_write_, and it is needed because close_v2 alone does not end an
    // open transaction here.
    rollback();
    sqlite3_close_v2(db_);
}

void Connection::fail() const
{
    throw_db(db_);
}

Statement Connection::prepare(QStringView sql)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // A prepare error throws before any Statement exists.
    if (sqlite3_prepare_v2(db_, utf8.constData(), static_cast<int>(utf8.size()), &stmt, &tail) != SQLITE_OK) fail();
    // Wrapping the statement before the checks means a throw from the trailing-text scan still
    // finalises it.
    Statement statement(stmt, this);
    // A null statement means the text held only white space and comments.
    if (stmt == nullptr) throw DatabaseError(u"empty SQL statement"_s);
    // More than one statement would silently drop the rest.
    for (const char* q = tail; q < utf8.constData() + utf8.size(); ++q) {
        // Example: "SELECT 1; ;  " passes, while "SELECT 1; SELECT 2" throws.
        if (!QChar::isSpace(static_cast<unsigned char>(*q)) && *q != ';')
            throw DatabaseError(u"only one SQL statement can be prepared at a time"_s);
    }
    return statement;
}

void Connection::exec(QStringView sql)
{
    const QByteArray utf8 = sql.toUtf8();
    const char* p = utf8.constData();
    const char* end = p + utf8.size();
    while (p < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        // Statements are prepared and run one after another; an error stops the rest, and those
        // already run keep their effects.
        if (sqlite3_prepare_v2(db_, p, static_cast<int>(end - p), &stmt, &tail) != SQLITE_OK) fail();
        p = tail;
        if (stmt == nullptr) continue;  // white space or a comment
        // Each one runs through Statement, so the BEGIN rule and settle apply and it is finalised
        // at the end of its iteration.
        Statement statement(stmt, this);
        while (statement.step()) {
        }
    }
}

qint64 Connection::last_insert_rowid() const
{
    return sqlite3_last_insert_rowid(db_);
}

int Connection::changes() const
{
    return sqlite3_changes(db_);
}

bool Connection::in_transaction() const
{
    return sqlite3_get_autocommit(db_) == 0;
}

void Connection::commit()
{
    // Without an open transaction, only a pending durability report remains to be given.
    if (in_transaction()) {
        const bool ok = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok) {
            // settle(false) clears the hook flag; the open transaction is then rolled back by
            // rollback() or the destructor.
            settle(false);
            fail();
        }
        // Syncs the folder when the hook marked this COMMIT as one that wrote.
        settle(true);
    }
    // Each report is thrown once and then cleared. It also covers statements that committed on
    // their own before this call.
    if (!unconfirmed_.isEmpty()) throw NotDurableError(std::exchange(unconfirmed_, QString()));
}

void Connection::rollback()
{
    // Clearing the flag keeps a later settle from syncing for a commit that did not happen; any
    // ROLLBACK error is ignored.
    committing_write_ = false;
    if (db_ != nullptr && in_transaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Connection::settle(bool ok)
{
    // The hook ran before the commit; only one that succeeded, and so ended the transaction, deleted a journal.
    if (!std::exchange(committing_write_, false) || !ok || !sqlite3_get_autocommit(db_)) return;
    const char* name = sqlite3_db_filename(db_, "main");
    if (name == nullptr || *name == '\0') return;  // in memory: nothing on disk to keep
    const QString database = QString::fromUtf8(name);
    try {
        // The folder given is the one that holds the database file, where the journal was deleted.
        files::confirm_durable(QFileInfo(database).absolutePath(), database);
    } catch (const NotDurableError& e) {
        // The change stands: the operation goes on with its other statements and reports this when it commits.
        if (unconfirmed_.isEmpty()) unconfirmed_ = e.message();
    }
}

QString prepare_store(const QString& path, const std::function<void(Connection&)>& schema)
{
    // NotDurableError from either step is gathered into the returned text and the work continues;
    // any other error propagates. The folder is made first so that the schema step can create the
    // file inside it.
    QString unconfirmed;
    files::tolerate_unconfirmed(unconfirmed,
                                [&] { files::make_dirs(QFileInfo(path).absolutePath(), files::Unsynced::Keep); });
    files::tolerate_unconfirmed(unconfirmed, [&] { with_connection(path, schema); });
    return unconfirmed;
}

}  // namespace tamsel::sqlite
