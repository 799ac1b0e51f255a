/*
 * Fills a large photos index straight through the SQLite wrapper and offers timing helpers for the
 * benchmarks. The fixed seed in fill_index makes every run, and every benchmark that calls it, see
 * the same records. A benchmark times a body with seconds and reduces repeated rounds with median.
 */
#pragma once

// Shared by the archive benchmarks: a large index filled directly (as years of imports would have left it) and
// small timing helpers.

#include "core/archive.h"
#include "core/sqlite.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <functional>
#include <vector>

namespace tamsel::bench {

using namespace Qt::StringLiterals;

// Each character is drawn with random.bounded(16), so count 32 yields a 32-character lowercase hex
// id. Every call uses count draws from the shared generator, so the order of calls fixes the
// output.
inline QString hex_digits(QRandomGenerator& random, int count)
{
    static const char16_t digits[] = u"0123456789abcdef";
    QString out(count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) out[i] = QChar(digits[random.bounded(16)]);
    return out;
}

// Adds `count` plausible records to the archive's index in one transaction. Every tenth subject names an
// activity, so text queries have something to find.
inline void fill_index(const Archive& archive, int count)
{
    QRandomGenerator random(42);
    sqlite::with_connection(archive.db, [&](sqlite::Connection& c) {
        sqlite::Statement insert = c.prepare(
            u"INSERT INTO photos (id, day, category, kind, subject, note, original, path, digest, created, details) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < count; ++i) {
            const QString id = hex_digits(random, 32);
            // Offsets 0 to 1094 from 2024-01-01 spread the records over about three years.
            const int day_number = random.bounded(3 * 365);
            const QString day = QDate(2024, 1, 1).addDays(day_number).toString(Qt::ISODate);
            const bool activity = i % 10 == 0;
            const QString category = activity ? u"活动照片"_s : u"三项竞赛"_s;
            const QString kind = activity ? u"活动照片"_s : u"三项竞赛记录表"_s;
            const QString subject = activity ? u"运动会"_s : u"寝室_A栋"_s;
            // The dashes are dropped, e.g. "2024-03-05" becomes "20240305", for the folder and
            // file name prefixes.
            const QString compact = QString(day).remove(u'-');
            const QString path = day.left(4) + u'/' + category + u'/' + compact + u'_' + category + u"/01_原始材料/"_s +
                                 compact + u'_' + subject + u'_' + kind + u"_原始_v01_"_s + id.left(10) + u".jpg"_s;
            // Resetting before rebinding lets the statement, stepped in the previous iteration,
            // run again.
            insert.reset();
            insert.bind(1, id)
                .bind(2, day)
                .bind(3, category)
                .bind(4, kind)
                .bind(5, subject)
                .bind(6, QString())
                .bind(7, u"IMG_%1.JPG"_s.arg(i))
                .bind(8, path)
                .bind(9, hex_digits(random, 64))
                .bind(10, day + u"T08:00:00"_s)
                .bind(11, activity ? u"{\"活动名称\": \"运动会\"}"_s
                                   : u"{\"数据来源\": \"寝室\", \"负责区域\": \"A栋\", \"周次\": \"第2周\"}"_s);
            insert.step();
        }
    });
}

// Seconds that `body` took.
inline double seconds(const std::function<void()>& body)
{
    QElapsedTimer timer;
    timer.start();
    body();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // Requires at least one value. With an even count the upper middle value is taken, e.g. 4
    // values give index 2.
    return values[values.size() / 2];
}

}  // namespace tamsel::bench
