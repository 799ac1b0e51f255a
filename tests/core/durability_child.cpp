// Helper process of test_durability, run with the file-system recorder preloaded. Does one thing and prints "ok", or
// the error's kind and text ("NotDurableError\t<text>"). Each call that returns is marked in the recorder's log
// ("returned\t<call>"), so the test sees what happened before the program went on.
//
//   durability_child commit <db>              a table made and one row inserted through the SQLite helper
//   durability_child add <root> <source>      one photo archived
//   durability_child replace <target> <text>  an export of <text> written over <target>
//   durability_child settings <home>          the settings saved with another theme
//   durability_child rename <from> <to>       a copy under way at <from> ("new") renamed to <to>, never over it

#include "core/archive.h"
#include "core/error.h"
#include "core/files.h"
#include "core/owned_file.h"
#include "core/settings.h"
#include "core/sqlite.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

using namespace tamsel;
using namespace Qt::StringLiterals;

namespace {

const char* kind_of(const Error& e)
{
    if (dynamic_cast<const NotDurableError*>(&e)) return "NotDurableError";
    if (dynamic_cast<const MissingFileError*>(&e)) return "MissingFileError";
    if (dynamic_cast<const FileError*>(&e)) return "FileError";
    if (dynamic_cast<const DatabaseError*>(&e)) return "DatabaseError";
    return "Error";
}

void returned(const char* call)
{
    const char* log = std::getenv("TAMSEL_FS_LOG");
    if (!log || !*log) return;
    if (std::FILE* f = std::fopen(log, "a")) {
        std::fprintf(f, "returned\t%s\n", call);
        std::fclose(f);
    }
}

void run(const QStringList& args)
{
    const QString& what = args[1];
    if (what == u"commit" && args.size() == 3) {
        sqlite::with_connection(args[2], [](sqlite::Connection& c) {
            c.exec(u"CREATE TABLE IF NOT EXISTS t (x)");  // commits on its own
            returned("exec");
            c.exec(u"CREATE INDEX IF NOT EXISTS t_x ON t(x)");
            returned("exec");
        });
        returned("with_connection");
        sqlite::with_connection(args[2], [](sqlite::Connection& c) { c.exec(u"INSERT INTO t VALUES (1)"); });
        returned("with_connection");
    } else if (what == u"add" && args.size() == 4) {
        const Archive archive(args[2]);
        returned("Archive");
        archive.add(args[3], u"2026-03-14"_s, u"三项竞赛"_s, u"检查照片"_s);
        returned("add");
    } else if (what == u"replace" && args.size() == 4) {
        files::AtomicReplace target(args[2]);
        target.write(args[3].toUtf8());
        target.commit();
    } else if (what == u"settings" && args.size() == 3) {
        Settings settings(args[2]);
        settings.data.insert(u"theme"_s, u"dark"_s);
        settings.save();
    } else if (what == u"rename" && args.size() == 4) {
        OwnedFile file(args[2]);
        file.write("new", 3);
        file.rename_new(args[3]);
    } else {
        throw Error(u"usage: durability_child commit|add|replace|settings|rename <arguments>"_s);
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() < 2) throw Error(u"no command"_s);
        run(args);
    } catch (const Error& e) {
        std::printf("%s\t%s\n", kind_of(e), e.what());
        return 1;
    }
    std::puts("ok");
    return 0;
}
