#include "core/naming.h"

#include "core/error.h"
#include "core/text.h"

#include <QStringList>

namespace tamsel {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype MAX_NAME_CODE_POINTS = 60;

bool forbidden(QChar c)
{
    const char16_t u = c.unicode();
    if (u <= 0x1F) return true;
    switch (u) {
        case u'<':
        case u'>':
        case u':':
        case u'"':
        case u'/':
        case u'\\':
        case u'|':
        case u'?':
        case u'*':
            return true;
        default:
            return false;
    }
}

bool ascii_equal_ignoring_case(QStringView a, QStringView b)
{
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
        if (x != y) return false;
    }
    return true;
}

// CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 and COM/LPT with a superscript 1, 2 or 3, ASCII case ignored. Windows
// ignores spaces at the end of the stem, so "NUL .txt" is the device too.
bool reserved_device(QStringView stem)
{
    while (stem.endsWith(u' ')) stem.chop(1);
    for (QStringView name : {u"CON", u"PRN", u"AUX", u"NUL"}) {
        if (ascii_equal_ignoring_case(stem, name)) return true;
    }
    if (stem.size() != 4) return false;
    const char16_t digit = stem[3].unicode();
    const bool numbered =
        (digit >= u'1' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3';
    const QStringView head = stem.first(3);
    return numbered && (ascii_equal_ignoring_case(head, u"COM") || ascii_equal_ignoring_case(head, u"LPT"));
}

// Windows drops trailing dots and spaces from a name, so a name must not end in either.
QString without_trailing_dots(QString name)
{
    qsizetype end = name.size();
    while (end > 0 && (name[end - 1] == u'.' || name[end - 1] == u' ')) --end;
    name.truncate(end);
    if (name.isEmpty()) throw ValueError(u"名称不能为空"_s);
    return name;
}

QString compact_day(const QString& day)
{
    QString digits = day;
    digits.remove(u'-');
    return digits;
}

}  // namespace

QString file_name_part(QStringView value)
{
    QString out = value.toString();
    for (QChar& c : out)
        if (forbidden(c)) c = u'_';
    return out;
}

QString safe_name(QStringView value)
{
    QString name = without_trailing_dots(file_name_part(strip_ws(value)));
    // The cut can leave a dot or a space at the end again, or a device name followed by spaces.
    name = without_trailing_dots(cp_left(name, MAX_NAME_CODE_POINTS));
    const qsizetype dot = name.indexOf(u'.');
    if (reserved_device(dot < 0 ? QStringView(name) : QStringView(name).first(dot)))
        name = without_trailing_dots(cp_left(QString(u'_' + name), MAX_NAME_CODE_POINTS));
    return name;
}

QString archive_folder(const QString& day, const QString& category)
{
    const QString safe_category = safe_name(category);
    return day.left(4) % u'/' % safe_category % u'/' % compact_day(day) % u'_' % safe_category % u"/01_原始材料";
}

QString archive_file_name(const QString& day, const QString& subject, const QString& kind, const QString& id,
                          const QString& suffix)
{
    QStringList parts{compact_day(day)};
    if (!subject.isEmpty()) parts.append(safe_name(subject));
    parts.append(safe_name(kind));
    parts.append(u"原始"_s);
    parts.append(u"v01"_s);
    parts.append(id.left(10));
    return parts.join(u'_') + suffix;
}

}  // namespace tamsel
