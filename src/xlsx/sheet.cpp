/*
 * Reads worksheet rows by pulling XML from the sheet part. SheetReader::next calls start once to
 * reach sheetData, then turns each row element into a Row through row_number and read_cell. It
 * reuses the caller's Row and its Cell objects, so their string buffers survive from row to row.
 * read_cell maps the t attribute onto Stored, gathers the v, f and is children, and converts the
 * stored text into the public Cell type, resolving shared string indexes against the Book. A
 * failure marks the reader done before the exception passes on, so later calls return false.
 */
#include "xlsx/sheet.h"

#include "xlsx/book.h"

#include <charconv>
#include <cmath>

namespace tamsel::xlsx {

using namespace Qt::StringLiterals;

namespace {

enum class Stored { Number, Shared, Inline, Text, Boolean, Error, Date };

// An absent t or "n" means Number. Any unknown value returns false, and read_cell then fails the
// cell.
bool stored_type(QStringView t, Stored* out)
{
    if (t.isEmpty() || t == u"n")
        *out = Stored::Number;
    else if (t == u"s")
        *out = Stored::Shared;
    else if (t == u"str")
        *out = Stored::Text;
    else if (t == u"inlineStr")
        *out = Stored::Inline;
    else if (t == u"b")
        *out = Stored::Boolean;
    else if (t == u"e")
        *out = Stored::Error;
    else if (t == u"d")
        *out = Stored::Date;
    else
        return false;
    return true;
}

// Strips only the four XML white space characters, so other Unicode spaces stay part of the value.
QStringView trimmed_xml(QStringView s)
{
    auto space = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    while (!s.isEmpty() && space(s.front())) s = s.sliced(1);
    while (!s.isEmpty() && space(s.back())) s.chop(1);
    return s;
}

// A finite number in the stored decimal form (digits, '.', exponent), independent of the process locale.
bool parse_number(QStringView s, double* out)
{
    // Input longer than the buffer is refused before copying. Every accepted character is ASCII,
    // so one byte per UTF-16 unit is enough.
    char buffer[400];
    if (s.isEmpty() || s.size() > static_cast<qsizetype>(sizeof buffer)) return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E')) return false;
        buffer[i] = static_cast<char>(c);
    }
    const char* end = buffer + s.size();
    // Parsing does not depend on locale. A leading '+' makes from_chars fail even though the
    // filter lets it through for exponents. "2.0240101E7" gives 20240101, and an overflow such as
    // "1e400" sets ec and is refused.
    const auto [ptr, ec] = std::from_chars(buffer, end, *out, std::chars_format::general);
    return ec == std::errc() && ptr == end && std::isfinite(*out);
}

// Non-negative decimal integer without sign; -1 when not one or over `max`.
qint64 parse_index(QStringView s, qint64 max)
{
    s = trimmed_xml(s);
    // With at most 12 digits, v stays below 10^12, so it cannot overflow qint64.
    if (s.isEmpty() || s.size() > 12) return -1;
    qint64 v = 0;
    for (QChar ch : s) {
        const char16_t c = ch.unicode();
        if (c < u'0' || c > u'9') return -1;
        v = v * 10 + (c - u'0');
    }
    // max may be -1 (a workbook with no shared strings), and then every index is refused.
    return v <= max ? v : -1;
}

// Empties a text, keeping its buffer when it is ours alone.
void reset(QString& s)
{
    // A buffer this string alone owns keeps its capacity through resize(0). A shared one is
    // dropped instead of being copied.
    if (s.isDetached())
        s.resize(0);
    else
        s.clear();
}

}  // namespace

namespace detail {

int row_number(const XmlPart& x, int previous)
{
    const QStringView r = x.attr("r");
    // A missing r gives the previous row + 1, computed in qint64. A bad r makes parse_index return
    // -1, which is then refused.
    const qint64 row = r.isEmpty() ? qint64{previous} + 1 : parse_index(r, kMaxRows);
    if (row < 1 || row > kMaxRows) x.fail(u"行号无效"_s);
    return static_cast<int>(row);
}

int cell_column(const XmlPart& x, int previous)
{
    const QStringView ref = x.attr("r");
    // An unparsable reference falls back to CellRef{}, whose column still goes through the range
    // check below.
    const int column = ref.isEmpty() ? previous + 1 : parse_cell_ref(ref).value_or(CellRef{}).column;
    if (column < 1 || column > kMaxColumns) x.fail(u"单元格位置无效"_s);
    return column;
}

}  // namespace detail

const Cell* Row::find(int column) const
{
    for (const Cell& c : cells) {
        if (c.column == column) return &c;
    }
    return nullptr;
}

int Row::width() const
{
    int last = 0;
    for (const Cell& c : cells) last = std::max(last, c.column);
    // Cells in columns 2 and 5 give 6.
    return last == 0 ? 0 : last + 1;
}

SheetReader::SheetReader(std::shared_ptr<const detail::Book> book, const QString& part, const QString& sheet_name)
    : book_(std::move(book)), sheet_name_(sheet_name)
{
    xml_ = std::make_unique<detail::XmlPart>(book_->archive, part, detail::kMaxSheetPart);
}

SheetReader::SheetReader(SheetReader&&) noexcept = default;
SheetReader& SheetReader::operator=(SheetReader&&) noexcept = default;
SheetReader::~SheetReader() = default;

