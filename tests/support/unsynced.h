#pragma once

// A folder whose sync fails (EIO) under the preloaded file-system recorder, and the warning the program gives for a
// change that was made there but not confirmed on disk.

#include "fs_shim.h"

#include "core/files.h"

#include <QDir>
#include <QString>
#include <QTest>

#include <cerrno>

namespace tamsel::test {

// Makes every sync of `folder` (as the system resolves it) fail with EIO; false when no recorder is preloaded.
inline bool fail_folder_sync(const QString& folder)
{
    return set_fs_failures(
        qPrintable(QStringLiteral("fsync-dir:=") + QDir(folder).canonicalPath() + QStringLiteral(":%1").arg(EIO)));
}

// Makes every folder sync answer `error` (EINVAL, EOPNOTSUPP: a file system that cannot sync folders; EIO: a failing
// disk); false when no recorder is preloaded.
inline bool answer_every_folder_sync(int error)
{
    return set_fs_failures(qPrintable(QStringLiteral("fsync-dir::%1").arg(error)));
}

// The rows of a table over what every folder sync answers: columns "error" (the errno) and "warned" (whether the
// change is then reported as made but perhaps not lasting).
inline void add_folder_sync_answers()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("warned");
    QTest::newRow("cannot sync folders (EINVAL)") << EINVAL << false;
    QTest::newRow("cannot sync folders (EOPNOTSUPP)") << EOPNOTSUPP << false;
    QTest::newRow("failing disk (EIO)") << EIO << true;
}

// The text of a change to `file` that was made but whose folder sync failed with EIO.
inline QString not_lasting(const QString& file)
{
    return QStringLiteral("已保存，但未能确认已写入磁盘，断电后可能丢失（") + files::system_error_text(EIO) +
           QStringLiteral("）：") + QDir::toNativeSeparators(file);
}

}  // namespace tamsel::test
