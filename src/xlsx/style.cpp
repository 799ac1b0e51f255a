/*
 * Implements the colour helpers declared for Color and the lookups over the built-in number format
 * table. Hex text is turned into a Color digit by digit, and a Color is turned back into six
 * upper-case hex digits. Both number format lookups scan kBuiltins in order. is_date_format first
 * checks the built-in date ids, then scans the code itself, stepping over the parts of a format
 * code whose letters are not date or time tokens.
 */
#include "xlsx/style.h"

#include <array>

namespace tamsel::xlsx {

namespace {

// Value of one hexadecimal digit in either case, or -1 for any other character, which makes
// from_hex reject the whole string.
int hex_digit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// One row of the built-in table; `code` points at a UTF-16 literal with static storage, so rows
// can live in a constexpr array.
struct Builtin {
    int id;
    const char16_t* code;
};

// The fixed codes first (0-4, 9-22, 37-40, 45-49), then the locale-dependent ones in their Simplified Chinese form.
constexpr std::array kBuiltins{
    Builtin{0, u"General"},
    Builtin{1, u"0"},
    Builtin{2, u"0.00"},
    Builtin{3, u"#,##0"},
    Builtin{4, u"#,##0.00"},
    Builtin{9, u"0%"},
    Builtin{10, u"0.00%"},
    Builtin{11, u"0.00E+00"},
    Builtin{12, u"# ?/?"},
    Builtin{13, u"# ?\?/?\?"},
    Builtin{14, u"mm-dd-yy"},
    Builtin{15, u"d-mmm-yy"},
    Builtin{16, u"d-mmm"},
    Builtin{17, u"mmm-yy"},
    Builtin{18, u"h:mm AM/PM"},
    Builtin{19, u"h:mm:ss AM/PM"},
    Builtin{20, u"h:mm"},
    Builtin{21, u"h:mm:ss"},
    Builtin{22, u"m/d/yy h:mm"},
    Builtin{37, u"#,##0 ;(#,##0)"},
    Builtin{38, u"#,##0 ;[Red](#,##0)"},
    Builtin{39, u"#,##0.00;(#,##0.00)"},
    Builtin{40, u"#,##0.00;[Red](#,##0.00)"},
    Builtin{45, u"mm:ss"},
    Builtin{46, u"[h]:mm:ss"},
    Builtin{47, u"mmss.0"},
    Builtin{48, u"##0.0E+0"},
    Builtin{49, u"@"},
    // Locale-dependent from here on.
    Builtin{41, u"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)"},
    Builtin{42, u"_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)"},
    Builtin{43, u"_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)"},
    Builtin{44, u"_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)"},
    Builtin{5, u"\"¥\"#,##0;\"¥\"\\-#,##0"},
    Builtin{6, u"\"¥\"#,##0;[Red]\"¥\"\\-#,##0"},
    Builtin{7, u"\"¥\"#,##0.00;\"¥\"\\-#,##0.00"},
    Builtin{8, u"\"¥\"#,##0.00;[Red]\"¥\"\\-#,##0.00"},
    Builtin{27, u"yyyy\"年\"m\"月\""},
    Builtin{28, u"m\"月\"d\"日\""},
    Builtin{29, u"m\"月\"d\"日\""},
    Builtin{30, u"m-d-yy"},
    Builtin{31, u"yyyy\"年\"m\"月\"d\"日\""},
    Builtin{32, u"h\"时\"mm\"分\""},
    Builtin{33, u"h\"时\"mm\"分\"ss\"秒\""},
    Builtin{34, u"上午/下午h\"时\"mm\"分\""},
    Builtin{35, u"上午/下午h\"时\"mm\"分\"ss\"秒\""},
    Builtin{36, u"yyyy\"年\"m\"月\""},
    Builtin{50, u"yyyy\"年\"m\"月\""},
    Builtin{51, u"m\"月\"d\"日\""},
    Builtin{52, u"yyyy\"年\"m\"月\""},
    Builtin{53, u"m\"月\"d\"日\""},
    Builtin{54, u"m\"月\"d\"日\""},
    Builtin{55, u"上午/下午h\"时\"mm\"分\""},
    Builtin{56, u"上午/下午h\"时\"mm\"分\"ss\"秒\""},
    Builtin{57, u"yyyy\"年\"m\"月\""},
    Builtin{58, u"m\"月\"d\"日\""},
};
// Must equal the number of rows before the locale-dependent block; 5 + 14 + 4 + 5 rows gives 28.
constexpr std::size_t kFixedBuiltins = 28;  // entries of kBuiltins whose code does not depend on the locale

}  // namespace

std::optional<Color> Color::from_hex(QStringView hex)
{
    // The '#' is dropped before the length check, so "#FF0000" counts as six digits.
    if (hex.startsWith(u'#')) hex = hex.mid(1);
    if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
    quint32 value = 0;
    for (QChar c : hex) {
        const int d = hex_digit(c);
        if (d < 0) return std::nullopt;
        // Each digit shifts the previous ones left by four bits; eight digits fill exactly 32
        // bits, so nothing overflows.
        value = (value << 4) | static_cast<quint32>(d);
    }
    // Six digits get an opaque alpha through from_rgb: "FF0000" becomes 0xFFFF0000. Eight digits
    // are kept as written, alpha included.
    if (hex.size() == 6) return from_rgb(value);
    Color c;
    c.kind = Kind::Rgb;
    c.argb = value;
    return c;
}

QString Color::hex() const
{
    if (!is_set()) return {};
    // OR-ing in bit 24 forces seven hex digits, and right(6) then keeps the zero padding: 0x00FF00
    // becomes "100ff00", then "00ff00", then "00FF00".
    return QString::number(rgb() | 0x1000000u, 16).right(6).toUpper();
}

QString builtin_number_format(int id)
{
    // A linear scan over every row, the locale-dependent ones included; the first row with a
    // matching id wins.
    for (const Builtin& b : kBuiltins) {
        if (b.id == id) return QString::fromUtf16(b.code);
    }
    return {};
}

int builtin_number_format_id(QStringView code)
{
    // Only the locale-independent prefix is searched, so a locale-dependent code never maps back
    // to an id, even where two of them share one code (28 and 29).
    for (std::size_t i = 0; i < kFixedBuiltins; ++i) {
        if (code == QStringView(kBuiltins[i].code)) return kBuiltins[i].id;
    }
    return -1;
}

bool is_date_format(int id, QStringView code)
{
    // The built-in date and time ids count as dates whatever `code` says, so an empty code is
    // enough for them.
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58))
        return true;
    // For any other id, the first date or time letter found outside the skipped constructs
    // decides. "yyyy-mm-dd" is true at 'y', "[Red]0.00" is false, and "0.00\"d\"" is false because
    // the 'd' is quoted. "General" has none of these letters.
    for (qsizetype i = 0; i < code.size(); ++i) {
        const char16_t c = code[i].unicode();
        switch (c) {
            case u'"': {  // quoted literal text
                const qsizetype end = code.indexOf(u'"', i + 1);
                // An unclosed quote or bracket ends the scan as not a date, rather than treating
                // the rest as format letters.
                if (end < 0) return false;
                i = end;
                break;
            }
            case u'[': {  // colour, condition, locale or elapsed-time brackets
                const qsizetype end = code.indexOf(u']', i + 1);
                if (end < 0) return false;
                i = end;
                break;
            }
            case u'\\':  // escaped character
            case u'_':   // padding as wide as the next character
            case u'*':   // repeat the next character
                // Together with the loop's own increment, this steps over the character that
                // follows, so the 'h' in "\h" or "_h" is not read as an hour. At the end of the
                // code it simply ends the loop.
                ++i;
                break;
            case u'd':
            case u'D':
            case u'm':
            case u'M':
            case u'y':
            case u'Y':
            case u'h':
            case u'H':
            case u's':
            case u'S':
                return true;
            default:
                break;
        }
    }
    return false;
}

}  // namespace tamsel::xlsx