void SheetReader::start()
{
    started_ = true;
    detail::XmlPart& x = *xml_;
    // The root is checked by local name only, not by namespace.
    if (!x.next_child() || x.xml().name() != u"worksheet") x.fail(QStringLiteral("缺少 worksheet 元素"));
    // Children before sheetData are skipped. The reader stays inside sheetData so that next reads
    // its rows. A worksheet without sheetData yields no rows.
    while (x.next_child()) {
        if (x.is(u"sheetData")) return;
        x.skip();
    }
    done_ = true;
}

bool SheetReader::next(Row& row)
{
    if (done_) return false;
    if (!started_) {
        start();
        if (done_) return false;
    }
    detail::XmlPart& x = *xml_;
    try {
        while (x.next_child()) {
            if (!x.is(u"row")) {
                x.skip();
                continue;
            }
            row.index = detail::row_number(x, last_row_);
            last_row_ = row.index;
            // previous starts at 0, so a first cell without r lands in column 1.
            std::size_t n = 0;
            int previous = 0;
            while (x.next_child()) {
                if (!x.is(u"c")) {
                    x.skip();
                    continue;
                }
                if (n >= static_cast<std::size_t>(kMaxColumns)) x.fail(u"一行中的单元格过多"_s);
                // cells_ counts across the whole sheet, not per row.
                if (++cells_ > detail::kMaxSheetCells)
                    book_->archive->fail(u"工作表“"_s + sheet_name_ + u"”的单元格过多"_s);
                // Cells left over from an earlier, longer row are overwritten in place. A new one
                // is added only when the row grows past them.
                if (n == row.cells.size()) row.cells.emplace_back();
                read_cell(row.cells[n], previous);
                previous = row.cells[n].column;
                ++n;
            }
            // Drops trailing cells that an earlier, longer row left behind.
            row.cells.resize(n);
            return true;
        }
    } catch (...) {
        done_ = true;  // a damaged sheet delivers nothing more
        throw;
    }
    done_ = true;
    return false;
}

void SheetReader::read_cell(Cell& cell, int previous_column)
{
    detail::XmlPart& x = *xml_;
    const QXmlStreamAttributes& attributes = x.xml().attributes();
    cell.column = detail::cell_column(x, previous_column);
    const QStringView s = attributes.value(QLatin1StringView("s"));
    const qint64 style = s.isEmpty() ? 0 : parse_index(s, 0x7FFFFFFF);
    if (style < 0) x.fail(u"单元格样式无效"_s);
    cell.style = static_cast<int>(style);
    Stored stored = Stored::Number;
    if (!stored_type(attributes.value(QLatin1StringView("t")), &stored)) x.fail(u"单元格类型无效"_s);

    // These fields are reset because the Cell may still hold the previous row's data.
    cell.type = CellType::Empty;
    cell.number = 0;
    cell.formula = false;
    bool has_value = false;
    bool has_inline = false;
    while (x.next_child()) {
        if (x.is(u"v")) {
            // value_ is a member buffer, reused for every cell.
            x.text(value_);
            has_value = true;
        } else if (x.is(u"f")) {
            cell.formula = true;
            x.skip();
        } else if (x.is(u"is")) {
            detail::read_rich_text(x, cell.text);
            has_inline = true;
        } else {
            x.skip();
        }
    }

    auto invalid = [&]() { x.fail(u"单元格 "_s + cell_name(last_row_, cell.column) + u" 的值无效"_s); };
    switch (stored) {
        case Stored::Inline:
            if (has_inline) cell.type = CellType::String;
            break;
        case Stored::Shared:
            // An empty <v/> holds no index: the cell is empty, as some writers leave it.
            if (has_value && !trimmed_xml(value_).isEmpty()) {
                // With 3 shared strings the max is 2, so "3" returns -1 and the cell is invalid.
                const qint64 i = parse_index(value_, book_->shared_strings.size() - 1);
                if (i < 0) invalid();
                reset(cell.text);
                cell.text.append(book_->shared_strings.at(i));
                cell.type = CellType::String;
            }
            break;
        case Stored::Text:
            // A formula written without a result stores an empty one: that is no value.
            if (has_value && !(cell.formula && value_.isEmpty())) {
                cell.text = value_;
                detail::decode_escapes(cell.text);
                cell.type = CellType::String;
            }
            break;
        case Stored::Boolean:
            if (has_value && !trimmed_xml(value_).isEmpty()) {
                const QStringView v = trimmed_xml(value_);
                // Only 1, true, 0 and false are accepted. number is already 0 for the false forms.
                if (v == u"1" || v == u"true")
                    cell.number = 1;
                else if (v != u"0" && v != u"false")
                    invalid();
                cell.text = cell.number != 0 ? u"1"_s : u"0"_s;
                cell.type = CellType::Boolean;
            }
            break;
        case Stored::Error:
            if (has_value && !trimmed_xml(value_).isEmpty()) {
                // Error text is kept as stored, untrimmed.
                cell.text = value_;
                cell.type = CellType::Error;
            }
            break;
        case Stored::Date:
            if (has_value && !trimmed_xml(value_).isEmpty()) {
                cell.text = trimmed_xml(value_).toString();
                cell.type = CellType::Date;
            }
            break;
        case Stored::Number:
            if (has_value) {
                const QStringView v = trimmed_xml(value_);
                if (v.isEmpty()) break;
                if (!parse_number(v, &cell.number)) invalid();
                // text keeps the trimmed lexeme, so callers can tell "3" from "3.0".
                reset(cell.text);
                cell.text.append(v);
                cell.type = CellType::Number;
            }
            break;
    }
    // An empty cell drops any text left over from reuse.
    if (cell.type == CellType::Empty) reset(cell.text);
}

}  // namespace tamsel::xlsx
