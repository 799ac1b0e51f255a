/*
 * Converts between 1-based row and column numbers and the letter-and-digit names of cells and
 * ranges. column_name and cell_name build names and return empty text outside the sheet.
 * column_number and parse_cell_ref read them back; parse_range calls parse_cell_ref for each
 * corner. Parsing gives 0 or nullopt for anything malformed or outside kMaxRows by kMaxColumns.
 */
#include "xlsx/cell_ref.h"

#include <algorithm>

namespace tamsel::xlsx {

QString column_name(int column)
{
    if (column < 1 || column > kMaxColumns) return {};
    QString name;
    while (column > 0) {
        // Bijective base 26 has no zero digit, hence the -1 before each step: 28 gives rest 1
        // ("B") then column 1, rest 0 ("A"), so "AB"; 26 gives rest 25 ("Z") and then 0, so "Z".
        const int rest = (column - 1) % 26;
        name.prepend(QChar(u'A' + rest));
        column = (column - 1) / 26;
    }
    return name;
}

int column_number(QStringView letters)
{
    // More than three letters can never be within 16384, so they are refused before the sum could
    // grow.
    if (letters.isEmpty() || letters.size() > 3) return 0;
    int column = 0;
    for (QChar ch : letters) {
        const char16_t c = ch.unicode();
        int digit = 0;
        if (c >= u'A' && c <= u'Z')
            digit = c - u'A' + 1;
        else if (c >= u'a' && c <= u'z')
            digit = c - u'a' + 1;
        else
            return 0;
        column = column * 26 + digit;
    }
    // Three letters reach 18278 ("ZZZ"); anything past "XFD" gives 0.
    return column <= kMaxColumns ? column : 0;
}

QString cell_name(int row, int column)
{
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns) return {};
    return column_name(column) + QString::number(row);
}

std::optional<CellRef> parse_cell_ref(QStringView ref)
{
    qsizetype i = 0;
    if (i < ref.size() && ref[i] == u'$') ++i;
    const qsizetype letters_start = i;
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 0x80) ++i;
    const int column = column_number(ref.sliced(letters_start, i - letters_start));
    if (column == 0) return std::nullopt;
    if (i < ref.size() && ref[i] == u'$') ++i;
    // At least one and at most seven digits, so the int sum cannot overflow; leading zeros are
    // accepted, so "A01" is row 1.
    if (i == ref.size() || ref.size() - i > 7) return std::nullopt;
    int row = 0;
    for (; i < ref.size(); ++i) {
        const char16_t c = ref[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        row = row * 10 + (c - u'0');
    }
    // "A0" and any row past 1048576 are refused here.
    if (row < 1 || row > kMaxRows) return std::nullopt;
    return CellRef{row, column};
}

std::optional<CellRange> parse_range(QStringView ref)
{
    const qsizetype colon = ref.indexOf(u':');
    // Without a colon both corners are the same cell; a second colon lands in the right part and
    // fails its digit check.
    const auto a = parse_cell_ref(colon < 0 ? ref : ref.first(colon));
    const auto b = colon < 0 ? a : parse_cell_ref(ref.sliced(colon + 1));
    if (!a || !b) return std::nullopt;
    // Corners are normalised: "C1:A3" gives rows 1..3 and columns 1..3, the same range as "A1:C3".
    return CellRange{{std::min(a->row, b->row), std::min(a->column, b->column)},
                     {std::max(a->row, b->row), std::max(a->column, b->column)}};
}

QString range_name(const CellRange& range)
{
    // A corner outside the sheet gives "" for that side.
    return cell_name(range.first.row, range.first.column) + u':' + cell_name(range.last.row, range.last.column);
}

}  // namespace tamsel::xlsx
