#include "xlsx/dates.h"

#include <cmath>

namespace tamsel::xlsx {

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(long long z, int* y, int* m, int* d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = static_cast<int>(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

long long days_from_civil(int y, int m, int d)
{
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

QString format(int y, int mo, int d, long long seconds)
{
    const QChar zero(u'0');
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(y, 4, 10, zero)
        .arg(mo, 2, 10, zero)
        .arg(d, 2, 10, zero)
        .arg(seconds / 3600, 2, 10, zero)
        .arg((seconds / 60) % 60, 2, 10, zero)
        .arg(seconds % 60, 2, 10, zero);
}

bool digits(QStringView s, qsizetype pos, int count, int* value)
{
    if (pos + count > s.size()) return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = s[pos + i].unicode();
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c - u'0');
    }
    *value = v;
    return true;
}

bool valid_day(int y, int m, int d)
{
    if (y < 1 || m < 1 || m > 12 || d < 1) return false;
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= lengths[m - 1] + (m == 2 && leap ? 1 : 0);
}

// The digits after a decimal mark ('.' or ',') at `i`, added to `value` as a fraction; advances `i` past them.
// False when no digit follows the mark.
bool add_fraction(QStringView s, qsizetype& i, double* value)
{
    const qsizetype first = ++i;
    double scale = 0.1;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i, scale /= 10) *value += (s[i].unicode() - u'0') * scale;
    return i != first;
}

// Digits with an optional fraction ('.' or ','), from `i`; advances `i`. False when there is no digit first.
bool decimal(QStringView s, qsizetype& i, double* value, bool* fraction)
{
    const qsizetype start = i;
    double v = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        if (i - start >= 15) return false;  // far past any date a serial can hold
        v = v * 10 + (s[i].unicode() - u'0');
    }
    if (i == start) return false;
    *fraction = false;
    if (i < s.size() && (s[i] == u'.' || s[i] == u',')) {
        if (!add_fraction(s, i, &v)) return false;
        *fraction = true;
    }
    *value = v;
    return true;
}

// "HH:MM[:SS[.fff]]" with an optional zone (Z, +hh:mm, -hh:mm, +hhmm, dropped) from `i` to the end of `s`: the
// seconds into the day, 24:00:00 included.
std::optional<double> time_of_day(QStringView s, qsizetype i)
{
    int h = 0, mi = 0, sec = 0;
    if (!digits(s, i, 2, &h) || i + 2 >= s.size() || s[i + 2] != u':' || !digits(s, i + 3, 2, &mi)) return std::nullopt;
    i += 5;
    double fraction = 0;
    if (i < s.size() && s[i] == u':') {
        if (!digits(s, i + 1, 2, &sec)) return std::nullopt;
        i += 3;
        if (i < s.size() && (s[i] == u'.' || s[i] == u',') && !add_fraction(s, i, &fraction)) return std::nullopt;
    }
    if (i < s.size()) {
        int zh = 0, zm = 0;
        if (s[i] == u'Z' || s[i] == u'z') {
            ++i;
        } else if ((s[i] == u'+' || s[i] == u'-') && digits(s, i + 1, 2, &zh)) {
            i += 3;
            if (i < s.size() && s[i] == u':') ++i;
            if (i < s.size() && !digits(s, i, 2, &zm)) return std::nullopt;
            if (i < s.size()) i += 2;
        }
        if (i != s.size()) return std::nullopt;
    }
    if (h > 24 || mi > 59 || sec > 60 || (h == 24 && (mi != 0 || sec != 0 || fraction != 0))) return std::nullopt;
    return h * 3600.0 + mi * 60.0 + sec + fraction;
}

// "PnDTnHnMnS" (any of the parts, at least one; a fraction on the last only) in seconds. Years, months and weeks
// have no fixed length in days, and a negative duration is no point in time: nullopt.
std::optional<double> duration_seconds(QStringView s)
{
    qsizetype i = 1;  // past the 'P'
    double total = 0;
    bool any = false;
    bool in_time = false;
    bool last = false;  // a fraction was read: nothing may follow
    int next = 0;       // designators must come in order: D, then H, M, S
    static constexpr char16_t kDesignators[] = {u'D', u'H', u'M', u'S'};
    static constexpr double kSeconds[] = {86400, 3600, 60, 1};
    while (i < s.size()) {
        if (s[i] == u'T') {
            if (in_time || i + 1 == s.size()) return std::nullopt;
            in_time = true;
            next = 1;
            ++i;
            continue;
        }
        if (last) return std::nullopt;
        double value = 0;
        if (!decimal(s, i, &value, &last) || i == s.size()) return std::nullopt;
        int unit = next;
        while (unit < 4 && kDesignators[unit] != s[i]) ++unit;
        if (unit == 4 || (unit == 0) == in_time) return std::nullopt;
        total += value * kSeconds[unit];
        next = unit + 1;
        any = true;
        ++i;
    }
    if (!any) return std::nullopt;
    return total;
}

}  // namespace

std::optional<QString> serial_to_text(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 3e6) return std::nullopt;
    const long long total = std::llround(serial * 86400.0);
    long long day = total / 86400;
    const long long seconds = total % 86400;
    long long unix_day = 0;
    if (date1904) {
        unix_day = days_from_civil(1904, 1, 1) + day;
    } else {
        if (day == 60) return format(1900, 2, 29, seconds);
        if (day > 60) --day;  // past the fictitious leap day
        unix_day = days_from_civil(1899, 12, 31) + day;
    }
    int y = 0, m = 0, d = 0;
    civil_from_days(unix_day, &y, &m, &d);
    if (y > 9999) return std::nullopt;
    return format(y, m, d, seconds);
}

std::optional<QString> iso_to_text(QStringView s, bool date1904)
{
    if (s.startsWith(u'P')) {
        const std::optional<double> seconds = duration_seconds(s);
        if (!seconds) return std::nullopt;
        return serial_to_text(*seconds / 86400.0, date1904);
    }
    if (s.size() > 2 && s[2] == u':') {  // a time of day without a date
        const std::optional<double> seconds = time_of_day(s, 0);
        if (!seconds) return std::nullopt;
        return serial_to_text(*seconds / 86400.0, date1904);
    }

    int y = 0, mo = 0, d = 0;
    if (!digits(s, 0, 4, &y) || s.size() < 10 || s[4] != u'-' || !digits(s, 5, 2, &mo) || s[7] != u'-' ||
        !digits(s, 8, 2, &d) || !valid_day(y, mo, d))
        return std::nullopt;
    long long seconds = 0;
    if (s.size() > 10) {
        if (s[10] != u'T' && s[10] != u't' && s[10] != u' ') return std::nullopt;
        const std::optional<double> time = time_of_day(s, 11);
        if (!time) return std::nullopt;
        seconds = std::llround(*time);
    }
    long long unix_day = days_from_civil(y, mo, d);
    unix_day += seconds / 86400;
    seconds %= 86400;
    civil_from_days(unix_day, &y, &mo, &d);
    if (y > 9999) return std::nullopt;
    return format(y, mo, d, seconds);
}

}  // namespace tamsel::xlsx
