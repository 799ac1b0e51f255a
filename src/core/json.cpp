/*
 * Reads UTF-8 JSON text into Value trees and writes them back as bytes in three layouts. parse()
 * runs a one-use Parser over the caller's bytes: parse_value dispatches on the first byte and
 * recurses into arrays and objects. Objects are vectors of key/value members in insertion order.
 * Numbers are kept as their validated lexeme and converted only when read, so the writers put back
 * exactly the digits that were parsed. Errors carry a 1-based line and code-point column.
 * write_indented, write_line and write_canonical share write_string and write_scalar and differ
 * only in separators, indentation and key order.
 */
#include "core/json.h"

#include "core/text.h"

#include <QHash>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace tamsel::json {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Length of the JSON number at the start of [p, end), or 0 when none is there.
qsizetype scan_number(const char* p, const char* end)
{
    // Returns the longest valid JSON number prefix. For example, "-0.5e+3x" gives 7, and "012"
    // gives 1, which leaves the caller to reject the trailing digit.
    const char* start = p;
    if (p < end && *p == '-') ++p;
    if (p == end || !is_digit(*p)) return 0;
    // A leading zero takes no further integer digits, so "007" scans only its first character.
    if (*p == '0') {
        ++p;
    } else {
        while (p < end && is_digit(*p)) ++p;
    }
    if (p < end && *p == '.') {
        ++p;
        // A fraction needs at least one digit. "1." and "1.e5" give 0 rather than a shorter match,
        // so the whole number fails.
        if (p == end || !is_digit(*p)) return 0;
        while (p < end && is_digit(*p)) ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        // An exponent likewise needs a digit after its optional sign, so "1e" and "1e+" give 0.
        if (p == end || !is_digit(*p)) return 0;
        while (p < end && is_digit(*p)) ++p;
    }
    return p - start;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Object

qsizetype Object::size() const
{
    return static_cast<qsizetype>(members_.size());
}

bool Object::empty() const
{
    return members_.empty();
}

bool Object::contains(QStringView key) const
{
    return find(key) != nullptr;
}

const Value* Object::find(QStringView key) const
{
    // Lookup is a linear scan that returns the first match. Objects built by operator[], insert
    // and the parser hold each key once.
    for (const Member& m : members_) {
        if (m.first == key) return &m.second;
    }
    return nullptr;
}

Value* Object::find(QStringView key)
{
    for (Member& m : members_) {
        if (m.first == key) return &m.second;
    }
    return nullptr;
}

Value Object::value(QStringView key) const
{
    const Value* v = find(key);
    // A missing key yields a null Value copy; the object is not changed.
    return v ? *v : Value();
}

Value& Object::operator[](const QString& key)
{
    // An absent key is appended at the end with a null value, so reading through operator[] grows
    // the object.
    if (Value* v = find(key)) return *v;
    members_.emplace_back(key, Value());
    return members_.back().second;
}

void Object::insert(const QString& key, Value v)
{
    // An existing key keeps its position and takes the new value; only new keys go at the end.
    if (Value* existing = find(key))
        *existing = std::move(v);
    else
        members_.emplace_back(key, std::move(v));
}

bool Object::remove(QStringView key)
{
    const auto it = std::find_if(members_.begin(), members_.end(), [&](const Member& m) { return m.first == key; });
    if (it == members_.end()) return false;
    // Erasing shifts the later members down, so their order is kept but pointers from find() into
    // this object no longer hold.
    members_.erase(it);
    return true;
}

Object::iterator Object::begin()
{
    return members_.begin();
}
Object::iterator Object::end()
{
    return members_.end();
}
Object::const_iterator Object::begin() const
{
    return members_.begin();
}
Object::const_iterator Object::end() const
{
    return members_.end();
}

bool Object::operator==(const Object& other) const
{
    // Members are compared pairwise in order, so the same members in a different order compare
    // unequal.
    return members_ == other.members_;
}

// ---------------------------------------------------------------------------------------------------------------
// Value

Value::Value() : data_(nullptr) {}
Value::Value(std::nullptr_t) : data_(nullptr) {}
Value::Value(bool b) : data_(b) {}
Value::Value(int v) : Value(static_cast<qint64>(v)) {}
Value::Value(long v) : Value(static_cast<qint64>(v)) {}
// Integers are stored as the decimal text format_int gives, so they read back through to_int.
Value::Value(qint64 v) : data_(Number{format_int(v).toLatin1()}) {}
Value::Value(double v)
{
    // JSON has no form for NaN or infinity, so such values throw ValueError instead of producing
    // unreadable output.
    if (!std::isfinite(v)) throw ValueError(u"JSON 不能表示非有限的数字"_s);
    QByteArray lexeme = format_double(v).toLatin1();
    // A double stays a double when read back: 1.0 is written "1.0", not "1".
    if (!lexeme.contains('.') && !lexeme.contains('e')) lexeme.append(".0");
    data_ = Number{std::move(lexeme)};
}
Value::Value(const QString& s) : data_(s) {}
Value::Value(const char16_t* s) : data_(QString::fromUtf16(s)) {}
Value::Value(Array a) : data_(std::move(a)) {}
Value::Value(Object o) : data_(std::move(o)) {}

Value Value::number(QByteArray lexeme)
{
    // The whole lexeme must scan as one number. "1.5" passes, but "01" fails (the scan covers 1 of
    // 2 bytes), and so does an empty lexeme.
    if (lexeme.isEmpty() || scan_number(lexeme.constData(), lexeme.constData() + lexeme.size()) != lexeme.size())
        throw ValueError(u"无效的 JSON 数字：%1"_s.arg(QString::fromUtf8(lexeme)));
    Value v;
    v.data_ = Number{std::move(lexeme)};
    return v;
}

Type Value::type() const
{
    // The numeric order of the Type enumerators must match the order of data_'s alternatives,
    // since the variant index is cast directly.
    return static_cast<Type>(data_.index());
}

bool Value::to_bool() const
{
    const bool* b = std::get_if<bool>(&data_);
    // Anything that is not a bool reads as false.
    return b && *b;
}

QString Value::to_string() const
{
    const QString* s = std::get_if<QString>(&data_);
    return s ? *s : QString();
}

QByteArray Value::number_lexeme() const
{
    const Number* n = std::get_if<Number>(&data_);
    // Non-numbers give an empty lexeme; a stored number's lexeme is never empty, so isEmpty()
    // tells them apart.
    return n ? n->lexeme : QByteArray();
}

std::optional<qint64> Value::to_int() const
{
    const Number* n = std::get_if<Number>(&data_);
    if (!n) return std::nullopt;
    const QByteArray& s = n->lexeme;
    // Any fraction or exponent gives nullopt even when the value is whole, for example "1.0" or
    // "1e2".
    if (s.contains('.') || s.contains('e') || s.contains('E')) return std::nullopt;
    qint64 v = 0;
    const auto r = std::from_chars(s.constData(), s.constData() + s.size(), v);
    // from_chars reports out-of-range for values beyond qint64, such as "9223372036854775808",
    // which also gives nullopt.
    if (r.ec != std::errc() || r.ptr != s.constData() + s.size()) return std::nullopt;
    return v;
}

double Value::to_double() const
{
    const Number* n = std::get_if<Number>(&data_);
    if (!n) return 0.0;
    // The lexeme follows the JSON grammar, which parse_double accepts; only overflow gives nullopt.
    const std::optional<double> v = parse_double(QString::fromLatin1(n->lexeme));
    if (v) return *v;
    // Overflow maps to infinity with the lexeme's sign, so "1e999" gives +inf and "-1e999" gives
    // -inf.
    return n->lexeme.startsWith('-') ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity();
}

const Array& Value::array() const
{
    // The asserts check only debug builds; in other builds std::get throws std::bad_variant_access
    // on the wrong type.
    Q_ASSERT(is_array());
    return std::get<Array>(data_);
}

Array& Value::array()
{
    Q_ASSERT(is_array());
    return std::get<Array>(data_);
}

const Object& Value::object() const
{
    Q_ASSERT(is_object());
    return std::get<Object>(data_);
}

Object& Value::object()
{
    Q_ASSERT(is_object());
    return std::get<Object>(data_);
}

bool Value::operator==(const Value& other) const
{
    return data_ == other.data_;
}

// ---------------------------------------------------------------------------------------------------------------
// Parser

namespace detail {

// Holds three pointers into the caller's bytes, which must outlive it. Only p_ advances; begin_ is
// kept for error positions.
class Parser final {
public:
    explicit Parser(QByteArrayView text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

    Value parse_document()
    {
        // A UTF-8 byte order mark is rejected rather than skipped.
        if (end_ - p_ >= 3 && static_cast<unsigned char>(p_[0]) == 0xEF && static_cast<unsigned char>(p_[1]) == 0xBB &&
            static_cast<unsigned char>(p_[2]) == 0xBF)
            fail(u"开头不能有字节顺序标记（BOM）"_s);
        skip_ws();
        if (p_ == end_) fail(u"内容为空"_s);
        // The top level starts at depth 0; each array or object adds one.
        Value v = parse_value(0);
        skip_ws();
        // Anything but whitespace after the value fails, for example "1 2" or "{} x".
        if (p_ != end_) fail(u"值之后有多余的内容"_s);
        return v;
    }

private:
    // Bounds the recursion, so input like "[[[[…" nested past 512 levels fails with an error
    // instead of exhausting the stack.
    static constexpr int max_depth = 512;

    [[noreturn]] void fail(const QString& what) const { fail_at(p_, what); }

    [[noreturn]] void fail_at(const char* at, const QString& what) const
    {
        int line = 1;
        int column = 1;
        for (const char* q = begin_; q < at && q < end_; ++q) {
            if (*q == '\n') {
                ++line;
                column = 1;
            } else if ((static_cast<unsigned char>(*q) & 0xC0) != 0x80) {
                ++column;  // count code points, not bytes
            }
        }
        throw ParseError(u"第%1行第%2列：%3"_s.arg(line).arg(column).arg(what), line, column);
    }

    void skip_ws()
    {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    Value parse_value(int depth)
    {
        // Literals are matched here only by their first letter; parse_literal checks the rest.
        if (p_ == end_) fail(u"缺少值"_s);
        switch (*p_) {
            case '{':
                return parse_object(depth + 1);
            case '[':
                return parse_array(depth + 1);
            case '"':
                return Value(parse_string());
            case 't':
                return parse_literal("true", Value(true));
            case 'f':
                return parse_literal("false", Value(false));
            case 'n':
                return parse_literal("null", Value());
            default:
                break;
        }
        if (*p_ == '-' || is_digit(*p_)) {
            const qsizetype n = scan_number(p_, end_);
            // A digit or '.' right after the scanned number means it is malformed. "012" stops
            // after "0" and "0.1.2" stops after "0.1", both at a following byte that fails here.
            if (n == 0 || (p_ + n < end_ && (is_digit(p_[n]) || p_[n] == '.'))) fail(u"数字格式无效"_s);
            Value v = Value::number(QByteArray(p_, n));
            p_ += n;
            return v;
        }
        fail(u"缺少值"_s);
    }

    Value parse_literal(const char* word, Value v)
    {
        const qsizetype n = static_cast<qsizetype>(std::char_traits<char>::length(word));
        // A byte-exact match is required. In "nullx" the null is taken and the "x" then fails in
        // the caller as missing comma or trailing content.
        if (end_ - p_ < n || QByteArrayView(p_, n) != QByteArrayView(word, n)) fail(u"无效的字面量"_s);
        p_ += n;
        return v;
    }

    Value parse_array(int depth)
    {
        // The depth is checked before the bracket is consumed, so the error points at that
        // bracket.
        if (depth > max_depth) fail(u"嵌套层数过多"_s);
        ++p_;  // '['
        Array items;
        skip_ws();
        // The empty array returns early; past here, a ']' right after a comma is a trailing comma.
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            return Value(std::move(items));
        }
        for (;;) {
            skip_ws();
            if (p_ < end_ && *p_ == ']') fail(u"多余的逗号"_s);
            items.push_back(parse_value(depth));
            skip_ws();
            if (p_ == end_) fail(u"数组缺少右方括号"_s);
            if (*p_ == ']') {
                ++p_;
                return Value(std::move(items));
            }
            if (*p_ != ',') fail(u"缺少逗号"_s);
            ++p_;
        }
    }

    Value parse_object(int depth)
    {
        if (depth > max_depth) fail(u"嵌套层数过多"_s);
        ++p_;  // '{'
        Object object;
        // The parser fills the members directly rather than through Object::insert, so put()
        // handles duplicate keys.
        std::vector<Member>& members = object.members_;
        QHash<QString, size_t> index;  // only used once the object grows, to keep big objects linear
        skip_ws();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            return Value(std::move(object));
        }
        for (;;) {
            skip_ws();
            if (p_ == end_) fail(u"对象缺少右花括号"_s);
            // The empty object returned earlier, so a '}' here can only follow a comma.
            if (*p_ == '}') fail(u"多余的逗号"_s);
            if (*p_ != '"') fail(u"键名必须是带引号的字符串"_s);
            QString key = parse_string();
            skip_ws();
            if (p_ == end_ || *p_ != ':') fail(u"缺少冒号"_s);
            ++p_;
            skip_ws();
            Value v = parse_value(depth);
            put(members, index, std::move(key), std::move(v));
            skip_ws();
            if (p_ == end_) fail(u"对象缺少右花括号"_s);
            if (*p_ == '}') {
                ++p_;
                return Value(std::move(object));
            }
            if (*p_ != ',') fail(u"缺少逗号"_s);
            ++p_;
        }
    }

    // Last value wins, at the position of the first occurrence.
    static void put(std::vector<Member>& members, QHash<QString, size_t>& index, QString key, Value v)
    {
        // Below 16 members a linear scan is cheap. When the 17th distinct key arrives, the index
        // is built once from the 16 members already present, and after that it is kept in step
        // with each append.
        constexpr size_t small = 16;
        if (members.size() < small) {
            for (Member& m : members) {
                if (m.first == key) {
                    m.second = std::move(v);
                    return;
                }
            }
            members.emplace_back(std::move(key), std::move(v));
            return;
        }
        if (index.isEmpty()) {
            for (size_t i = 0; i < members.size(); ++i) index.insert(members[i].first, i);
        }
        const auto it = index.constFind(key);
        if (it != index.constEnd()) {
            // A repeated key overwrites in place: {"a":1,"b":2,"a":3} gives a:3 then b:2.
            members[*it].second = std::move(v);
            return;
        }
        index.insert(key, members.size());
        members.emplace_back(std::move(key), std::move(v));
    }

    int hex4(const char* q)
    {
        if (end_ - q < 4) fail_at(q, u"无效的转义序列"_s);
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = q[i];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                fail_at(q - 2, u"无效的转义序列"_s);
            v = v * 16 + d;
        }
        return v;
    }

    // One UTF-8 sequence starting at p_ (a byte >= 0x80), validated strictly (no overlongs, no surrogates,
    // nothing above U+10FFFF).
    char32_t decode_utf8()
    {
        // Only lead bytes C2 to DF, E0 to EF and F0 to F4 are accepted. The narrowed second-byte
        // bounds reject overlong forms after E0 and F0, surrogates after ED, and values above
        // U+10FFFF after F4. For example, E4 B8 AD gives 4, then 0x138, then U+4E2D.
        const auto* u = reinterpret_cast<const unsigned char*>(p_);
        const qsizetype left = end_ - p_;
        const unsigned char b0 = u[0];
        int n;
        char32_t cp;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            n = 2;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            n = 3;
            cp = b0 & 0x0F;
            if (b0 == 0xE0)
                lo = 0xA0;
            else if (b0 == 0xED)
                hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            n = 4;
            cp = b0 & 0x07;
            if (b0 == 0xF0)
                lo = 0x90;
            else if (b0 == 0xF4)
                hi = 0x8F;
        } else {
            fail(u"无效的 UTF-8 编码"_s);
        }
        // The length is checked before any continuation byte is read, so a sequence cut off at
        // end_ fails without reading past it.
        if (left < n) fail(u"无效的 UTF-8 编码"_s);
        for (int i = 1; i < n; ++i) {
            const unsigned char b = u[i];
            if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) fail(u"无效的 UTF-8 编码"_s);
            cp = (cp << 6) | (b & 0x3F);
        }
        p_ += n;
        return cp;
    }

    QString parse_string()
    {
        const char* open = p_;
        ++p_;  // '"'
        QString out;
        for (;;) {
            // An unterminated string is reported at its opening quote, not at the end of the
            // input.
            if (p_ == end_) fail_at(open, u"字符串缺少结束引号"_s);
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return out;
            }
            // Raw control bytes, including a tab, must be escaped inside strings.
            if (c < 0x20) fail(u"字符串中不能有控制字符"_s);
            if (c == '\\') {
                parse_escape(out);
            } else if (c < 0x80) {
                // A run of plain ASCII at once.
                const char* start = p_;
                // The run stops at a quote, a backslash, a control byte or a non-ASCII byte, and
                // leaves each to the loop's own cases.
                while (p_ < end_ && static_cast<unsigned char>(*p_) >= 0x20 && static_cast<unsigned char>(*p_) < 0x80 &&
                       *p_ != '"' && *p_ != '\\')
                    ++p_;
                out.append(QLatin1StringView(start, p_ - start));
            } else {
                const char32_t cp = decode_utf8();
                // QString holds UTF-16, so code points above U+FFFF become a surrogate pair;
                // U+1F600 becomes D83D DE00.
                if (cp > 0xFFFF) {
                    out.append(QChar(QChar::highSurrogate(cp)));
                    out.append(QChar(QChar::lowSurrogate(cp)));
                } else {
                    out.append(QChar(static_cast<char16_t>(cp)));
                }
            }
        }
    }

    void parse_escape(QString& out)
    {
        // The backslash position is kept so that escape errors point at the start of the escape.
        const char* at = p_;
        ++p_;  // '\\'
        if (p_ == end_) fail_at(at, u"无效的转义序列"_s);
        switch (*p_) {
            case '"':
                out.append(u'"');
                break;
            case '\\':
                out.append(u'\\');
                break;
            case '/':
                out.append(u'/');
                break;
            case 'b':
                out.append(u'\b');
                break;
            case 'f':
                out.append(u'\f');
                break;
            case 'n':
                out.append(u'\n');
                break;
            case 'r':
                out.append(u'\r');
                break;
            case 't':
                out.append(u'\t');
                break;
            case 'u': {
                const int first = hex4(p_ + 1);
                // Moves past 'u' and the four digits.
                p_ += 5;
                // A high surrogate followed by a low one is a pair; anything else is kept as it is (lone surrogate).
                if (QChar::isHighSurrogate(static_cast<char32_t>(first)) && end_ - p_ >= 6 && p_[0] == '\\' &&
                    p_[1] == 'u') {
                    const int second = hex4(p_ + 2);
                    if (QChar::isLowSurrogate(static_cast<char32_t>(second))) {
                        out.append(QChar(static_cast<char16_t>(first)));
                        out.append(QChar(static_cast<char16_t>(second)));
                        p_ += 6;
                        return;
                    }
                }
                out.append(QChar(static_cast<char16_t>(first)));
                return;
            }
            default:
                fail_at(at, u"无效的转义序列"_s);
        }
        // Single-letter escapes step past their letter here; the 'u' case has already returned.
        ++p_;
    }

    const char* begin_;
    const char* p_;
    const char* end_;
};

}  // namespace detail

