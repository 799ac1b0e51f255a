// Helper process of test_archive_interrupted, killed by the test at a moment of its choosing.
//
//   archive_child add <root> <run> <source>...   imports the sources over and over until killed ("ready" first)
//   archive_child hold <path>                    holds a copy under way at <path> until killed ("held" first)

#include "core/archive.h"
#include "core/error.h"
#include "core/owned_file.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

using namespace tamsel;
using namespace Qt::StringLiterals;

namespace {

void say(const char* line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int import_forever(const QString& root, const QString& run, const QStringList& sources)
{
    const Archive archive(root);
    say("ready");
    // Each source twice under a subject of this run, then again as duplicates.
    for (qsizetype i = 0;; ++i) {
        const QString subject = u"r"_s + run + u'_' + QString::number((i / sources.size()) % 2);
        archive.add(sources[i % sources.size()], u"2026-03-14"_s, u"三项竞赛"_s, u"检查照片"_s, subject);
    }
}

int hold(const QString& path)
{
    OwnedFile file(path);
    file.write("x", 1);
    say("held");
    while (std::fgetc(stdin) != EOF) {
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() >= 5 && args[1] == u"add") return import_forever(args[2], args[3], args.mid(4));
        if (args.size() == 3 && args[1] == u"hold") return hold(args[2]);
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fputs("usage: archive_child add <root> <run> <source>... | hold <path>\n", stderr);
    return 2;
}
