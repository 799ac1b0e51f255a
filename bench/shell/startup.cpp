// Start-up benchmark: time from starting the process to the main window exposed, with an archive of 50,000
// records and with an empty one, against the floor of this machine: a bare Qt program that shows an empty QWidget.
// Also printed: the time until every page is built (the pages the first paint does not show come right after it).
// All run as child processes of this program, interleaved, several times; the clock runs from QProcess::start to
// the child's line "exposed", which also carries the child's peak resident memory so far. Targets: at most 4x the
// floor with 50,000 records, at most 2x with an empty archive. Run by hand, preferably under a real display server:
//   xvfb-run -s "-screen 0 1400x1000x24" build/bench/startup [runs]

#include "core/archive.h"
#include "core/settings.h"
#include "core/sqlite.h"
#include "shell/application.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRecords = 50000;

// The process's peak resident memory in KiB (VmHWM), or -1 where /proc is not there.
long long peak_kib()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Prints "exposed <peak KiB>" once the window is on screen, then "ready <peak KiB>" once `ready` holds (at once
// without one), and ends the event loop.
class ExposeWatch final : public QObject {
public:
    explicit ExposeWatch(QWidget* widget, std::function<bool()> ready = {})
        : QObject(widget), widget_(widget), ready_(std::move(ready))
    {
        if (widget->windowHandle() && widget->windowHandle()->isExposed())
            done();
        else if (widget->windowHandle())
            widget->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && widget_->windowHandle()->isExposed())
            done();
        return QObject::eventFilter(watched, event);
    }

private:
    void done()
    {
        if (reported_)
            return;
        reported_ = true;
        std::printf("exposed %lld\n", peak_kib());
        std::fflush(stdout);
        // Checked at every turn of the event loop: what is left of start-up runs there.
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this] {
            if (ready_ && !ready_())
                return;
            std::printf("ready %lld\n", peak_kib());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        poll->start(0);
    }

    QWidget* widget_;
    std::function<bool()> ready_;
    bool reported_ = false;
};

int run_floor(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget widget;
    widget.resize(1180, 840);
    widget.show();
    new ExposeWatch(&widget);
    return QApplication::exec();
}

int run_program(int argc, char* argv[], const QString& instance)
{
    tamsel::StartupPorts ports;
    ports.instance_name = instance;
    ports.critical = tamsel::print_critical;
    ports.shown = [](QWidget* window) {
        auto* main = static_cast<tamsel::Window*>(window);
        new ExposeWatch(window, [main] { return main->constructed(); });
    };
    return tamsel::main(argc, argv, ports);
}

// Creates the settings and the archive of a settings home, and fills the archive with `records` records.
void fill_archive(const QString& home, int records)
{
    tamsel::Settings settings(home);
    const tamsel::Archive archive(settings.data.value(u"archive_root"_s).to_string());
    if (records == 0)
        return;
    tamsel::sqlite::with_connection(archive.db, [records](tamsel::sqlite::Connection& c) {
        auto insert = c.prepare(u"INSERT INTO photos (id, day, category, kind, subject, note, original, path, digest, "
                                "created, details) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const QStringList categories = {u"三项竞赛"_s, u"班主任夜自修早读驻班签到表"_s, u"活动照片"_s};
        for (int i = 0; i < records; ++i) {
            const QString n = QString::number(i);
            const QString day = QDate(2024, 1, 1).addDays(i % 700).toString(u"yyyy-MM-dd"_s);
            const QString category = categories[i % 3];
            const QString digest = QString::fromLatin1(
                QCryptographicHash::hash(n.toUtf8(), QCryptographicHash::Sha256).toHex());
            insert.bind(1, digest.left(32))
                .bind(2, day)
                .bind(3, category)
                .bind(4, category)
                .bind(5, u"宿舍楼_"_s + n)
                .bind(6, u"备注"_s + n)
                .bind(7, u"IMG_"_s + n + u".jpg"_s)
                .bind(8, day.left(4) + u'/' + category + u"/照片_"_s + n + u".jpg"_s)
                .bind(9, digest)
                .bind(10, day + u"T08:00:00"_s)
                .bind(11, u"{\"数据来源\": \"宿舍楼\", \"负责区域\": \"A栋\", \"周次\": \"第3周\"}"_s);
            insert.step();
            insert.reset();
        }
    });
}

struct Run {
    double ms = -1;           // from start to "exposed"; -1 when the child failed
    double ready_ms = -1;     // from start to "ready": every page built
    long long peak_kib = -1;  // the child's peak resident memory when exposed
    long long ready_peak_kib = -1;
};

// The number after `key` on its line in `output`, or -1 while that line is not complete.
long long field(const QByteArray& output, const QByteArray& key)
{
    const qsizetype at = output.indexOf(QByteArray(key + ' '));
    const qsizetype end = at < 0 ? -1 : output.indexOf('\n', at);
    return end < 0 ? -1 : output.mid(at + key.size() + 1, end - at - key.size() - 1).toLongLong();
}

// One child from start to its "exposed" line.
Run measure(const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), arguments);
    Run run;
    QByteArray output;
    while (child.waitForReadyRead(60000)) {
        output += child.readAllStandardOutput();
        const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (run.ms < 0 && field(output, "exposed") >= 0) {
            run.ms = now;
            run.peak_kib = field(output, "exposed");
        }
        if (field(output, "ready") >= 0) {
            run.ready_ms = now;
            run.ready_peak_kib = field(output, "ready");
            break;
        }
    }
    if (!child.waitForFinished(10000)) {
        child.kill();
        child.waitForFinished();
    }
    if (run.ms < 0 || run.ready_ms < 0)
        std::fprintf(stderr, "child failed: %s\n", child.readAllStandardError().constData());
    return run;
}