Value parse(QByteArrayView utf8)
{
    // The whole input must hold exactly one value; failures throw ParseError.
    return detail::Parser(utf8).parse_document();
}

// ---------------------------------------------------------------------------------------------------------------
// Writers

namespace {

void write_string(QByteArray& out, const QString& s)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.append('"');
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out.append("\\\"");
                    break;
                case '\\':
                    out.append("\\\\");
                    break;
                case '\b':
                    out.append("\\b");
                    break;
                case '\f':
                    out.append("\\f");
                    break;
                case '\n':
                    out.append("\\n");
                    break;
                case '\r':
                    out.append("\\r");
                    break;
                case '\t':
                    out.append("\\t");
                    break;
                default:
                    if (c < 0x20) {
                        out.append("\\u00");
                        out.append(hex[c >> 4]);
                        out.append(hex[c & 0xF]);
                    } else {
                        out.append(static_cast<char>(c));
                    }
            }
            continue;
        }
        char32_t cp = c;
        // A valid high and low pair is joined into one code point and written as four UTF-8 bytes.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1].unicode())) {
            cp = QChar::surrogateToUcs4(c, s[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            // A lone surrogate has no UTF-8 form; the escape keeps it and the output valid.
            out.append("\\u");
            for (int shift = 12; shift >= 0; shift -= 4) out.append(hex[(c >> shift) & 0xF]);
            continue;
        }
        // Encodes UTF-8 by length: 2 bytes below 0x800, 3 below 0x10000, otherwise 4. For example,
        // U+00E9 gives C3 A9.
        if (cp < 0x800) {
            out.append(static_cast<char>(0xC0 | (cp >> 6)));
            out.append(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.append(static_cast<char>(0xE0 | (cp >> 12)));
            out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.append(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.append(static_cast<char>(0xF0 | (cp >> 18)));
            out.append(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.append(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    out.append('"');
}

void write_scalar(QByteArray& out, const Value& v)
{
    // Handles scalars only; both callers deal with arrays and objects before reaching here.
    switch (v.type()) {
        case Type::Null:
            out.append("null");
            break;
        case Type::Bool:
            out.append(v.to_bool() ? "true" : "false");
            break;
        case Type::Number:
            // The lexeme is written verbatim, so a parsed "1.50" stays "1.50".
            out.append(v.number_lexeme());
            break;
        case Type::String:
            write_string(out, v.to_string());
            break;
        case Type::Array:
        case Type::Object:
            Q_UNREACHABLE();
    }
}

// Puts each element on its own line, indented by two spaces per level, and uses the caller's
// newline with none at the end. [1,[2]] with "\n" gives "[\n  1,\n  [\n    2\n  ]\n]"; empty
// containers stay "[]" and "{}".
void write_indented_to(QByteArray& out, const Value& v, QByteArrayView newline, int depth)
{
    auto indent = [&](int level) {
        out.append(newline);
        out.append(QByteArray(2 * level, ' '));
    };
    if (v.is_array()) {
        const Array& items = v.array();
        if (items.empty()) {
            out.append("[]");
            return;
        }
        out.append('[');
        for (size_t i = 0; i < items.size(); ++i) {
            if (i > 0) out.append(',');
            indent(depth + 1);
            write_indented_to(out, items[i], newline, depth + 1);
        }
        indent(depth);
        out.append(']');
    } else if (v.is_object()) {
        const Object& object = v.object();
        if (object.empty()) {
            out.append("{}");
            return;
        }
        out.append('{');
        bool first = true;
        for (const Member& m : object) {
            if (!first) out.append(',');
            first = false;
            indent(depth + 1);
            // Keys are written in member order, each followed by ": ".
            write_string(out, m.first);
            out.append(": ");
            write_indented_to(out, m.second, newline, depth + 1);
        }
        indent(depth);
        out.append('}');
    } else {
        write_scalar(out, v);
    }
}

// Writes the value on one line. The sorted flag is passed down, so keys are ordered at every
// nesting level.
void write_flat(QByteArray& out, const Value& v, const char* comma, const char* colon, bool sorted)
{
    if (v.is_array()) {
        out.append('[');
        bool first = true;
        for (const Value& item : v.array()) {
            if (!first) out.append(comma);
            first = false;
            write_flat(out, item, comma, colon, sorted);
        }
        out.append(']');
    } else if (v.is_object()) {
        // Only these pointers are sorted; the object keeps its own member order.
        std::vector<const Member*> members;
        members.reserve(static_cast<size_t>(v.object().size()));
        for (const Member& m : v.object()) members.push_back(&m);
        if (sorted) {
            std::sort(members.begin(), members.end(),
                      [](const Member* a, const Member* b) { return cp_less(a->first, b->first); });
        }
        out.append('{');
        bool first = true;
        for (const Member* m : members) {
            if (!first) out.append(comma);
            first = false;
            write_string(out, m->first);
            out.append(colon);
            write_flat(out, m->second, comma, colon, sorted);
        }
        out.append('}');
    } else {
        write_scalar(out, v);
    }
}

}  // namespace

QByteArray write_indented(const Value& v, QByteArrayView newline)
{
    QByteArray out;
    write_indented_to(out, v, newline, 0);
    return out;
}

QByteArray write_line(const Value& v)
{
    QByteArray out;
    // Uses ", " and ": " and keeps member order: {"a":[1,2]} gives {"a": [1, 2]}.
    write_flat(out, v, ", ", ": ", false);
    return out;
}

QByteArray write_canonical(const Value& v)
{
    QByteArray out;
    // Uses no spaces and keys sorted by cp_less at every level, so objects that differ only in
    // member order give the same bytes.
    write_flat(out, v, ",", ":", true);
    return out;
}

}  // namespace tamsel::json
