#pragma once

// The cell formats of one workbook (its styles part), indexed as cells refer to them: a cell's `style` number
// (Cell::style, SheetLayout::style_at) is an index into these.

#include "xlsx/style.h"

#include <QHash>

#include <memory>
#include <vector>

namespace tamsel::xlsx {

namespace detail {
class Archive;
}

class Styles final {
public:
    // The formats of a workbook without a styles part: one default cell format.
    Styles();

    // Number of cell formats (at least 1).
    int count() const { return static_cast<int>(xfs_.size()); }

    // The full style of cell format `index`: independent copies of its font, fill, border, alignment, protection and
    // its number format code, with colours resolved. An index out of range gives format 0's style.
    Style style(int index) const;

    // The number format id of cell format `index` (0 for General and out-of-range indexes).
    int number_format_id(int index) const;
    // Its number format code ("General" when the file names an id without a code).
    QString number_format(int index) const;
    // True when cell format `index` shows numbers as dates or times (see is_date_format).
    bool is_date(int index) const;

    // Reads the styles part `part` (and `theme_part` for theme colours; either may be empty for none).
    static Styles read(const std::shared_ptr<const detail::Archive>& archive, const QString& part,
                       const QString& theme_part);

private:
    struct Xf {
        int number_format = 0;
        int font = 0;
        int fill = 0;
        int border = 0;
        Alignment alignment;
        Protection protection;
        bool is_date = false;
    };
    friend class StylesParser;

    std::vector<Font> fonts_;
    std::vector<Fill> fills_;
    std::vector<Border> borders_;
    std::vector<Xf> xfs_;
    QHash<int, QString> formats_;
};

}  // namespace tamsel::xlsx
