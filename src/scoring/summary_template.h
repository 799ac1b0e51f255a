#pragma once

// The look of the competition summaries, read from the template workbook delivered in "assets" beside the program.
// The template's active sheet is one summary block with its first class in column D: title rows 1-3, header row 4,
// item rows 5-17 (row 8 is "寝室"), total row 18, spacer row 19. It is read afresh at every export, so a template
// replaced on disk applies to the next one.

#include "xlsx/sheet.h"
#include "xlsx/style.h"

#include <QString>

#include <array>
#include <optional>

namespace tamsel {

// Where the template is read from: "assets/competition-summary-template.xlsx" beside the executable.
QString template_path();

// What a summary copies from the template. Every part is an independent copy.
struct SummaryStyles {
    xlsx::Style group;                     // A1
    xlsx::Style title;                     // D1
    xlsx::Style corner;                    // A4
    xlsx::Style class_code;                // D4
    xlsx::Style item;                      // A5, right line of C5
    xlsx::Style dorm;                      // A8, right line of C8
    xlsx::Style value;                     // D5
    xlsx::Style total_label;               // A18, right line of C18
    xlsx::Style total_value;               // D18
    std::optional<double> title_height;    // row 1
    std::optional<double> header_height;   // row 4
    std::optional<double> item_height;     // row 5
    std::optional<double> total_height;    // row 18
    std::optional<double> spacer_height;   // row 19
    std::array<double, 3> label_widths{};  // columns A-C
    double class_width = 0;                // column D
    xlsx::PageMargins page_margins;
    xlsx::PrintOptions print_options;
};

// The width of a column the template gives no width of its own.
inline constexpr double DEFAULT_TEMPLATE_WIDTH = 13;

// Reads the template at `path` (template_path() when empty). MissingFileError "缺少三项竞赛汇总样式母版，请重新安装或
// 构建Tamsel" when it is not a regular file; the system's FileError when it cannot be opened; XlsxError when it is not
// a readable workbook or has no active worksheet.
SummaryStyles template_styles(const QString& path = {});

// A copy of `font` named "宋体"; bold and italic change only when given. The font scheme is dropped: with one,
// spreadsheet applications would show the theme's font instead of 宋体.
xlsx::Font songti(const xlsx::Font& font, std::optional<bool> bold = std::nullopt,
                  std::optional<bool> italic = std::nullopt);

}  // namespace tamsel
