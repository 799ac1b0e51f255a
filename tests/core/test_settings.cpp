/*
 * Checks the Settings store, which keeps settings.json in a home folder. Constructing Settings
 * creates the home when needed and writes a default file on first start. Otherwise it loads the
 * file, appends missing default members, migrates an old category name and rewrites the file only
 * when something changed. Malformed files are refused with ValueError and left as they were.
 * save() writes indented JSON with the platform line end through settings.tmp. The tests plant
 * files, folders, FIFOs and symbolic links at that name, including from a second thread, to check
 * that no other file is written.
 */
#include "core/error.h"
#include "core/files.h"
#include "core/json.h"
#include "core/settings.h"
#include "core/update_config.h"

#include "../support/no_throw.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace tamsel;
using namespace Qt::StringLiterals;

namespace {

// The first-start file, byte for byte ("\n" stands for the platform's line end).
const char* const FIRST_START = R"(
{
  "archive_root": "@ROOT@",
  "categories": [
    {
      "name": "三项竞赛",
      "types": [
        "三项竞赛记录表",
        "检查照片",
        "评分表"
      ]
    },
    {
      "name": "班主任夜自修早读驻班签到表",
      "types": [
        "早读",
        "夜自修"
      ]
    }
  ],
  "theme": "light",
  "work_root": "",
  "update_manifest_url": "@URL@",
  "auto_check_updates": true,
  "competition_groups": {
    "大学组": [
      "Z2101",
      "Z2102",
      "J2101",
      "J2102",
      "J2103",
      "Z2201",
      "Z2202",
      "Z2203",
      "J2201",
      "J2202",
      "Z2301",
      "Z2302",
      "Z2303",
      "Z2304",
      "Z2305",
      "J2301",
      "J2302",
      "J2303",
      "J2305"
    ],
    "高中组-技师": [
      "Z2401",
      "Z2402",
      "Z2403",
      "J2401",
      "J2402",
      "Z2501",
      "Z2502",
      "Z2503",
      "J2501",
      "J2502",
      "Z260101",
      "Z260201",
      "Z260301",
      "Z260401",
      "Z260501"
    ],
    "高中组-高级工": [
      "Z2404",
      "Z2405",
      "J2403",
      "J2404",
      "J2405",
      "J2406",
      "Z2504",
      "Z2505",
      "J2503",
      "J2504",
      "J2505",
      "Z260302",
      "Z260502",
      "Z260601",
      "Z260701"
    ]
  },
  "competition_grade_colors": {
    "21": "18B7E9",
    "22": "FFC000",
    "23": "FFF200",
    "24": "70AD47",
    "25": "A66DD4",
    "26": "F28C6F"
  }
})";

#ifdef Q_OS_WIN
// The store writes this line end, so every expected byte string built with write_indented passes
// NEWLINE.
const QByteArray NEWLINE = "\r\n";
#else
const QByteArray NEWLINE = "\n";
#endif

// A missing or unreadable file yields a marker that differs from any expected content, the empty
// file included.
QByteArray read(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<unreadable>";
    return f.readAll();
}

// A failing QVERIFY or QCOMPARE records the failure and returns from this helper only.
void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QStringList keys(const json::Object& o)
{
    QStringList out;
    for (const auto& [k, v] : o) out.append(k);
    return out;
}

// A complete file in a compact layout of its own: if the store rewrote it, the layout would change.
QByteArray complete_compact(const QByteArray& extra = {})
{
    // All eight default members are present with non-default values, including null and text where
    // the defaults hold objects, so loading has to keep them as they are. extra goes before the
    // closing brace and has to begin with a comma.
    return R"({"archive_root": "/somewhere/else", "categories": [{"name": "三项竞赛", "types": ["x"]}], )"
           R"("theme": "dark", "work_root": "", "update_manifest_url": "", "auto_check_updates": false, )"
           R"("competition_groups": null, "competition_grade_colors": "odd")" +
           extra + "}";
}

}  // namespace

