/*
 * Builds the class query workbook with two sheets, both filled by one template from a fixed table
 * of eight heading and key pairs. fill_sheet writes the heading row, then one row per record by
 * asking each record for the value under each column key. It tracks the longest text per column,
 * so widths are set last, once every row is known. export_class_query adds the two sheets in order
 * and saves once.
 */
#include "classes/class_export.h"

#include "core/text.h"
#include "xlsx/writer.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

// Matches the length of CLASS_COLUMNS and STUDENT_COLUMNS; fill_sheet only takes arrays of exactly
// this size.
constexpr int kColumns = 8;

xlsx::Style heading_style()
{
    xlsx::Style s;
    s.font.bold = true;
    s.font.color = xlsx::Color::from_rgb(0xFFFFFF);
    s.fill = xlsx::Fill::solid(0x2768A8);
    s.alignment.vertical = xlsx::VerticalAlignment::Center;
    return s;
}

// `text_column`: a 1-based column whose data cells get the text number format (0 for none).
template <typename Record>
void fill_sheet(xlsx::SheetWriter& sheet, const std::array<ExportColumn, kColumns>& columns,
                const std::vector<Record>& records, int text_column)
{
    const xlsx::Style heading = heading_style();
    xlsx::Style as_text;
    as_text.number_format = u"@"_s;
    // Longest text per column in code points, seeded with the heading so no column is sized below
    // its heading.
    std::array<qsizetype, kColumns> longest{};

    for (int c = 0; c < kColumns; ++c) {
        sheet.write_text(1, c + 1, columns[size_t(c)].first.toString(), heading);
        longest[size_t(c)] = cp_length(columns[size_t(c)].first);
    }
    // Row 1 is the heading; after the loop `row` is the last row written, or 1 when there are no
    // records.
    int row = 1;
    for (const Record& record : records) {
        ++row;
        for (int c = 0; c < kColumns; ++c) {
            const QString value = record.value(columns[size_t(c)].second);
            sheet.write_text(row, c + 1, value, c + 1 == text_column ? as_text : xlsx::Style{});
            longest[size_t(c)] = std::max(longest[size_t(c)], cp_length(value));
        }
    }
    sheet.freeze_panes(2, 1);
    // The filter range runs from the heading to the last row; with no records it covers the
    // heading row alone.
    sheet.set_auto_filter({{1, 1}, {row, kColumns}});
    sheet.set_row_height(1, 26);
    // Width is the longest text plus 3, held between 12 and 46: a 4-point column gets 12, a
    // 20-point one 23, a 60-point one 46.
    for (int c = 0; c < kColumns; ++c)
        sheet.set_column_width(c + 1, c + 1, double(std::clamp<qsizetype>(longest[size_t(c)] + 3, 12, 46)));
}

}  // namespace

void export_class_query(const QString& path, const std::vector<ClassRecord>& classes,
                        const std::vector<StudentRecord>& students)
{
    xlsx::WorkbookWriter book;
    xlsx::SheetWriter& class_sheet = book.add_sheet(u"班级"_s);
    xlsx::SheetWriter& student_sheet = book.add_sheet(u"学生与寝室"_s);
    fill_sheet(class_sheet, CLASS_COLUMNS, classes, 0);
    // Column 3 of STUDENT_COLUMNS (学号) also gets the "@" text number format.
    fill_sheet(student_sheet, STUDENT_COLUMNS, students, 3);
    book.save(path);
}

}  // namespace tamsel
