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

// CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, ASCII case ignored.
bool reserved_device(QStringView stem)
{
    for (QStringView name : {u"CON", u"PRN", u"AUX", u"NUL"}) {
        if (ascii_equal_ignoring_case(stem, name)) return true;
    }
    if (stem.size() == 4 && stem[3] >= u'1' && stem[3] <= u'9') {
        const QStringView head = stem.first(3);
        return ascii_equal_ignoring_case(head, u"COM") || ascii_equal_ignoring_case(head, u"LPT");
    }
    return false;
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
    QString name = strip_ws(value);
    for (QChar& c : name) {
        if (forbidden(c)) c = u'_';
    }
    qsizetype end = name.size();
    while (end > 0 && (name[end - 1] == u'.' || name[end - 1] == u' ')) --end;
    name.truncate(end);
    if (name.isEmpty()) throw ValueError(u"名称不能为空"_s);
    const qsizetype dot = name.indexOf(u'.');
    if (reserved_device(dot < 0 ? QStringView(name) : QStringView(name).first(dot))) name.prepend(u'_');
    return cp_left(name, MAX_NAME_CODE_POINTS);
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