class TestSettings final : public QObject {
    Q_OBJECT

private slots:
    void first_start_writes_golden_bytes();
    void empty_object_is_completed_in_order();
    void complete_file_is_left_untouched();
    void unknown_members_and_numbers_survive_save();
    void migration_data();
    void migration();
    void migrated_file_is_written_once();
    void malformed_file_fails_untouched_data();
    void malformed_file_fails_untouched();
    void empty_categories_forms_are_accepted_data();
    void empty_categories_forms_are_accepted();
    void leftover_temporary_is_removed_data();
    void leftover_temporary_is_removed();
    void failed_save_keeps_previous_file();
    void temporary_name_taken_data();
    void temporary_name_taken();
    void links_planted_during_saves();
    void home_or_file_in_the_way_fails();
    void update_identity_constants();
};

void TestSettings::first_start_writes_golden_bytes()
{
    QTemporaryDir dir;
    // Two missing folders lie between the temporary folder and the home, and the constructor
    // creates them.
    const QString home = dir.path() + u"/a/b/QelvarTamsel"_s;
    Settings settings(home);

    QCOMPARE(settings.home, home);
    QCOMPARE(settings.path, home + u"/settings.json"_s);
    QByteArray expected = QByteArray(FIRST_START).mid(1);  // drop the raw literal's first line end
    // The default archive root is the 照片档案 folder inside the home, written with native separators.
    expected.replace("@ROOT@", QDir::toNativeSeparators(home + u"/照片档案"_s).toUtf8());
    expected.replace("@URL@", DEFAULT_MANIFEST_URL.toUtf8());
    expected.replace("\n", NEWLINE);
    QCOMPARE(read(settings.path), expected);
    QVERIFY(!QFileInfo::exists(home + u"/settings.tmp"_s));
    QVERIFY(!QFileInfo::exists(home + u"/照片档案"_s));  // the archive service creates it, not the store
    QCOMPARE(keys(settings.data),
             (QStringList{u"archive_root"_s, u"categories"_s, u"theme"_s, u"work_root"_s, u"update_manifest_url"_s,
                          u"auto_check_updates"_s, u"competition_groups"_s, u"competition_grade_colors"_s}));

    // The table itself is not shared with the settings.
    settings.data[u"categories"_s].array().clear();
    // The count is still 2 after the clear above, so the defaults were copied into data rather
    // than shared.
    QCOMPARE(DEFAULT_CATEGORIES.size(), size_t(2));
}

void TestSettings::empty_object_is_completed_in_order()
{
    QTemporaryDir dir;
    write(dir.path() + u"/settings.json"_s, "{}");
    Settings settings(dir.path());
    // An existing file gets only these five members, appended in default order; archive_root,
    // categories and theme stay absent.
    QCOMPARE(keys(settings.data), (QStringList{u"work_root"_s, u"update_manifest_url"_s, u"auto_check_updates"_s,
                                               u"competition_groups"_s, u"competition_grade_colors"_s}));
    QCOMPARE(settings.data.value(u"update_manifest_url").to_string(), DEFAULT_MANIFEST_URL.toString());
    QCOMPARE(settings.data.value(u"auto_check_updates"), json::Value(true));
    // Adding members causes a rewrite in the indented layout with the platform line end.
    QCOMPARE(read(settings.path), json::write_indented(json::Value(settings.data), NEWLINE));
}

void TestSettings::complete_file_is_left_untouched()
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/settings.json"_s;
    write(path, complete_compact());
    const QDateTime modified = QFileInfo(path).lastModified();
    Settings settings(dir.path());
    // The bytes and the modification time are unchanged, so a file that needs nothing added or
    // migrated is not written. Its values, null and empty text included, are taken as they stand.
    QCOMPARE(read(path), complete_compact());
    QCOMPARE(QFileInfo(path).lastModified(), modified);
    QCOMPARE(settings.data.value(u"update_manifest_url").to_string(), QString());
    QCOMPARE(settings.data.value(u"auto_check_updates"), json::Value(false));
    QCOMPARE(settings.data.value(u"theme").to_string(), u"dark"_s);
    QVERIFY(settings.data.value(u"competition_groups").is_null());
}

