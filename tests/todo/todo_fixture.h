#pragma once

// A to-do file in a temporary folder, a clock the test sets, and raw SQL for rows the views never write.

#include "core/clock.h"
#include "core/sqlite.h"
#include "fluent/info_bar.h"
#include "todo/todo_store.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace todo_test {

// 2024-05-10 09:00:00 unless a test moves it; every reading advances it by `step` seconds.
struct TestClock {
    std::shared_ptr<QDateTime> at = std::make_shared<QDateTime>(QDate(2024, 5, 10), QTime(9, 0));
    std::shared_ptr<int> step = std::make_shared<int>(0);

    tamsel::Clock clock() const
    {
        return [at = at, step = step] {
            const QDateTime now = *at;
            *at = at->addSecs(*step);
            return now;
        };
    }
};

struct Fixture {
    QTemporaryDir dir;
    TestClock time;
    QString path = dir.filePath(QStringLiteral("home/待办事项.sqlite3"));
    std::unique_ptr<tamsel::TodoStore> store = std::make_unique<tamsel::TodoStore>(path, time.clock());

    void sql(const QString& statements) const
    {
        tamsel::sqlite::with_connection(path, [&](tamsel::sqlite::Connection& c) { c.exec(statements); });
    }
};

inline QStringList bar_texts(const QWidget* parent)
{
    QStringList out;
    for (const fluent::InfoBar* bar : fluent::InfoBar::bars(parent))
        out << bar->title() + QLatin1Char('|') + bar->content();
    return out;
}

}  // namespace todo_test
