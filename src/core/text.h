#pragma once

// Text helpers with the program's exact rules: one white-space set, code-point lengths and order,
// locale-independent numbers.

#include <QString>
#include <QStringView>

#include <optional>

namespace tamsel {

// True for the white space that trimming removes: U+0009–U+000D, U+001C–U+001F, U+0020, U+0085, U+00A0,
// U+1680, U+2000–U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_ws(char32_t c);

// `s` without leading and trailing white space of is_ws(); inner characters untouched.
QString strip_ws(QStringView s);

// Length in code points (a surrogate pair counts once; a lone surrogate counts once).
qsizetype cp_length(QStringView s);

// The first `n` code points of `s` (all of it when shorter); never splits a surrogate pair. n < 0 gives "".
QString cp_left(QStringView s, qsizetype n);

// Order by Unicode code point (not by UTF-16 unit): negative, zero or positive.
int cp_compare(QStringView a, QStringView b);
bool cp_less(QStringView a, QStringView b);

// The suffix of a file name: the text from its last dot, dot included (".JPG"), only when that dot is neither
// the first nor the last character; otherwise "". Case is kept. `name` is a name, not a path.
QString file_suffix(QStringView name);

// Exactly YYYY-MM-DD with ASCII digits, naming a real calendar date (year 0001–9999).
bool is_iso_day(QStringView s);

// Decimal text independent of the process locale. Doubles use the shortest form that reads back the same
// value (std::to_chars); non-finite values give "nan", "inf", "-inf".
QString format_int(qint64 v);
QString format_double(double v);

// Strict integer: optional '-', then one or more ASCII digits; nothing else (no '+', no spaces); in range.
std::optional<qint64> parse_int(QStringView s);

// Strict decimal: -?[0-9]+(\.[0-9]+)?([eE][+-]?[0-9]+)? — no '+', no spaces, no bare "1." or ".5", no hex,
// no inf/nan. Values beyond the double range give std::nullopt; tiny values round to 0 or a subnormal.
std::optional<double> parse_double(QStringView s);

// `s` with & < > " ' as HTML entities, for rich-text tooltips that show outside text.
QString html_escape(QStringView s);

}  // namespace tamsel
