#pragma once

// Stored work folders that cannot be used, each made inside a test's own folder: a missing one, a link loop, a
// name too long for the system, a plain file, a class root that is a link loop, and one without read permission.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <unistd.h>

namespace tamsel::test {

inline QStringList unreadable_folder_kinds()
{
    return {QStringLiteral("missing"),      QStringLiteral("link loop"),        QStringLiteral("name too long"),
            QStringLiteral("not a folder"), QStringLiteral("class root loops"), QStringLiteral("no permission")};
}

// True when permission bits cannot keep this process out (root).
inline bool permissions_ignored()
{
    return ::geteuid() == 0;
}

// Makes the folder of `kind` below `base` and returns the path to store; empty when it could not be made.
inline QString make_unreadable_folder(const QString& base, const QString& kind)
{
    const QDir dir(base);
    if (kind == QLatin1String("missing")) return dir.filePath(QStringLiteral("gone"));
    if (kind == QLatin1String("link loop")) {
        const QString a = dir.filePath(QStringLiteral("loop_a"));
        const QString b = dir.filePath(QStringLiteral("loop_b"));
        if (!QFile::link(b, a) || !QFile::link(a, b)) return {};
        return a;
    }
    if (kind == QLatin1String("name too long")) return dir.filePath(QString(300, QLatin1Char('x')));
    if (kind == QLatin1String("not a folder")) {
        QFile file(dir.filePath(QStringLiteral("plain.txt")));
        if (!file.open(QIODevice::WriteOnly)) return {};
        return file.fileName();
    }
    if (kind == QLatin1String("class root loops")) {
        const QString work = dir.filePath(QStringLiteral("looping"));
        const QString root = work + QStringLiteral("/01_班级信息");
        if (!QDir().mkpath(work) || !QFile::link(root, root)) return {};
        return work;
    }
    if (kind == QLatin1String("no permission")) {
        const QString work = dir.filePath(QStringLiteral("locked"));
        if (!QDir().mkpath(work + QStringLiteral("/01_班级信息/Z1"))) return {};
        if (!QFile::setPermissions(work, QFileDevice::Permissions())) return {};
        return work;
    }
    return {};
}

// Gives a locked folder its permissions back so that the temporary folder can be removed.
inline void unlock_folder(const QString& path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace tamsel::test
