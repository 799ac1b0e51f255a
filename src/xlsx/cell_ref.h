#pragma once

// Cell positions. Rows and columns are 1-based everywhere in this layer: "A1" is row 1, column 1; "D4" is
// row 4, column 4.

#include <QString>
#include <QStringView>

#include <optional>

namespace tamsel::xlsx {

inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;

struct CellRef {
    int row = 0;
    int column = 0;

    bool operator==(const CellRef&) const = default;
};

// An inclusive rectangle of cells, `first` top-left and `last` bottom-right.
struct CellRange {
    CellRef first;
    CellRef last;

    bool contains(int row, int column) const
    {
        return row >= first.row && row <= last.row && column >= first.column && column <= last.column;
    }
    bool operator==(const CellRange&) const = default;
};

// "A" for 1, "Z" for 26, "AA" for 27 ... "XFD" for 16384; "" outside 1..16384.
QString column_name(int column);

// 1-based column of upper- or lower-case letters ("D" gives 4); 0 when not a column within 1..16384.
int column_number(QStringView letters);

// "D4" for (4, 4); "" when out of range.
QString cell_name(int row, int column);

// A cell reference such as "D4" or "$D$4"; nullopt when malformed or outside the sheet.
std::optional<CellRef> parse_cell_ref(QStringView ref);

// "A1:C3", or a single cell "B2" (a one-cell range); the corners may come in any order. nullopt when malformed.
std::optional<CellRange> parse_range(QStringView ref);

// "A1:C3"; a one-cell range gives "A1:A1".
QString range_name(const CellRange& range);

}  // namespace tamsel::xlsx
