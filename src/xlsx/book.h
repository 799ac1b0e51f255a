#pragma once

// Internal to the reader: what every sheet of one open workbook shares.

#include "xlsx/package.h"
#include "xlsx/styles.h"

#include <QString>

#include <memory>
#include <vector>

namespace tamsel::xlsx::detail {

// The shared strings table, held as one block of text and where each string ends: a million short strings cost a
// few MB instead of one allocation each.
class SharedStrings final {
public:
    qint64 size() const { return static_cast<qint64>(ends_.size()); }
    QStringView at(qint64 i) const
    {
        const qsizetype begin = i == 0 ? 0 : ends_[static_cast<std::size_t>(i - 1)];
        return QStringView(text_).sliced(begin, ends_[static_cast<std::size_t>(i)] - begin);
    }
    // Refuses past kMaxSharedStrings strings or kMaxSharedChars characters in all.
    void append(const Archive& archive, QStringView s);

private:
    QString text_;
    std::vector<quint32> ends_;
};

struct Book {
    std::shared_ptr<const Archive> archive;
    SharedStrings shared_strings;
    Styles styles;
    bool date1904 = false;
};

// The shared strings part: one text per <si>.
SharedStrings read_shared_strings(const std::shared_ptr<const Archive>& archive, const QString& part);
// The text of a rich-text element (<si>, <is>) the reader stands on: its <t> texts, phonetic runs left out; refused
// past kMaxText in all.
void read_rich_text(XmlPart& x, QString& out);

// Where the rows and cells of a worksheet are, judged alike by the row reader and the layout reader.
// The number of the <row> the reader stands on: its r attribute, or the previous row's + 1 without one.
int row_number(const XmlPart& x, int previous);
// The column of the <c> the reader stands on: from its reference (a cell within the sheet, such as "B12" or
// "$B$12"), or the previous cell's + 1 without one.
int cell_column(const XmlPart& x, int previous);

}  // namespace tamsel::xlsx::detail