struct Stats {
    double min = 0;
    double median = 0;
};

Stats stats(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return {values.front(), n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2};
}

int drive(int argc, char* argv[])
{
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 7;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Two settings homes: one whose archive holds kRecords records, one whose archive is empty.
    const QString full = dir.filePath(u"full"_s);
    const QString empty = dir.filePath(u"empty"_s);
    fill_archive(QDir(full).filePath(u"QelvarTamsel"_s), kRecords);
    fill_archive(QDir(empty).filePath(u"QelvarTamsel"_s), 0);

    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment full_env = system;
    full_env.insert(u"LOCALAPPDATA"_s, full);
    QProcessEnvironment empty_env = system;
    empty_env.insert(u"LOCALAPPDATA"_s, empty);
    std::vector<double> floor_ms;
    std::vector<double> full_ms;
    std::vector<double> empty_ms;
    std::vector<double> full_ready_ms;
    std::vector<double> empty_ready_ms;
    long long full_ready_peak = 0;
    long long empty_ready_peak = 0;
    long long full_peak = 0;
    long long empty_peak = 0;
    long long floor_peak = 0;
    // One unmeasured round warms the file cache for all.
    for (int r = -1; r < runs; ++r) {
        const Run f = measure({u"--floor"_s}, full_env);
        const Run p = measure({u"--program"_s, dir.filePath(u"instance%1"_s.arg(r + 1))}, full_env);
        const Run e = measure({u"--program"_s, dir.filePath(u"empty%1"_s.arg(r + 1))}, empty_env);
        if (f.ms < 0 || p.ms < 0 || e.ms < 0)
            return 1;
        if (r >= 0) {
            floor_ms.push_back(f.ms);
            full_ms.push_back(p.ms);
            empty_ms.push_back(e.ms);
            full_ready_ms.push_back(p.ready_ms);
            empty_ready_ms.push_back(e.ready_ms);
            full_ready_peak = std::max(full_ready_peak, p.ready_peak_kib);
            empty_ready_peak = std::max(empty_ready_peak, e.ready_peak_kib);
            floor_peak = std::max(floor_peak, f.peak_kib);
            full_peak = std::max(full_peak, p.peak_kib);
            empty_peak = std::max(empty_peak, e.peak_kib);
        }
    }
    const Stats f = stats(floor_ms);
    const Stats p = stats(full_ms);
    const Stats e = stats(empty_ms);
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    std::printf("start-up to main window exposed, %d runs each, platform %s\n", runs,
                platform.isEmpty() ? "default" : platform.constData());
    std::printf("floor (empty QWidget):   min %7.1f ms  median %7.1f ms  peak memory %6.1f MiB\n", f.min, f.median,
                static_cast<double>(floor_peak) / 1024.0);
    std::printf("tamsel, %d records:   min %7.1f ms  median %7.1f ms  peak memory %6.1f MiB\n", kRecords, p.min,
                p.median, static_cast<double>(full_peak) / 1024.0);
    std::printf("tamsel, empty archive:   min %7.1f ms  median %7.1f ms  peak memory %6.1f MiB\n", e.min, e.median,
                static_cast<double>(empty_peak) / 1024.0);
    std::printf("ratio with %d records: min %.2fx  median %.2fx  (target at most 4x)\n", kRecords, p.min / f.min,
                p.median / f.median);
    std::printf("ratio with an empty archive: min %.2fx  median %.2fx  (target at most 2x)\n", e.min / f.min,
                e.median / f.median);
    // The hidden pages are built right after the first paint; until then input waits.
    const Stats pr = stats(full_ready_ms);
    const Stats er = stats(empty_ready_ms);
    std::printf("every page built, %d records: median %7.1f ms (%.2fx)  peak memory %6.1f MiB\n", kRecords,
                pr.median, pr.median / f.median, static_cast<double>(full_ready_peak) / 1024.0);
    std::printf("every page built, empty archive: median %7.1f ms (%.2fx)  peak memory %6.1f MiB\n", er.median,
                er.median / f.median, static_cast<double>(empty_ready_peak) / 1024.0);
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--floor") == 0)
        return run_floor(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--program") == 0)
        return run_program(argc, argv, QString::fromLocal8Bit(argv[2]));
    return drive(argc, argv);
}
