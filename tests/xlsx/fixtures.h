#pragma once

// Test fixtures: packages zipped from hand-written parts, for what libxlsxwriter cannot produce.

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace tamsel::xlsx::test {

using Parts = std::vector<std::pair<QString, QByteArray>>;

// Writes a zip of `parts` to `path`; entries are deflated, or stored when `stored`.
void zip_parts(const QString& path, const Parts& parts, bool stored = false);

// The parts of a one-workbook package: package and workbook relationships, the workbook listing `sheets`
// (each "name|state|relationship type" -> its XML, e.g. "名单||worksheet"), and optionally shared strings and styles.
// `workbook_extra` goes inside <workbook> before <sheets> (workbookPr, bookViews).
Parts package(const std::vector<std::pair<QString, QByteArray>>& sheets, const QByteArray& shared_strings = {},
              const QByteArray& styles = {}, const QByteArray& workbook_extra = {});

// A worksheet part holding `sheet_data` (the inside of <sheetData>) and `after` (elements after it).
QByteArray worksheet(const QByteArray& sheet_data, const QByteArray& before = {}, const QByteArray& after = {});

}  // namespace tamsel::xlsx::test