void TestSettings::unknown_members_and_numbers_survive_save()
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/settings.json"_s;
    // Unknown members, lexemes such as 1.50 and 1E+2, a 30-digit integer and the escapes all have
    // to come back unchanged after a save.
    write(path, complete_compact(R"(, "zzz": {"ratio": 1.50, "big": 123456789012345678901234567890, "e": 1E+2}, )"
                                 R"("quote": "a\"b\\c\u0001")"));
    Settings settings(dir.path());
    settings.data.insert(u"theme"_s, u"light"_s);
    settings.save();
    const QByteArray saved = read(path);
    QVERIFY(saved.contains("\"ratio\": 1.50"));
    QVERIFY(saved.contains("\"big\": 123456789012345678901234567890"));
    QVERIFY(saved.contains("\"e\": 1E+2"));
    QVERIFY(saved.contains(R"("quote": "a\"b\\c\u0001")"));
    QVERIFY(!QFileInfo::exists(dir.path() + u"/settings.tmp"_s));

    Settings again(dir.path());
    // Reloading gives the same object, and the unknown members are still the last two, in their
    // original order.
    QCOMPARE(again.data, settings.data);
    QCOMPARE(keys(again.data).last(), u"quote"_s);
    QCOMPARE(keys(again.data).at(keys(again.data).size() - 2), u"zzz"_s);
}

void TestSettings::migration_data()
{
    QTest::addColumn<QByteArray>("categories");
    QTest::addColumn<QByteArray>("expected");
    // The old category name becomes the current one, and inside that category the old type name
    // does too.
    QTest::newRow("old name and type")
        << QByteArray(R"([{"name": "寝室三项竞赛", "types": ["寝室三项竞赛记录表", "检查照片"]}])")
        << QByteArray(R"([{"name": "三项竞赛", "types": ["三项竞赛记录表", "检查照片"]}])");
    // A renamed category keeps its place and its member order, even when another category already
    // has the current name.
    QTest::newRow("old and new both kept")
        << QByteArray(R"([{"name": "三项竞赛", "types": []}, {"types": ["a"], "name": "寝室三项竞赛", "x": 1}])")
        << QByteArray(R"([{"name": "三项竞赛", "types": []}, {"types": ["a"], "name": "三项竞赛", "x": 1}])");
    // A renamed category without types gets an empty list appended as its last member.
    QTest::newRow("types missing are appended") << QByteArray(R"([{"name": "寝室三项竞赛", "x": 1}])")
                                                << QByteArray(R"([{"name": "三项竞赛", "x": 1, "types": []}])");
    // The old type name is renamed only inside a renamed category, and non-text types there are
    // kept.
    QTest::newRow("other name keeps old type")
        << QByteArray(
               R"([{"name": "其他", "types": ["寝室三项竞赛记录表"]}, {"name": "寝室三项竞赛", "types": [1, null]}])")
        << QByteArray(
               R"([{"name": "其他", "types": ["寝室三项竞赛记录表"]}, {"name": "三项竞赛", "types": [1, null]}])");
}

void TestSettings::migration()
{
    QFETCH(QByteArray, categories);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    write(dir.path() + u"/settings.json"_s, R"({"categories": )" + categories + "}");
    std::optional<Settings> settings;
    TAMSEL_NO_THROW(settings.emplace(dir.path()));
    // Comparing write_line output makes member order part of the check.
    QCOMPARE(json::write_line(settings->data.value(u"categories")), json::write_line(json::parse(expected)));
    std::optional<Settings> reread;
    TAMSEL_NO_THROW(reread.emplace(dir.path()));
    // A second load gives the same data, so migrating the migrated file changes nothing.
    QCOMPARE(reread->data, settings->data);
}

void TestSettings::migrated_file_is_written_once()
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/settings.json"_s;
    QByteArray old = complete_compact();
    old.replace(R"("name": "三项竞赛", "types": ["x"])", R"("name": "寝室三项竞赛", "types": ["寝室三项竞赛记录表"])");
    write(path, old);
    Settings first(dir.path());
    // The migrated file is rewritten in the indented layout.
    QVERIFY(read(path) != old);
    QCOMPARE(read(path), json::write_indented(json::Value(first.data), NEWLINE));

    // Put the migrated content back in a compact layout: a second start must not write again.
    const QByteArray compact = json::write_line(json::Value(first.data));
    write(path, compact);
    Settings second(dir.path());
    // The compact bytes survive, so a file that is already migrated is not written again.
    QCOMPARE(read(path), compact);
}

