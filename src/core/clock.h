#pragma once

// "Now" as the services see it. Production passes system_now; tests pass a fixed or stepping clock.

#include <QDateTime>
#include <QString>

#include <functional>

namespace tamsel {

using Clock = std::function<QDateTime()>;

// The local date and time of this moment.
QDateTime system_now();

// A local time to the second in ISO form without zone: "yyyy-MM-ddTHH:mm:ss".
QString iso_seconds(const QDateTime& t);

}  // namespace tamsel
