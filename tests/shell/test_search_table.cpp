// The search table's model: a replaced record list is freed on a pool thread, and nothing the table lists goes
// with it.

#include "shell/search_table.h"

#include <QTest>
#include <QThreadPool>

#include <vector>

using namespace Qt::StringLiterals;
using namespace tamsel;

class TestSearchTable final : public QObject {
    Q_OBJECT

private slots:
    void replaced_list_is_released_data();
    void replaced_list_is_released();
};

namespace {

// Records whose texts are allocated here (not literals), so that a copy tells whether anyone else still holds them.
std::vector<PhotoRecord> records(const QString& prefix, int count)
{
    std::vector<PhotoRecord> list;
    for (int i = 0; i < count; ++i) {
        PhotoRecord& r = list.emplace_back();
        r.id = prefix + QString::number(i);
        r.day = u"2024-05-01"_s;
        r.path = u"2024/2024-05/"_s + prefix + QString::number(i) + u".jpg"_s;
    }
    return list;
}

}  // namespace

void TestSearchTable::replaced_list_is_released_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("copies");  // the new list holds copies of the old records

    QTest::newRow("rows replaced by others") << 3 << 2 << false;
    QTest::newRow("rows replaced by none") << 3 << 0 << false;
    QTest::newRow("rows replaced by copies of themselves") << 3 << 3 << true;
    QTest::newRow("a large list replaced by copies") << 20000 << 20000 << true;
    QTest::newRow("a large list replaced by others") << 20000 << 20000 << false;
}

void TestSearchTable::replaced_list_is_released()
{
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(bool, copies);
    std::vector<PhotoRecord> listed;
    const QHash<QString, QString> statuses;
    SearchTableModel model(listed, statuses);

    std::vector<PhotoRecord> old = records(u"old-"_s, before);
    const QString probe = old.back().path;  // shared with the old list until it is freed
    model.set_records(std::move(old));
    QCOMPARE(model.rowCount(), before);

    const std::vector<PhotoRecord> fresh = copies ? listed : records(u"new-"_s, after);
    model.set_records(fresh);
    QThreadPool::globalInstance()->waitForDone();

    // Only the probe and, for copies, the new list still hold the old text.
    QCOMPARE(probe.isDetached(), !copies);
    QCOMPARE(model.rowCount(), after);
    QVERIFY(listed == fresh);
    for (int row = 0; row < after; ++row) {
        const QString name = (copies ? u"old-"_s : u"new-"_s) + QString::number(row) + u".jpg"_s;
        QCOMPARE(model.index(row, 6).data().toString(), name);
    }
}

QTEST_GUILESS_MAIN(TestSearchTable)
#include "test_search_table.moc"
