/*
 * Supplies the system's local time and its second-precision ISO text.
 */
#include "core/clock.h"

namespace tamsel {

QDateTime system_now()
{
    return QDateTime::currentDateTime();
}

QString iso_seconds(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

}  // namespace tamsel
