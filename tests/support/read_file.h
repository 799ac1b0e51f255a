#pragma once

// The whole content of a file as the tests compare it; empty when it cannot be read.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace tamsel::test {

inline QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace tamsel::test