void TestSettings::malformed_file_fails_untouched_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("syntax") << QByteArray("{\"theme\": \"dark\",\n}");
    QTest::newRow("truncated") << QByteArray("{\"theme\": ");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("array") << QByteArray("[]");
    QTest::newRow("text") << QByteArray("\"x\"");
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{}");
    QTest::newRow("invalid UTF-8") << QByteArray("{\"theme\": \"\xC3\x28\"}");
    // A number or null for categories is refused, as are an entry that is not an object and a
    // migrated category whose types are not a list. competition_groups, by contrast, may be null,
    // as complete_compact shows.
    QTest::newRow("categories a number") << QByteArray(R"({"categories": 5})");
    QTest::newRow("categories null") << QByteArray(R"({"categories": null})");
    QTest::newRow("category not an object") << QByteArray(R"({"categories": [{"name": "a"}, "b"]})");
    QTest::newRow("migrated types not a list")
        << QByteArray(R"({"categories": [{"name": "寝室三项竞赛", "types": "x"}]})");
}

void TestSettings::malformed_file_fails_untouched()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.path() + u"/settings.json"_s;
    write(path, content);
    try {
        Settings settings(dir.path());
        QFAIL("a malformed file was accepted");
    } catch (const ValueError& e) {
        QVERIFY2(e.message().startsWith(u"配置文件格式无效："_s), qPrintable(e.message()));
        // The prefix is 9 characters, including the full-width colon, so a longer message carries
        // a reason after it.
        QVERIFY(e.message().size() > 9);
    }
    // A refused file keeps its bytes, and no temporary is left behind.
    QCOMPARE(read(path), content);
    QVERIFY(!QFileInfo::exists(dir.path() + u"/settings.tmp"_s));
}

void TestSettings::empty_categories_forms_are_accepted_data()
{
    QTest::addColumn<QByteArray>("categories");
    QTest::newRow("empty text") << QByteArray("\"\"");
    QTest::newRow("empty object") << QByteArray("{}");
    QTest::newRow("empty list") << QByteArray("[]");
}

void TestSettings::empty_categories_forms_are_accepted()
{
    QFETCH(QByteArray, categories);
    QTemporaryDir dir;
    write(dir.path() + u"/settings.json"_s, "{\"categories\": " + categories + "}");
    std::optional<Settings> settings;
    TAMSEL_NO_THROW(settings.emplace(dir.path()));
    // Each empty form is kept verbatim rather than replaced by an empty list.
    QCOMPARE(json::write_line(settings->data.value(u"categories")), categories);
}

void TestSettings::leftover_temporary_is_removed_data()
{
    QTest::addColumn<QByteArray>("file");  // settings.json before the start; empty: none
    QTest::addColumn<bool>("rewritten");
    QTest::newRow("complete file, not rewritten") << complete_compact() << false;
    QTest::newRow("file completed and rewritten") << QByteArray("{}") << true;
    QTest::newRow("first start") << QByteArray() << true;
}

