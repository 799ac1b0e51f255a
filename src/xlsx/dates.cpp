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

std::optional<QString> iso_to_text(QStringView s)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    if (!digits(s, 0, 4, &y) || s.size() < 10 || s[4] != u'-' || !digits(s, 5, 2, &mo) || s[7] != u'-' ||
        !digits(s, 8, 2, &d) || !valid_day(y, mo, d))
        return std::nullopt;
    qsizetype i = 10;
    double fraction = 0;
    if (i < s.size()) {
        if (s[i] != u'T' && s[i] != u't' && s[i] != u' ') return std::nullopt;
        if (!digits(s, i + 1, 2, &h) || i + 3 >= s.size() || s[i + 3] != u':' || !digits(s, i + 4, 2, &mi))
            return std::nullopt;
        i += 6;
        if (i < s.size() && s[i] == u':') {
            if (!digits(s, i + 1, 2, &sec)) return std::nullopt;
            i += 3;
            if (i < s.size() && (s[i] == u'.' || s[i] == u',')) {
                double scale = 0.1;
                ++i;
                const qsizetype start = i;
                for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i, scale /= 10)
                    fraction += (s[i].unicode() - u'0') * scale;
                if (i == start) return std::nullopt;
            }
        }
        if (i < s.size()) {  // zone: Z or +hh:mm / -hh:mm / +hhmm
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
    }
    long long seconds = h * 3600LL + mi * 60LL + sec + std::llround(fraction);
    long long unix_day = days_from_civil(y, mo, d);
    unix_day += seconds / 86400;
    seconds %= 86400;
    civil_from_days(unix_day, &y, &mo, &d);
    if (y > 9999) return std::nullopt;
    return format(y, mo, d, seconds);
}

}  // namespace tamsel::xlsx
