#pragma once

// Internal to the writer: the proof that a workbook file just written is whole, before it may replace anything.

#include <QString>

namespace tamsel::xlsx::detail {

// Reads `file` back: the zip directory with libzip's consistency checks, every entry inflated to its end with its
// CRC checked and its size compared with the directory, the package's core parts present, and every XML part
// (.xml, .rels) parsed to its end by the reader. The library writes parts through temporary files of its own whose
// write errors it never reports; this is where they show. Throws XlsxError naming `shown` whose reason, in our own
// words, begins "写出的文件不完整或已损坏：", or FileError naming `shown` when the file cannot be read.
void check_written(const QString& file, const QString& shown);

// The room the library needed beside `file` to write it: what its parts inflate to, as its directory lists them
// (the file's own size when it has none), and a margin. Where the target's file system cannot take this much, a
// failed check is a full disk rather than a damaged file.
qint64 room_needed(const QString& file);

}  // namespace tamsel::xlsx::detail
