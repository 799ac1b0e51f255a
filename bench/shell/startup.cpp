// Start-up benchmark: time from starting the process to the main window exposed, with an archive of 50,000
// records, against the floor of this machine: a bare Qt program that shows an empty QWidget. Both run as child
// processes of this program, interleaved, several times; the clock runs from QProcess::start to the child's line
// "exposed". Run by hand, preferably under a real display server:
//   xvfb-run -s "-screen 0 1400x1000x24" build/bench/startup [runs]

#include "core/archive.h"
#include "core/settings.h"
#include "core/sqlite.h"
#include "shell/application.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRecords = 50000;

// Prints "exposed" and ends the event loop once the window is on screen.
class ExposeWatch final : public QObject {
public:
    explicit ExposeWatch(QWidget* widget) : QObject(widget), widget_(widget)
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
        std::fputs("exposed\n", stdout);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    }

    QWidget* widget_;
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
    ports.shown = [](QWidget* window) { new ExposeWatch(window); };
    return tamsel::main(argc, argv, ports);
}

void fill_archive(const QString& home)
{
    tamsel::Settings settings(home);
    const tamsel::Archive archive(settings.data.value(u"archive_root"_s).to_string());
    tamsel::sqlite::with_connection(archive.db, [](tamsel::sqlite::Connection& c) {
        auto insert = c.prepare(u"INSERT INTO photos (id, day, category, kind, subject, note, original, path, digest, "
                                "created, details) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const QStringList categories = {u"三项竞赛"_s, u"班主任夜自修早读驻班签到表"_s, u"活动照片"_s};
        for (int i = 0; i < kRecords; ++i) {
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

// Milliseconds from start to the child's "exposed", or -1.
double measure(const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), arguments);
    double elapsed = -1;
    while (child.waitForReadyRead(60000)) {
        if (child.readAllStandardOutput().contains("exposed")) {
            elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (!child.waitForFinished(10000)) {
        child.kill();
        child.waitForFinished();
    }
    if (elapsed < 0)
        std::fprintf(stderr, "child failed: %s\n", child.readAllStandardError().constData());
    return elapsed;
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
    const QString local = dir.filePath(u"local"_s);
    fill_archive(QDir(local).filePath(u"QelvarTamsel"_s));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LOCALAPPDATA"_s, local);
    std::vector<double> floor_ms;
    std::vector<double> program_ms;
    // One unmeasured round warms the file cache for both.
    for (int r = -1; r < runs; ++r) {
        const double f = measure({u"--floor"_s}, env);
        const double p = measure({u"--program"_s, dir.filePath(u"instance%1"_s.arg(r + 1))}, env);
        if (f < 0 || p < 0)
            return 1;
        if (r >= 0) {
            floor_ms.push_back(f);
            program_ms.push_back(p);
        }
    }
    const Stats f = stats(floor_ms);
    const Stats p = stats(program_ms);
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    std::printf("start-up to main window exposed, %d archive records, %d runs each, platform %s\n", kRecords, runs,
                platform.isEmpty() ? "default" : platform.constData());
    std::printf("floor (empty QWidget): min %7.1f ms  median %7.1f ms\n", f.min, f.median);
    std::printf("tamsel:                min %7.1f ms  median %7.1f ms\n", p.min, p.median);
    std::printf("ratio: min %.2fx  median %.2fx  (target at most 3x)\n", p.min / f.min, p.median / f.median);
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
