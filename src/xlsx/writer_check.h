#pragma once

// Internal to the writer: the proof that a workbook file just written is whole, before it may replace anything.

#include <QString>

namespace tamsel::xlsx::detail {

// Reads `file` back: the zip directory with libzip's consistency checks, every entry inflated to its end with its
// CRC checked and its size compared with the directory, the package's core parts present, and every XML part
// (.xml, .rels) parsed to its end by the reader. The library writes parts through temporary files of its own whose
// write errors it never reports; this is where they show. Throws XlsxError "无法写入工作簿：<shown>（…）", or
// FileError naming `shown` when the file cannot be read.
void check_written(const QString& file, const QString& shown);

}  // namespace tamsel::xlsx::detail