// A save killed before its rename leaves settings.tmp; the next start removes it, and so does the next save.
void TestSettings::leftover_temporary_is_removed()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, rewritten);
    QTemporaryDir dir;
    const QString temp = dir.path() + u"/settings.tmp"_s;
    const QString path = dir.path() + u"/settings.json"_s;
    // An empty row writes no settings.json, so that start is a first start.
    if (!file.isEmpty()) write(path, file);
    write(temp, "garbage from a save that was killed");
    std::optional<Settings> settings;
    TAMSEL_NO_THROW(settings.emplace(dir.path()));
    QVERIFY(!QFileInfo::exists(temp));
    // The file changes exactly when the start had to complete or create it; a leftover temporary
    // alone causes no write.
    QCOMPARE(read(path) != file, rewritten);

    write(temp, "garbage from a save that was killed");
    settings->data.insert(u"theme"_s, u"dark"_s);
    TAMSEL_NO_THROW(settings->save());
    QVERIFY(!QFileInfo::exists(temp));
    QCOMPARE(read(settings->path), json::write_indented(json::Value(settings->data), NEWLINE));
    // Hidden is included so that dot files count too. settings.json must be the only entry left.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"settings.json"_s});
}

void TestSettings::failed_save_keeps_previous_file()
{
    QTemporaryDir dir;
    Settings settings(dir.path());
    const QByteArray before = read(settings.path);
    QVERIFY(QDir(dir.path()).mkdir(u"settings.tmp"_s));  // the temporary cannot be written
    settings.data.insert(u"theme"_s, u"dark"_s);
    // With a folder at settings.tmp the temporary cannot be written, so save throws FileError.
    QVERIFY_THROWS_EXCEPTION(FileError, settings.save());
    // The failed save leaves the previous file in place, and the change stays in memory for a
    // later save.
    QCOMPARE(read(settings.path), before);
    QCOMPARE(settings.data.value(u"theme").to_string(), u"dark"_s);
    // Only a file counts as a stale temporary: the folder stays, and so does the start.
    Settings again(dir.path());
    // The start above succeeded despite the folder, and the folder is still there.
    QVERIFY(QFileInfo(dir.path() + u"/settings.tmp"_s).isDir());
}

void TestSettings::temporary_name_taken_data()
{
    QTest::addColumn<QString>("planted");  // what stands at settings.tmp
    QTest::addColumn<bool>("saved");
    QTest::newRow("dangling link") << u"dangling link"_s << true;
    QTest::newRow("link to another file") << u"link to another file"_s << true;
    QTest::newRow("FIFO") << u"FIFO"_s << true;
    QTest::newRow("folder") << u"folder"_s << false;
}

// Whatever stands at settings.tmp is removed unopened: no link is written through or renamed into settings.json, no
// FIFO is waited on. A folder cannot be removed so: the save fails naming it, and the start goes on.
void TestSettings::temporary_name_taken()
{
    QFETCH(QString, planted);
    QFETCH(bool, saved);
    QTemporaryDir dir;
    const QString temp = dir.path() + u"/settings.tmp"_s;
    const QString victim = dir.path() + u"/victim.txt"_s;
    const QString absent = dir.path() + u"/absent.json"_s;
    write(victim, "another file");
    const auto plant = [&] {
        if (planted == u"dangling link") QVERIFY(QFile::link(absent, temp));
        if (planted == u"link to another file") QVERIFY(QFile::link(victim, temp));
        if (planted == u"FIFO") QVERIFY(::mkfifo(QFile::encodeName(temp).constData(), 0600) == 0);
        if (planted == u"folder") QVERIFY(QDir().mkdir(temp));
    };
    // QFileInfo::exists follows links, so a dangling link reads as absent; isSymLink catches it.
    const auto present = [](const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); };

    Settings settings(dir.path());
    const QByteArray before = read(settings.path);
    plant();
    settings.data.insert(u"theme"_s, u"dark"_s);
    if (saved) {
        TAMSEL_NO_THROW(settings.save());
        QCOMPARE(read(settings.path), json::write_indented(json::Value(settings.data), NEWLINE));
        QVERIFY(!present(temp));
    } else {
        try {
            settings.save();
            QFAIL("saved through a folder");
        } catch (const FileError& e) {
            // The message is the system's reason followed by the native path of the temporary.
            QCOMPARE(e.message(), u"Is a directory: "_s + QDir::toNativeSeparators(temp));
        }
        QCOMPARE(read(settings.path), before);
        QVERIFY(QFileInfo(temp).isDir());
    }
    // settings.json did not become a link, the victim kept its bytes, and nothing appeared at the
    // dangling link's target.
    QVERIFY(!QFileInfo(settings.path).isSymLink());
    QCOMPARE(read(victim), QByteArray("another file"));
    QVERIFY(!present(absent));

    // At the next start the same leftover goes, a folder stays.
    if (saved) plant();
    TAMSEL_NO_THROW(Settings again(dir.path()));
    // After the start, something remains at settings.tmp only in the folder case.
    QCOMPARE(present(temp), !saved);
    QCOMPARE(read(victim), QByteArray("another file"));
    QVERIFY(!present(absent));
}

