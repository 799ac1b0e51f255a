// Search page benchmark: a full refresh of the archive search page (the query, then the table's model reset) against
// Archive::search alone with the page's arguments, both over the same index of 50,000 records, measured
// alternately in the same run. Target: the refresh at most 1.3 times the bare search. Run by hand:
//   QT_QPA_PLATFORM=offscreen build/bench/search_page [rounds]
// The first rounds are printed apart and not counted: while the heap grows to the lists held at once (the page's,
// its new one and the bare search's), both pay for fresh pages, which says more about the machine than the page.

#include "shell/search_page.h"
#include "core/archive.h"
#include "forms/owner.h"
#include "core/settings.h"
#include "core/sqlite.h"
#include "forms/ui_port.h"
#include "fluent/fluent.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRecords = 50000;
// Rounds until the heap has room for all lists and the allocator's threshold for large blocks has settled.
constexpr int kWarmUp = 4;

// Just enough of a main window for the page.
class BenchOwner final : public tamsel::Owner {
public:
    explicit BenchOwner(const QString& home) : settings_(home + u"/settings"_s), archive_(home + u"/archive"_s)
    {
        window.resize(1180, 840);
        stack = new QStackedWidget(&window);
        stack->resize(1180, 840);
    }

    QWidget* window_widget() override { return &window; }
    tamsel::NavPage page(const QString& name, const QString&, const QString&, fluent::FluentIcon, bool) override
    {
        auto* area = new fluent::ScrollArea(stack);
        area->setObjectName(name);
        area->setWidgetResizable(true);
        auto* content = new QWidget();
        auto* layout = new QVBoxLayout(content);
        area->setWidget(content);
        stack->addWidget(area);
        return {area, layout};
    }
    void notify(const QString& title, const QString& message, bool) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(message));
    }
    tamsel::Settings& settings() override { return settings_; }
    tamsel::Archive& archive() override { return archive_; }
    QList<tamsel::PhotoWorkflow*> workflows() const override { return {}; }
    void refresh_search() override {}
    QWidget* settings_page() override { return nullptr; }
    tamsel::ScorePage* score_page() override { return nullptr; }
    void switch_to(QWidget* page) override { stack->setCurrentWidget(page); }
    tamsel::UiPort& ui() override { return ui_; }

    QWidget window;
    QStackedWidget* stack = nullptr;

private:
    tamsel::Settings settings_;
    tamsel::Archive archive_;
    tamsel::DesktopUi ui_;
};

// Records shaped like the competition page's: three details, a dated path, a short note on every third.
void fill_index(const tamsel::Archive& archive)
{
    const QStringList sources = {u"学生会"_s, u"宿管"_s, u"班主任"_s};
    const QStringList areas = {u"1号楼"_s, u"2号楼"_s, u"教学楼A区"_s, u"操场"_s};
    tamsel::sqlite::with_connection(archive.db, [&](tamsel::sqlite::Connection& c) {
        auto insert = c.prepare(
            u"INSERT INTO photos (id, day, category, kind, subject, note, original, path, digest, "
            "created, details) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
        for (int i = 0; i < kRecords; ++i) {
            const QDate day = QDate(2024, 1, 1).addDays(i % 700);
            const QString id =
                QString::fromLatin1(QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Md5).toHex());
            const QString source = sources[i % sources.size()];
            const QString area = areas[i % areas.size()];
            const QString week = u"第"_s + QString::number(i % 20 + 1) + u"周"_s;
            const QString subject = source + u'_' + area;
            const QString path = QString::number(day.year()) + u'/' + day.toString(Qt::ISODate).left(7) +
                                 u"/三项竞赛/"_s + day.toString(Qt::ISODate) + u'_' + subject + u"_三项竞赛记录表_"_s +
                                 id.left(8) + u".jpg"_s;
            insert.bind(1, id)
                .bind(2, day.toString(Qt::ISODate))
                .bind(3, u"三项竞赛"_s)
                .bind(4, u"三项竞赛记录表"_s)
                .bind(5, subject)
                .bind(6, i % 3 == 0 ? u"晚检补拍"_s : QString())
                .bind(7, u"IMG_"_s + QString::number(10000 + i) + u".JPG"_s)
                .bind(8, path)
                .bind(9, id + id)
                .bind(10, day.toString(Qt::ISODate) + u"T08:00:00"_s)
                .bind(11, u"{\"数据来源\": \""_s + source + u"\", \"负责区域\": \""_s + area + u"\", \"周次\": \""_s +
                              week + u"\"}"_s);
            insert.step();
            insert.reset();
        }
    });
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    QTemporaryDir home;
    BenchOwner owner(home.path());
    fill_index(owner.archive());

    tamsel::SearchPage page(owner);
    owner.switch_to(page.page());
    owner.window.show();
    QApplication::processEvents();

    std::vector<double> bare;
    std::vector<double> full;
    for (int round = 0; round < kWarmUp + rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        // The page's own query: its default dates and only the texts it reads.
        const std::vector<tamsel::PhotoRecord> found = owner.archive().search(
            {}, {}, u"2000-01-01"_s, u"2099-12-31"_s, tamsel::Archive::Fields::Listed);
        bare.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        if (found.size() != kRecords) {
            std::fprintf(stderr, "search found %zu records\n", found.size());
            return 1;
        }

        clock.restart();
        page.refresh_search();
        full.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        if (page.table->rowCount() != kRecords) {
            std::fprintf(stderr, "table holds %d rows\n", page.table->rowCount());
            return 1;
        }
        QApplication::processEvents();  // paint the page between rounds, as the user would see it
        // The replaced list is freed on a pool thread; the user's next search comes long after it is done.
        QThreadPool::globalInstance()->waitForDone();
    }

    std::printf("records:               %d\n", kRecords);
    std::printf("first rounds (search / refresh ms):");
    for (int round = 0; round < kWarmUp; ++round) std::printf(" %.0f / %.0f", bare[round], full[round]);
    std::printf("\n");
    bare.erase(bare.begin(), bare.begin() + kWarmUp);
    full.erase(full.begin(), full.begin() + kWarmUp);
    const double search_ms = median(bare);
    const double refresh_ms = median(full);
    std::printf("Archive::search:       %.1f ms (median of %d)\n", search_ms, rounds);
    std::printf("SearchPage refresh:    %.1f ms (median of %d)\n", refresh_ms, rounds);
    std::printf("ratio refresh/search:  %.2f (target <= 1.3)\n", refresh_ms / search_ms);
    return 0;
}
