// Archive import benchmark: what a user waits for when importing a batch.
//
//   archive_import [work folder]      (default: the system's temporary folder; use a folder on the disk of interest)
//
// 1. 200 generated files of 4 MiB go through Archive::add (one pass: copy, SHA-256, fsync, index row); in the same
//    run `sha256sum` over the same files followed by `cp` of them to a fresh folder is timed. Prints ours/peer
//    (target at most 0.8: one pass must beat two). Each side runs three times on warm caches; the median counts.
//    Our copies are synced to disk before their record is committed (a record must never name a copy that a power
//    loss could empty); the peer's are not, so a second ratio adds `sync` to the peer.
// 2. With 50,000 records already indexed, 200 small files (16 KiB) are archived one by one; printed is the time
//    per file above the copy itself (the same bytes copied, hashed, synced with their folder by hand): the cost of
//    the index (target at most 3 ms per file).

#include "bench_index.h"

#include "core/archive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <cstdio>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace tamsel;
using namespace tamsel::bench;
using namespace Qt::StringLiterals;

namespace {

constexpr int LARGE_FILES = 200;
constexpr qint64 LARGE_SIZE = 4 * 1024 * 1024;
constexpr int SMALL_FILES = 200;
constexpr qint64 SMALL_SIZE = 16 * 1024;
constexpr int INDEXED = 50'000;

QStringList make_files(const QString& folder, int count, qint64 size, quint32 seed)
{
    QDir().mkpath(folder);
    QRandomGenerator random(seed);
    QByteArray block(size, Qt::Uninitialized);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        const QString path = folder + u"/IMG_%1.JPG"_s.arg(i, 4, 10, QChar(u'0'));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(block) != block.size())
            qFatal("cannot write %s", qPrintable(path));
        paths.append(path);
    }
    return paths;
}

void run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
}

// Writes back what earlier steps left dirty, so that no measurement pays for another's data.
void flush_all()
{
#ifndef Q_OS_WIN
    ::sync();
#endif
}

void warm(const QStringList& files)
{
    for (const QString& path : files) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) f.readAll();
    }
}

// The copy alone, as the archive makes it: exclusive create, hashed, synced.
void plain_copy(const QString& source, const QString& target)
{
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        qFatal("cannot copy %s", qPrintable(source));
    const QByteArray bytes = in.readAll();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest, &length, EVP_sha256(), nullptr);
    out.write(bytes);
    out.flush();
#ifndef Q_OS_WIN
    ::fsync(out.handle());
    const int folder = ::open(QFile::encodeName(QFileInfo(target).path()).constData(), O_RDONLY | O_DIRECTORY);
    ::fsync(folder);
    ::close(folder);
#endif
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    for (const char* tool : {"sha256sum", "cp"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::fprintf(stderr, "%s not found (coreutils)\n", tool);
            return 2;
        }
    }
    QTemporaryDir work(base + u"/tamsel-bench-XXXXXX"_s);
    if (!work.isValid()) qFatal("cannot create a work folder under %s", qPrintable(base));

    // 1. Large files: ours against sha256sum + cp.
    const QStringList large = make_files(work.path() + u"/large"_s, LARGE_FILES, LARGE_SIZE, 1);
    std::vector<double> ours, peer, peer_durable, synced_copies;
    for (int round = 0; round < 3; ++round) {
        flush_all();
        warm(large);
        Archive archive(work.path() + u"/archive%1"_s.arg(round));
        ours.push_back(seconds([&] {
            for (const QString& path : large) archive.add(path, u"2026-03-14"_s, u"三项竞赛"_s, u"三项竞赛记录表"_s);
        }));
        const QString destination = work.path() + u"/peer%1"_s.arg(round);
        QDir().mkpath(destination);
        flush_all();
        warm(large);
        peer.push_back(seconds([&] {
            run(u"sha256sum"_s, large);
            run(u"cp"_s, QStringList(large) << destination);
        }));
        peer_durable.push_back(peer.back() + seconds(flush_all));
        QDir(archive.root).removeRecursively();
        QDir(destination).removeRecursively();
        // The copies alone, hashed and synced one by one as ours are, without the index.
        QDir().mkpath(destination);
        warm(large);
        synced_copies.push_back(seconds([&] {
            for (const QString& path : large) plain_copy(path, destination + u'/' + QFileInfo(path).fileName());
        }));
        QDir(destination).removeRecursively();
    }
    const double mib = double(LARGE_FILES) * double(LARGE_SIZE) / (1024.0 * 1024.0);
    std::printf(
        "import of %d files of 4 MiB: ours %.3f s (%.0f MiB/s, copies synced to disk), "
        "sha256sum+cp %.3f s (%.0f MiB/s), sha256sum+cp+sync %.3f s\n",
        LARGE_FILES, median(ours), mib / median(ours), median(peer), mib / median(peer), median(peer_durable));
    std::printf("ratio ours/peer: %.2f (target <= 0.80); against the peer synced to disk as well: %.2f\n",
                median(ours) / median(peer), median(ours) / median(peer_durable));
    std::printf("the same copies hashed and synced one by one, without an index: %.3f s (%.2f of the peer)\n",
                median(synced_copies), median(synced_copies) / median(peer));

    // 2. Small files into a large index.
    Archive archive(work.path() + u"/indexed"_s);
    std::printf("filling the index with %d records...\n", INDEXED);
    fill_index(archive, INDEXED);
    const QStringList small = make_files(work.path() + u"/small"_s, SMALL_FILES, SMALL_SIZE, 2);
    warm(small);
    flush_all();
    const double copies = seconds([&] {
        QDir().mkpath(work.path() + u"/copies"_s);
        for (const QString& path : small) plain_copy(path, work.path() + u"/copies/"_s + QFileInfo(path).fileName());
    });
    flush_all();
    const double adds = seconds([&] {
        for (const QString& path : small) archive.add(path, u"2026-03-14"_s, u"活动照片"_s, u"活动照片"_s, u"运动会"_s);
    });
    const double per_add = adds / SMALL_FILES * 1000.0;
    const double per_copy = copies / SMALL_FILES * 1000.0;
    std::printf("small files (16 KiB) with %d records indexed: %.2f ms per file, copy alone %.2f ms\n", INDEXED,
                per_add, per_copy);
    std::printf("index cost above the copy: %.2f ms per file (target <= 3)\n", per_add - per_copy);
    return 0;
}