// Another process keeps making settings.tmp a link to another file while the settings are saved: each save either
// writes the settings or fails, and the other file is never written.
void TestSettings::links_planted_during_saves()
{
    QTemporaryDir dir;
    const QString temp = dir.path() + u"/settings.tmp"_s;
    const QString victim = dir.path() + u"/victim.txt"_s;
    write(victim, "another file");
    Settings settings(dir.path());
    std::atomic<bool> saving{true};
    std::thread planter([&] {
        const QByteArray from = QFile::encodeName(victim);
        const QByteArray to = QFile::encodeName(temp);
        while (saving) ::symlink(from.constData(), to.constData());
    });
    int saved = 0;
    // 300 saves with the theme alternating, so each save writes content different from the one
    // before.
    for (int i = 0; i < 300; ++i) {
        settings.data.insert(u"theme"_s, i % 2 ? u"dark"_s : u"light"_s);
        try {
            settings.save();
            ++saved;
            // Each successful save leaves settings.json as a regular file holding exactly the
            // current data.
            QVERIFY(!QFileInfo(settings.path).isSymLink());
            QCOMPARE(read(settings.path), json::write_indented(json::Value(settings.data), NEWLINE));
        } catch (const FileError&) {
        }
    }
    // Planting stops and the thread is joined before the victim is read, so no symlink call races
    // that read.
    saving = false;
    planter.join();
    QCOMPARE(read(victim), QByteArray("another file"));
    // Failed saves are allowed, but at least one save has to succeed.
    QVERIFY(saved > 0);
}

void TestSettings::home_or_file_in_the_way_fails()
{
    QTemporaryDir dir;
    write(dir.path() + u"/blocker"_s, "x");
    // A home path below a regular file cannot be created.
    QVERIFY_THROWS_EXCEPTION(FileError, Settings(dir.path() + u"/blocker/home"_s));

    // mkpath makes settings.json itself a folder, which the store cannot read as a file.
    QVERIFY(QDir(dir.path()).mkpath(u"home/settings.json"_s));
    QVERIFY_THROWS_EXCEPTION(FileError, Settings(dir.path() + u"/home"_s));
}

void TestSettings::update_identity_constants()
{
    QCOMPARE(APP_ID, u"qelvar-tamsel");
    QCOMPARE(UPDATE_CHANNEL, u"stable");
    // When set, the manifest URL has to use https.
    QVERIFY(DEFAULT_MANIFEST_URL.isEmpty() || DEFAULT_MANIFEST_URL.startsWith(u"https://"));
    // An empty key is allowed. A set key has to be strict Base64 for 32 bytes, which takes 44
    // characters: 11 groups of four, the last ending in one padding sign.
    if (!UPDATE_PUBLIC_KEY.isEmpty()) {
        const auto decoded =
            QByteArray::fromBase64Encoding(UPDATE_PUBLIC_KEY.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        QVERIFY(decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok);
        QCOMPARE(decoded.decoded.size(), 32);
        QCOMPARE(UPDATE_PUBLIC_KEY.size(), 44);
    }
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication without any GUI.
QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
