// import_batch: how long a batch import takes and how much memory it holds.
//
// Generates N JPEG photos of about 3 MB (default 300) in a scratch folder, then measures in the same run:
//   peer:  sha256sum over the files, then cp of the files into a fresh folder (each byte read twice, written once);
//   ours:  ImportWorker with a real archive (readability check, copy with SHA-256, one index row per file).
// Prints both times and their ratio (target <= 1.0), and the peak resident memory of a process that runs only the
// batch, for a tenth of the files and for all of them (target: flat in the number of files, under 150 MB).
// The archive syncs every copy to disk before indexing it while plain cp does not, so a second ratio is taken against
// the peer followed by `sync` of its copies and their folder.
//
// Usage: import_batch [count] [scratch folder]     (the scratch folder is removed afterwards)

#include "core/archive.h"
#include "core/workers.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A noisy photo compresses badly, so a 2000 x 1500 picture at quality 95 comes out near 3 MB.
QByteArray base_jpeg()
{
    QImage image(2000, 1500, QImage::Format_RGB32);
    auto* rng = QRandomGenerator::global();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) line[x] = rng->generate() | 0xff000000u;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 92);
    return bytes;
}

// Each copy gets its own comment segment after the start marker, so every file has its own digest.
QStringList write_photos(const QString& folder, int count)
{
    const QByteArray base = base_jpeg();
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QByteArray tag = "photo " + QByteArray::number(i);
        QByteArray segment("\xFF\xFE", 2);
        const int length = int(tag.size()) + 2;
        segment.append(char(length >> 8)).append(char(length & 0xff)).append(tag);
        QByteArray bytes = base;
        bytes.insert(2, segment);
        const QString path = QDir(folder).filePath(u"IMG_%1.jpg"_s.arg(i, 4, 10, QChar(u'0')));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        paths << path;
    }
    return paths;
}

void run_tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0) qFatal("%s failed", qPrintable(program));
}

struct PeerTimes {
    double plain;    // sha256sum + cp
    double durable;  // the same, then the copies and their folder synced
};

PeerTimes run_peer(const QStringList& paths, const QString& copy_folder)
{
    QDir().mkpath(copy_folder);
    QElapsedTimer t;
    t.start();
    run_tool(u"sha256sum"_s, paths);
    run_tool(u"cp"_s, QStringList(paths) << copy_folder);
    const double plain = t.elapsed() / 1000.0;
    QStringList copies;
    for (const QString& p : paths) copies << QDir(copy_folder).filePath(QFileInfo(p).fileName());
    run_tool(u"sync"_s, copies << copy_folder);
    return {plain, t.elapsed() / 1000.0};
}

// Runs one batch; returns seconds. Prints the counts so a broken batch is seen.
double run_batch(const QStringList& paths, const QString& archive_root)
{
    tamsel::Archive archive(archive_root);
    tamsel::ImportMetadata meta{
        u"2026-09-10"_s,     u"三项竞赛"_s,
        u"三项竞赛记录表"_s, QString(),
        QString(),           {{u"数据来源"_s, u"寝室"_s}, {u"负责区域"_s, u"A栋"_s}, {u"周次"_s, u"第2周"_s}}};
    tamsel::ImportWorker worker(archive, paths, meta);
    tamsel::ImportResult result;
    QObject::connect(
        &worker, &tamsel::ImportWorker::result, &worker, [&result](const tamsel::ImportResult& r) { result = r; },
        Qt::DirectConnection);
    QElapsedTimer t;
    t.start();
    worker.start();
    worker.wait();
    const double seconds = t.elapsed() / 1000.0;
    if (result.added != paths.size()) {
        std::fprintf(stderr, "batch: added %d, skipped %d, failed %lld\n", result.added, result.skipped,
                     qlonglong(result.failures.size()));
        for (const QString& f : result.failures) std::fprintf(stderr, "  %s\n", qPrintable(f));
        std::exit(2);
    }
    return seconds;
}

long peak_rss_kb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Peak memory of a child process that runs only the batch over the first `count` files.
long child_peak_kb(const QString& folder, int count, const QString& archive_root)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {u"--batch-only"_s, folder, QString::number(count), archive_root});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) qFatal("batch child failed");
    return child.readAllStandardOutput().trimmed().toLong();
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();

    if (args.size() == 5 && args[1] == u"--batch-only"_s) {
        QStringList paths = QDir(args[2]).entryList({u"*.jpg"_s}, QDir::Files, QDir::Name);
        paths = paths.mid(0, args[3].toInt());
        for (QString& p : paths) p = QDir(args[2]).filePath(p);
        run_batch(paths, args[4]);
        std::printf("%ld\n", peak_rss_kb());
        return 0;
    }

    const int count = args.size() > 1 ? args[1].toInt() : 300;
    std::unique_ptr<QTemporaryDir> scratch =
        args.size() > 2 ? std::make_unique<QTemporaryDir>(QDir(args[2]).filePath(u"import_batch-XXXXXX"_s))
                        : std::make_unique<QTemporaryDir>();
    if (!scratch->isValid() || count <= 0) {
        std::fprintf(stderr, "usage: import_batch [count] [scratch folder]\n");
        return 1;
    }
    const QString photos = scratch->filePath(u"photos"_s);
    QDir().mkpath(photos);
    std::printf("generating %d photos...\n", count);
    std::fflush(stdout);
    const QStringList paths = write_photos(photos, count);
    qint64 total = 0;
    for (const QString& p : paths) total += QFileInfo(p).size();
    std::printf("%d photos, %.1f MB each on average\n", count, total / double(count) / 1e6);

    const PeerTimes peer = run_peer(paths, scratch->filePath(u"peer-copy"_s));
    const double ours = run_batch(paths, scratch->filePath(u"archive"_s));
    std::printf(
        "sha256sum + cp:        %.2f s\n"
        "sha256sum + cp + sync: %.2f s\n"
        "ImportWorker:          %.2f s\n"
        "ratio to the plain peer:   %.2f (target <= 1.0)\n"
        "ratio to the durable peer: %.2f\n",
        peer.plain, peer.durable, ours, ours / peer.plain, ours / peer.durable);

    const int few = std::max(1, count / 10);
    const long small = child_peak_kb(photos, few, scratch->filePath(u"archive-few"_s));
    const long large = child_peak_kb(photos, count, scratch->filePath(u"archive-all"_s));
    std::printf("peak RSS of a batch process: %d files %.1f MB, %d files %.1f MB (target: flat, < 150 MB)\n", few,
                small / 1024.0, count, large / 1024.0);
    return 0;
}
