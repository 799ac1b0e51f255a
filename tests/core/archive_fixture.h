#pragma once

// Small helpers shared by the archive tests: files with given bytes, the archive tree's content, raw index access.

#include "core/archive.h"
#include "core/sqlite.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QStringList>

#include <atomic>
#include <memory>

namespace tamsel::test {

inline bool write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A real image file of the format its suffix names.
inline bool write_image(const QString& path, int seed)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(seed * 37 % 256, seed * 91 % 256, seed * 13 % 256));
    return image.save(path);
}

// Every file below the root except the index itself, relative and sorted.
inline QStringList archived_files(const Archive& archive)
{
    QStringList out;
    QDirIterator it(archive.root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path != archive.db && !path.startsWith(archive.db + u'-'))
            out.append(QDir(archive.root).relativeFilePath(path));
    }
    out.sort();
    return out;
}

inline qint64 scalar(const Archive& archive, const QString& sql)
{
    return sqlite::with_connection(archive.db, [&](sqlite::Connection& c) {
        sqlite::Statement s = c.prepare(sql);
        s.step();
        return s.integer(s.column_name(0));
    });
}

inline void exec(const Archive& archive, const QString& sql)
{
    sqlite::with_connection(archive.db, [&](sqlite::Connection& c) { c.exec(sql); });
}

// Inserts a row as another program (or an older version) might have left it.
inline void insert_row(const Archive& archive, const QString& id, const QString& path, const QString& day)
{
    sqlite::with_connection(archive.db, [&](sqlite::Connection& c) {
        c.prepare(QStringLiteral("INSERT INTO photos (id, day, category, kind, subject, note, original, path, digest, "
                                 "created) VALUES (?, ?, 'c', 'k', ?, '', 'o.jpg', ?, 'd', '2026-01-01T00:00:00')"))
            .bind(1, id)
            .bind(2, day)
            .bind(3, id)
            .bind(4, path)
            .step();
    });
}

inline QDateTime at(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

inline Clock fixed_clock(const char* iso)
{
    const QDateTime t = at(iso);
    return [t] { return t; };
}

// Each call one second later than the last, from 2026-01-01T00:00:00; safe across threads.
inline Clock stepping_clock()
{
    auto counter = std::make_shared<std::atomic<int>>(0);
    return [counter] { return at("2026-01-01T00:00:00").addSecs(counter->fetch_add(1)); };
}

}  // namespace tamsel::test
