#pragma once

// Internal to the reader: what every sheet of one open workbook shares.

#include "xlsx/package.h"
#include "xlsx/styles.h"

#include <QString>

#include <memory>
#include <vector>

namespace tamsel::xlsx::detail {

struct Book {
    std::shared_ptr<const Archive> archive;
    std::vector<QString> shared_strings;
    Styles styles;
    bool date1904 = false;
};

// The shared strings part: one text per <si>.
std::vector<QString> read_shared_strings(const std::shared_ptr<const Archive>& archive, const QString& part);
// The text of a rich-text element (<si>, <is>) the reader stands on: its <t> texts, phonetic runs left out.
void read_rich_text(XmlPart& x, QString& out);

}  // namespace tamsel::xlsx::detail
