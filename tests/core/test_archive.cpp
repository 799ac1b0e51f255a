/*
 * Checks the photo Archive end to end through QTest: building and upgrading its index, the order
 * in which add refuses bad input, how the stored subject and file name are composed, duplicates
 * and failures after the copy, and search with its filters and ordering. Each test inspects the
 * result two ways: through the Archive API, and directly through the fixture's archived_files
 * listing of the tree and its scalar and exec access to the SQLite index. The search rows share
 * one archive that search_fixture builds on first use and keeps in search_archive_, so its six
 * records and their clock-given creation order stay the same for every row.
 */
#include "archive_fixture.h"

#include "core/archive.h"
#include "core/error.h"
#include "core/sqlite.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace tamsel;
using namespace tamsel::test;
using namespace Qt::StringLiterals;

// Registers DetailsMap with the meta-type system so a QTest data column can carry it and QFETCH
// can read it back in subject_composition.
Q_DECLARE_METATYPE(tamsel::DetailsMap)

namespace {

// Values shared by most tests. The day is in the form add accepts (yyyy-MM-dd with ASCII digits),
// which refusal_order contrasts with forms it refuses.
const QString CATEGORY = u"三项竞赛"_s;
const QString KIND = u"三项竞赛记录表"_s;
const QString DAY = u"2026-03-14"_s;

// Returns the notes in result order, so a QStringList comparison checks both which records came
// back and in what order.
QStringList ids(const std::vector<PhotoRecord>& records)
{
    QStringList out;
    for (const PhotoRecord& r : records) out.append(r.note);  // the search tests name their records by note
    return out;
}

}  // namespace

// dir_ lives as long as the test object, so archives made under it survive from one test function
// to the next. Tests that need an untouched archive make their own QTemporaryDir instead.
class TestArchive final : public QObject {
    Q_OBJECT

private slots:
    void construction_creates_root_and_schema();
    void construction_upgrades_older_table();
    void construction_over_a_file_fails();
    void image_suffixes_data();
    void image_suffixes();
    void refusal_order_data();
    void refusal_order();
    void subject_composition_data();
    void subject_composition();
    void stored_record();
    void details_text();
    void duplicates();
    void lost_file_refusal();
    void failure_after_copy_removes_it_data();
    void failure_after_copy_removes_it();
    void missing_source();
    void file_in_the_way_is_named_data();
    void file_in_the_way_is_named();
    void name_too_long_for_the_file_system();
    void search_data();
    void search();
    void search_order_as_sql_data();
    void search_order_as_sql();

private:
    const Archive& search_fixture();

    QTemporaryDir dir_;
    // Empty until search_fixture first runs. The optional lets the Archive be built late, after
    // dir_ exists, and then be handed out by reference to every search row.
    std::optional<Archive> search_archive_;
};

void TestArchive::construction_creates_root_and_schema()
{
    // The given path runs through '..' and folders that do not exist yet, so the comparison below
    // shows that the root is stored cleaned and that the missing parents are made.
    const QString given = dir_.path() + u"/new/../new/deep/照片档案"_s;
    Archive archive(given);
    QCOMPARE(archive.root, QDir::cleanPath(dir_.path() + u"/new/deep/照片档案"_s));
    QCOMPARE(archive.db, archive.root + u"/档案索引.sqlite3"_s);
    QVERIFY(QFileInfo(archive.db).isFile());
    QStringList columns;
    sqlite::with_connection(archive.db, [&](sqlite::Connection& c) {
        sqlite::Statement s = c.prepare(u"PRAGMA table_info(photos)");
        while (s.step()) columns.append(s.text(u"name"));
    });
    QCOMPARE(columns, (QStringList{u"id"_s, u"day"_s, u"category"_s, u"kind"_s, u"subject"_s, u"note"_s, u"original"_s,
                                   u"path"_s, u"digest"_s, u"created"_s, u"details"_s}));
    // The day index is created together with the table. The second count requires that no object
    // named removed_photos exists.
    QCOMPARE(scalar(archive, u"SELECT count(*) FROM sqlite_master WHERE type='index' AND name='photos_day'"_s), 1);
    QCOMPARE(scalar(archive, u"SELECT count(*) FROM sqlite_master WHERE name='removed_photos'"_s), 0);
    QCOMPARE(scalar(archive, u"SELECT count(*) FROM photos"_s), 0);
    Archive again(given);  // an existing index is fine
    QCOMPARE(again.root, archive.root);
}

// The index file holds a table in an older form, without the details column. Opening it must keep
// its row readable, with details reported as {}.
void TestArchive::construction_upgrades_older_table()
{
    const QString root = dir_.path() + u"/older"_s;
    QVERIFY(QDir().mkpath(root));
    sqlite::with_connection(root + u"/档案索引.sqlite3"_s, [](sqlite::Connection& c) {
        c.exec(
            u"CREATE TABLE photos (id TEXT PRIMARY KEY, day TEXT NOT NULL, category TEXT NOT NULL, kind TEXT NOT "
            "NULL, subject TEXT NOT NULL, note TEXT NOT NULL, original TEXT NOT NULL, path TEXT NOT NULL UNIQUE, "
            "digest TEXT NOT NULL, created TEXT NOT NULL, UNIQUE(day, category, kind, subject, digest))");
        // The values fill the ten older columns by position, so the statement only succeeds
        // because the table has no details column yet.
        c.exec(u"INSERT INTO photos VALUES ('a', '2025-01-01', 'c', 'k', 's', '', 'o.jpg', 'p', 'd', 't')");
    });
    Archive archive(root);
    const std::vector<PhotoRecord> records = archive.search();
    QCOMPARE(records.size(), size_t(1));
    QCOMPARE(records[0].details, u"{}"_s);
    QCOMPARE(records[0].subject, u"s"_s);
}

// A plain file at the root path, or at a parent of it, must end in FileError.
void TestArchive::construction_over_a_file_fails()
{
    QVERIFY(write_file(dir_.path() + u"/blocker"_s, "x"));
    QVERIFY_THROWS_EXCEPTION(FileError, Archive(dir_.path() + u"/blocker"_s));
    QVERIFY_THROWS_EXCEPTION(FileError, Archive(dir_.path() + u"/blocker/below"_s));
}

// Suffix case does not matter, and only the last path component counts: a dot in a folder name
// ('a.png/b') gives no suffix, and neither does a name that is only a suffix or a name ending in a
// dot.
void TestArchive::image_suffixes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("upper case") << u"IMG_0815.JPG"_s << true;
    QTest::newRow("mixed case") << u"scan.Tiff"_s << true;
    QTest::newRow("path") << u"/a.b/c.webp"_s << true;
    QTest::newRow("every suffix") << u"x.jpeg"_s << true;
    QTest::newRow("gif") << u"x.gif"_s << false;
    QTest::newRow("only a suffix") << u".png"_s << false;
    QTest::newRow("trailing dot") << u"x.png."_s << false;
    QTest::newRow("no suffix") << u"png"_s << false;
    QTest::newRow("folder dot only") << u"a.png/b"_s << false;
}

void TestArchive::image_suffixes()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QCOMPARE(has_image_suffix(name), accepted);
}

// Each row breaks several rules at once and expects the message of the first check add makes,
// which fixes the order: date, then image suffix, then blank category or kind, then names that are
// empty after cleaning. folder_made tells whether the year folder exists after the refusal. It is
// true only for the kind and subject rows, so those two are refused after the folders are made,
// while a category of dots is refused before.
void TestArchive::refusal_order_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("folder_made");
    // Spaces around an ideographic space (U+3000), so 'blank' here means empty after trimming that
    // includes full-width whitespace.
    const QString blank = u" \u3000 "_s;
    // The gif suffix and the blank category and kind would each be refused too, yet only the
    // impossible date is reported.
    QTest::newRow("impossible date first")
        << u"a.gif"_s << u"2026-02-30"_s << blank << blank << QString() << u"日期无效：2026-02-30"_s << false;
    QTest::newRow("short month") << u"a.jpg"_s << u"2026-3-14"_s << CATEGORY << KIND << QString()
                                 << u"日期无效：2026-3-14"_s << false;
    QTest::newRow("compact date") << u"a.jpg"_s << u"20260314"_s << CATEGORY << KIND << QString()
                                  << u"日期无效：20260314"_s << false;
    // The digits are outside ASCII, so this day is refused even though it reads as a real date.
    QTest::newRow("full-width digits") << u"a.jpg"_s << u"２０２６-03-14"_s << CATEGORY << KIND << QString()
                                       << u"日期无效：２０２６-03-14"_s << false;
    QTest::newRow("gif before category") << u"a.gif"_s << DAY << blank << blank << QString() << u"不支持的图片格式"_s
                                         << false;
    QTest::newRow("only a suffix") << u".jpg"_s << DAY << CATEGORY << KIND << QString() << u"不支持的图片格式"_s
                                   << false;
    QTest::newRow("name ending in a dot")
        << u"a.jpg."_s << DAY << CATEGORY << KIND << QString() << u"不支持的图片格式"_s << false;
    QTest::newRow("blank category") << u"a.JPG"_s << DAY << blank << KIND << QString() << u"请选择分类和材料类型"_s
                                    << false;
    QTest::newRow("blank kind") << u"a.Tiff"_s << DAY << CATEGORY << blank << QString() << u"请选择分类和材料类型"_s
                                << false;
    QTest::newRow("category of dots") << u"a.png"_s << DAY << u"..."_s << KIND << QString() << u"名称不能为空"_s
                                      << false;
    QTest::newRow("subject of dots") << u"a.webp"_s << DAY << CATEGORY << KIND << u". ."_s << u"名称不能为空"_s << true;
    QTest::newRow("kind of dots") << u"a.bmp"_s << DAY << CATEGORY << u". "_s << QString() << u"名称不能为空"_s << true;
}

void TestArchive::refusal_order()
{
    QFETCH(QString, name);
    QFETCH(QString, day);
    QFETCH(QString, category);
    QFETCH(QString, kind);
    QFETCH(QString, subject);
    QFETCH(QString, message);
    QFETCH(bool, folder_made);
    // A fresh QTemporaryDir for each row, so the year-folder check sees only what this row made.
    QTemporaryDir dir;
    Archive archive(dir.path() + u"/root"_s);
    const QString source = dir.path() + u"/in/"_s + name;
    QVERIFY(write_file(source, "bytes"));
    try {
        archive.add(source, day, category, kind, subject);
        QFAIL("accepted");
    } catch (const ValueError& e) {
        QCOMPARE(e.message(), message);
    }
    // After any refusal nothing is archived, no row is written and the source keeps its bytes. At
    // most the year folder is left behind.
    QCOMPARE(archived_files(archive), QStringList());
    QCOMPARE(QFileInfo::exists(archive.root + u"/2026"_s), folder_made);
    QCOMPARE(scalar(archive, u"SELECT count(*) FROM photos"_s), 0);
    QCOMPARE(read_file(source), QByteArray("bytes"));
}

// The stored subject is composed from the details and the typed text. The source value and the
// area value come first, joined with '_', and the trimmed typed text follows them. The older
// building and time-slot keys serve when the source key is absent. The week key is never used.
void TestArchive::subject_composition_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<DetailsMap>("details");
    QTest::addColumn<QString>("stored");
    const DetailsMap competition{{u"数据来源"_s, u"寝室"_s}, {u"负责区域"_s, u"A栋"_s}, {u"周次"_s, u"第2周"_s}};
    QTest::newRow("source and area") << QString() << competition << u"寝室_A栋"_s;
    QTest::newRow("typed after details") << u" 门窗 "_s << competition << u"寝室_A栋_门窗"_s;
    QTest::newRow("area only") << QString() << DetailsMap{{u"负责区域"_s, u"3号楼"_s}} << u"3号楼"_s;
    QTest::newRow("older building and slot")
        << QString() << DetailsMap{{u"楼栋"_s, u"A栋"_s}, {u"时段"_s, u"晚"_s}} << u"A栋_晚"_s;
    // A source key whose value is a space still selects the newer pair. The space trims to nothing
    // and no area key is given, so only the typed text remains, and the older building key is not
    // consulted.
    QTest::newRow("a space selects the first pair")
        << u"门窗"_s << DetailsMap{{u"数据来源"_s, u" "_s}, {u"楼栋"_s, u"A栋"_s}} << u"门窗"_s;
    // An empty source value counts as absent, unlike the single space above, so the older pair
    // supplies the building.
    QTest::newRow("empty source falls back")
        << QString() << DetailsMap{{u"数据来源"_s, QString()}, {u"楼栋"_s, u"A栋"_s}} << u"A栋"_s;
    // The rule fixes the order, not the map: source comes before area, and each value is trimmed
    // of ASCII and ideographic spaces.
    QTest::newRow("values trimmed") << QString()
                                    << DetailsMap{{u"负责区域"_s, u"\u3000B栋 "_s}, {u"数据来源"_s, u" 学生会"_s}}
                                    << u"学生会_B栋"_s;
    // Only the listed keys feed the subject. The activity-name key is left out, so the typed text
    // stands alone.
    QTest::newRow("activity name not used") << u"运动会"_s << DetailsMap{{u"活动名称"_s, u"运动会"_s}} << u"运动会"_s;
    QTest::newRow("no details") << u"门窗"_s << DetailsMap{} << u"门窗"_s;
    // With no usable details and no typed text the subject is empty, and the file name then has no
    // subject part.
    QTest::newRow("nothing at all") << QString() << DetailsMap{{u"周次"_s, u"第1周"_s}} << QString();
}

// Checks the stored subject and also the start of the archived file name. The name is made of the
// day without dashes, the subject if any, the kind, then a fixed marker and version v01.
void TestArchive::subject_composition()
{
    QFETCH(QString, typed);
    QFETCH(DetailsMap, details);
    QFETCH(QString, stored);
    QTemporaryDir dir;
    Archive archive(dir.path() + u"/root"_s);
    QVERIFY(write_file(dir.path() + u"/a.jpg"_s, "x"));
    QVERIFY(archive.add(dir.path() + u"/a.jpg"_s, DAY, CATEGORY, KIND, typed, {}, details));
    const std::vector<PhotoRecord> records = archive.search();
    QCOMPARE(records.size(), size_t(1));
    QCOMPARE(records[0].subject, stored);
    const QString name = QFileInfo(records[0].path).fileName();
    // Worked example for the 'source and area' row: 20260314_寝室_A栋_三项竞赛记录表, which must then be
    // followed by _原始_v01_.
    const QString expected_start =
        stored.isEmpty() ? QString(u"20260314_"_s + KIND) : QString(u"20260314_"_s + stored + u'_' + KIND);
    QVERIFY2(name.startsWith(expected_start + u"_原始_v01_"_s), qPrintable(name));
}

// Archives one photo with a fixed clock and checks every stored field, the bytes of the copy, and
// that the source is left untouched, down to its modification time.
void TestArchive::stored_record()
{
    QTemporaryDir dir;
    Archive archive(dir.path() + u"/root"_s, fixed_clock("2026-03-14T08:30:05"));
    const QString source = dir.path() + u"/camera/IMG_0815.JPG"_s;
    QByteArray content(3 * 1024 * 1024 + 17, '\0');  // spans several copy blocks
    // i*7 mod 251 makes neighbouring bytes differ across the whole file, so a block written at the
    // wrong offset or twice shows up in the comparison.
    for (qsizetype i = 0; i < content.size(); ++i) content[i] = char(i * 7 % 251);
    QVERIFY(write_file(source, content));
    {
        QFile f(source);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Gives the source an old modification time, so the check at the end can see whether
        // archiving touched it.
        QVERIFY(f.setFileTime(at("2025-01-02T03:04:05"), QFileDevice::FileModificationTime));
    }

    const DetailsMap details{{u"数据来源"_s, u"寝室"_s}, {u"负责区域"_s, u"A栋"_s}, {u"周次"_s, u"第2周"_s}};
    // The category has surrounding spaces and the note has spaces and a tab; the checks below
    // expect both stored trimmed.
    QVERIFY(archive.add(source, DAY, u" 三项竞赛 "_s, KIND, QString(), u"  备注 \t"_s, details));

    const std::vector<PhotoRecord> records = archive.search();
    QCOMPARE(records.size(), size_t(1));
    const PhotoRecord& r = records[0];
    // The id is 32 lower-case hex digits, and its first ten characters reappear in the file name.
    QVERIFY(QRegularExpression(u"^[0-9a-f]{32}$"_s).match(r.id).hasMatch());
    QCOMPARE(r.day, DAY);
    QCOMPARE(r.category, CATEGORY);
    QCOMPARE(r.kind, KIND);
    QCOMPARE(r.subject, u"寝室_A栋"_s);
    QCOMPARE(r.note, u"备注"_s);
    QCOMPARE(r.original, u"IMG_0815.JPG"_s);
    // The path is relative to the root and uses native separators: year, category, day with
    // category, a material folder, then the name. The name ends in the id's first ten characters
    // and a lower-case suffix, although the source was .JPG.
    QCOMPARE(r.path, QDir::toNativeSeparators(
                         u"2026/三项竞赛/20260314_三项竞赛/01_原始材料/20260314_寝室_A栋_三项竞赛记录表_原始_v01_"_s +
                         r.id.left(10) + u".jpg"_s));
    QCOMPARE(r.digest, QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(r.created, u"2026-03-14T08:30:05"_s);
    // Details are kept as JSON text with ': ' and ', ' spacing, with keys in the order given.
    QCOMPARE(r.details, u"{\"数据来源\": \"寝室\", \"负责区域\": \"A栋\", \"周次\": \"第2周\"}"_s);
    // value looks a field up by its column name, and an unknown name gives an empty string.
    QCOMPARE(r.value(u"original"), r.original);
    QCOMPARE(r.value(u"nope"), QString());

    QCOMPARE(read_file(archive.root + u'/' + QDir::fromNativeSeparators(r.path)), content);
    QCOMPARE(read_file(source), content);
    QCOMPARE(QFileInfo(source).lastModified(), at("2025-01-02T03:04:05"));
    QCOMPARE(archived_files(archive).size(), 1);
}

void TestArchive::details_text()
{
    QTemporaryDir dir;
    Archive archive(dir.path() + u"/root"_s);
    QVERIFY(write_file(dir.path() + u"/a.png"_s, "x"));
    QVERIFY(write_file(dir.path() + u"/b.png"_s, "y"));
    // The key repeats. The expected text shows that the later value replaces the earlier one while
    // the key keeps its first place, so the value with a quote, a backslash and a newline never
    // reaches the stored text.
    const DetailsMap details{{u"活动名称"_s, u"a\"b\\c\nd"_s}, {u"k"_s, u"1"_s}, {u"活动名称"_s, u"最后"_s}};
    QVERIFY(archive.add(dir.path() + u"/a.png"_s, DAY, u"活动照片"_s, u"活动照片"_s, {}, {}, details));
    QVERIFY(archive.add(dir.path() + u"/b.png"_s, DAY, u"活动照片"_s, u"活动照片"_s, u"s"_s));
    const std::vector<PhotoRecord> records = archive.search();
    QCOMPARE(records.size(), size_t(2));
    // Sorted before comparing, so the check does not depend on which record search lists first.
    QStringList texts{records[0].details, records[1].details};
    texts.sort();
    QCOMPARE(texts, (QStringList{u"{\"活动名称\": \"最后\", \"k\": \"1\"}"_s, u"{}"_s}));
    // Parsing the stored text back gives two entries for the first record and none for the second.
    QCOMPARE(records[0].details_object().size() + records[1].details_object().size(), 2);
}

void TestArchive::duplicates()
{
    QTemporaryDir dir;
    Archive archive(dir.path() + u"/root"_s);
    const QString source = dir.path() + u"/a.jpg"_s;
    QVERIFY(write_file(source, "same bytes"));
    // A duplicate means the same bytes under the same day, category, kind and trimmed subject. The
    // second add returns false and writes nothing, whatever its note says.
    QVERIFY(archive.add(source, DAY, CATEGORY, KIND, u"s"_s, u"first"_s));
    QVERIFY(!archive.add(source, DAY, CATEGORY, KIND, u" s "_s, u"another note"_s));
    QCOMPARE(archived_files(archive).size(), 1);
    QCOMPARE(scalar(archive, u"SELECT count(*) FROM photos"_s), 1);

    // Any other key part makes a new record with its own copy.
    QVERIFY(archive.add(source, u"2026-03-15"_s, CATEGORY, KIND, u"s"_s));
    QVERIFY(archive.add(source, DAY, u"活动照片"_s, KIND, u"s"_s));
    QVERIFY(archive.add(source, DAY, CATEGORY, u"检查照片"_s, u"s"_s));
    QVERIFY(archive.add(source, DAY, CATEGORY, KIND, u"t"_s));
    QCOMPARE(archived_files(archive).size(), 5);
    QCOMPARE(scalar(archive, u"SELECT count(*) FROM photos"_s), 5);
    QCOMPARE(read_file(source), QByteArray("same bytes"));
}

// When the matching record's copy has vanished, add refuses, neither treating the photo as a
// duplicate nor copying it again, and it leaves the record exactly as it was.
void TestArchive::lost_file_refusal()
{
    QTemporaryDir dir;
    Archive archive(dir.path() + u"/root"_s);
    const QString source = dir.path() + u"/a.jpg"_s;
    QVERIFY(write_file(source, "content"));
    QVERIFY(archive.add(source, DAY, CATEGORY, KIND));
    const PhotoRecord record = archive.search().at(0);
    QVERIFY(QFile::remove(archive.root + u'/' + QDir::fromNativeSeparators(record.path)));
    try {
        archive.add(source, DAY, CATEGORY, KIND);
        QFAIL("accepted");
    } catch (const ValueError& e) {
        QCOMPARE(e.message(), u"同一记录的归档文件已丢失，请先恢复文件或选择其他档案库"_s);
    }
    QCOMPARE(archived_files(archive), QStringList());
    QVERIFY(archive.search() == std::vector<PhotoRecord>{record});
}

// Two ways for the database step to fail once the photo has been copied: a trigger that aborts the
// insert while the index stays, or the index file deleted.
void TestArchive::failure_after_copy_removes_it_data()
{
    QTest::addColumn<QString>("breakage");
    QTest::newRow("insertion refused") << u"trigger"_s;
    QTest::newRow("index gone") << u"index"_s;
}

void TestArchive::failure_after_copy_removes_it()
{
    QFETCH(QString, breakage);
    QTemporaryDir dir;
    Archive archive(dir.path() + u"/root"_s);
    const QString source = dir.path() + u"/a.jpg"_s;
    QVERIFY(write_file(source, "content"));
    if (breakage == u"trigger")
        exec(archive, u"CREATE TRIGGER refuse BEFORE INSERT ON photos BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
    else
        QVERIFY(QFile::remove(archive.db));
    try {
        archive.add(source, DAY, CATEGORY, KIND);
        QFAIL("accepted");
    } catch (const DatabaseError& e) {
        QVERIFY(!e.message().isEmpty());
    }
    // Either way the copy made before the failure is gone and the source is intact.
    QCOMPARE(archived_files(archive), QStringList());
    // With the index removed, add leaves no new index file behind.
    QCOMPARE(QFileInfo::exists(archive.db), breakage == u"trigger");
    QCOMPARE(read_file(source), QByteArray("content"));
}

void TestArchive::missing_source()
{
    QTemporaryDir dir;
    Archive archive(dir.path() + u"/root"_s);
    // A source that does not exist gives MissingFileError before anything is created under the
    // root.
    QVERIFY_THROWS_EXCEPTION(MissingFileError, archive.add(dir.path() + u"/gone.jpg"_s, DAY, CATEGORY, KIND));
    QCOMPARE(archived_files(archive), QStringList());
}

void TestArchive::file_in_the_way_is_named_data()
{
    QTest::addColumn<QString>("blocker");  // relative to the root: a file where a folder of the photo's belongs
    QTest::newRow("year") << u"2026"_s;
    QTest::newRow("category") << u"2026/三项竞赛"_s;
    QTest::newRow("day") << u"2026/三项竞赛/20260314_三项竞赛"_s;
    QTest::newRow("material folder") << u"2026/三项竞赛/20260314_三项竞赛/01_原始材料"_s;
}

// A file standing where one of the photo's folders belongs is what the error names: the user can find and move it.
void TestArchive::file_in_the_way_is_named()
{
    QFETCH(QString, blocker);
    QTemporaryDir dir;
    Archive archive(dir.path() + u"/root"_s);
    QVERIFY(write_file(dir.path() + u"/a.jpg"_s, "content"));
    QVERIFY(write_file(archive.root + u'/' + blocker, "in the way"));
    try {
        archive.add(dir.path() + u"/a.jpg"_s, DAY, CATEGORY, KIND);
        QFAIL("accepted");
    } catch (const FileError& e) {
        // The message names the blocking file by its full native path, after a fixed English
        // prefix.
        QCOMPARE(e.message(), u"Not a directory: "_s + QDir::toNativeSeparators(archive.root + u'/' + blocker));
    }
    // The file in the way is left untouched.
    QCOMPARE(read_file(archive.root + u'/' + blocker), QByteArray("in the way"));
    QCOMPARE(scalar(archive, u"SELECT count(*) FROM photos"_s), 0);
}

void TestArchive::name_too_long_for_the_file_system()
{
#ifdef Q_OS_WIN
    QSKIP("Windows counts name length in UTF-16 units; the generated names stay within its limit");
#endif
    QTemporaryDir dir;
    Archive archive(dir.path() + u"/root"_s);
    QVERIFY(write_file(dir.path() + u"/a.jpg"_s, "content"));
    // 60 + 60 Chinese characters: within the naming rules, over 255 bytes in UTF-8.
    const QString long_text = QString(60, QChar(u'档'));
    try {
        // The long text is used as both kind and subject. The error then comes from the file
        // system and is reported as a FileError carrying the system's text, with no copy and no
        // row left.
        archive.add(dir.path() + u"/a.jpg"_s, DAY, CATEGORY, long_text, long_text);
        QFAIL("accepted");
    } catch (const FileError& e) {
        QVERIFY2(e.message().contains(u"File name too long"_s), qPrintable(e.message()));
    }
    QCOMPARE(archived_files(archive), QStringList());
    QCOMPARE(scalar(archive, u"SELECT count(*) FROM photos"_s), 0);
}

// Six records, built once for every row of the search table.
const Archive& TestArchive::search_fixture()
{
    if (search_archive_) return *search_archive_;
    const QString dir = dir_.path() + u"/search"_s;
    // stepping_clock gives each add a creation time one second after the last. Records on the same
    // day therefore list the later-added one first: E before A on 2026-03-14.
    const Archive& archive = search_archive_.emplace(dir + u"/root"_s, stepping_clock());
    const auto add = [&](const char* name, const char* day, const QString& category_, const QString& kind,
                         const QString& subject, const QString& note, const DetailsMap& details = {}) {
        const QString source = dir + u'/' + QString::fromUtf8(name);
        // Each source holds its note's bytes, so every digest differs and no add is taken as a
        // duplicate.
        write_file(source, note.toUtf8());
        archive.add(source, QString::fromLatin1(day), category_, kind, subject, note, details);
    };
    const QString activity = u"活动照片"_s;
    add("IMG_0815.JPG", "2026-03-14", CATEGORY, KIND, {}, u"A"_s, {{u"数据来源"_s, u"寝室"_s}});
    add("p.png", "2026-03-01", activity, activity, u"运动会"_s, u"B%"_s);  // the only percent sign
    add("x_y.png", "2026-03-31", activity, activity, {}, u"C"_s);
    add("d.jpg", "2026-04-01", CATEGORY, KIND, {}, u"D"_s);
    add("e.jpg", "2026-03-14", CATEGORY, KIND, {}, u"E"_s, {{u"数据来源"_s, u"学生会"_s}});
    add("xzy.png", "2026-02-01", activity, activity, {}, u"F"_s);
    return archive;
}

// expected lists notes in result order. The query matches as a case-sensitive substring of the
// stored fields, among them the original name, subject, kind, details text and path. The category
// filter needs the whole text, and the dates bound the day on both ends.
void TestArchive::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QStringList>("expected");
    const QString activity = u"活动照片"_s;
    QTest::newRow("everything, newest first") << QString() << QString() << QString() << QString()
                                              << QStringList{u"D"_s, u"C"_s, u"E"_s, u"A"_s, u"B"_s, u"F"_s};
    // Lower-case 'img' finds nothing, although IMG_0815.JPG was archived.
    QTest::newRow("case-sensitive") << u"img"_s << QString() << QString() << QString() << QStringList{};
    QTest::newRow("original name") << u"IMG_0815"_s << QString() << QString() << QString() << QStringList{u"A"_s};
    QTest::newRow("percent is literal") << u"%"_s << QString() << QString() << QString() << QStringList{u"B"_s};
    // If '_' were a wildcard, 'x_y' would also match xzy.png and bring in F.
    QTest::newRow("underscore is literal") << u"x_y"_s << QString() << QString() << QString() << QStringList{u"C"_s};
    QTest::newRow("details keys") << u"数据来源"_s << QString() << QString() << QString()
                                  << QStringList{u"E"_s, u"A"_s};
    QTest::newRow("subject") << u"运动会"_s << QString() << QString() << QString() << QStringList{u"B"_s};
    // The kind text is a substring of every record's kind in the first category, so D, E and A all
    // match.
    QTest::newRow("kind") << u"记录表"_s << QString() << QString() << QString() << QStringList{u"D"_s, u"E"_s, u"A"_s};
    QTest::newRow("in every path") << u"v01"_s << QString() << QString() << QString()
                                   << QStringList{u"D"_s, u"C"_s, u"E"_s, u"A"_s, u"B"_s, u"F"_s};
    QTest::newRow("category exact") << QString() << activity << QString() << QString()
                                    << QStringList{u"C"_s, u"B"_s, u"F"_s};
    // Matching only the start of the category is not enough, so nothing comes back.
    QTest::newRow("category prefix is not enough") << QString() << u"活动"_s << QString() << QString() << QStringList{};
    // Both bounds are inclusive: B on 2026-03-01 and C on 2026-03-31 are listed, and F in February
    // is not.
    QTest::newRow("both ends included") << QString() << QString() << u"2026-03-01"_s << u"2026-03-31"_s
                                        << QStringList{u"C"_s, u"E"_s, u"A"_s, u"B"_s};
    QTest::newRow("start only") << QString() << QString() << u"2026-03-14"_s << QString()
                                << QStringList{u"D"_s, u"C"_s, u"E"_s, u"A"_s};
    // A start after the end is not swapped and gives an empty list.
    QTest::newRow("start after end") << QString() << QString() << u"2026-03-31"_s << u"2026-03-01"_s << QStringList{};
    // 'png' matches p.png (B) and x_y.png (C) in the activity category within March. xzy.png is
    // also a png there, but its day lies in February.
    QTest::newRow("all conditions") << u"png"_s << activity << u"2026-03-01"_s << u"2026-03-31"_s
                                    << QStringList{u"C"_s, u"B"_s};
}

void TestArchive::search()
{
    QFETCH(QString, query);
    QFETCH(QString, category);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QStringList, expected);
    const Archive& archive = search_fixture();
    QStringList got = ids(archive.search(query, category, start, end));
    // B's note is 'B%'. Removing the percent sign lets the rows list it simply as B.
    for (QString& note : got) note.remove(u'%');
    QCOMPARE(got, expected);
}

void TestArchive::search_order_as_sql_data()
{
    // Rows as stored (day, created), in table order; the search must list them as SQL orders them, texts compared
    // by their UTF-8 bytes, rows equal in both in table order.
    QTest::addColumn<QStringList>("days");
    QTest::addColumn<QStringList>("created");
    const QString t = u"T08:00:00"_s;
    QTest::newRow("ties keep table order")
        << QStringList{u"2026-03-01"_s, u"2026-03-02"_s, u"2026-03-01"_s, u"2026-03-01"_s}
        << QStringList{u"2026-03-01"_s + t, u"2026-03-02"_s + t, u"2026-03-01"_s + t, u"2026-03-01T09:00:00"_s};
    // Days longer than the compact key, equal in it, differing later.
    QTest::newRow("long days") << QStringList{u"2026-03-01-aaaaaaa1"_s, u"2026-03-01-aaaaaaa2"_s,
                                              u"2026-03-01-aaaaaa"_s, u"2026-03-01-aaaaaaa1"_s}
                               << QStringList{u"x"_s, u"x"_s, u"x"_s, u"y"_s};
    // Creation times are compared as text, so the time without a fraction, being a prefix of the
    // others, sorts after them in descending order.
    QTest::newRow("long creation times") << QStringList{u"2026-03-01"_s, u"2026-03-01"_s, u"2026-03-01"_s,
                                                        u"2026-03-01"_s}
                                         << QStringList{u"2026-03-01T08:00:00.000001"_s,
                                                        u"2026-03-01T08:00:00.000002"_s, u"2026-03-01T08:00:00"_s,
                                                        u"2026-03-01T08:00:00.0000019"_s};
    // Beyond U+FFFF sorts after U+FF61 by code point, before it by UTF-16 unit; a text and its own prefix.
    QTest::newRow("code point order") << QStringList{u"\U0001F600"_s, u"\uFF61"_s, u"\uFF61\uFF61"_s, u"a"_s, u""_s}
                                      << QStringList{u"t"_s, u"t"_s, u"t"_s, u"t"_s, u"t"_s};
}

// Writes rows straight into the index, then takes SQLite's own ORDER BY day DESC, created DESC,
// rowid as the expected order, so search must agree with SQL for each row table.
void TestArchive::search_order_as_sql()
{
    QFETCH(QStringList, days);
    QFETCH(QStringList, created);
    // Each data row gets its own archive, named by its tag, so the rows never see each other's
    // records.
    const Archive archive(dir_.path() + u"/order/"_s + QString::fromLatin1(QTest::currentDataTag()));
    sqlite::with_connection(archive.db, [&](sqlite::Connection& c) {
        sqlite::Statement insert = c.prepare(
            u"INSERT INTO photos (id, day, category, kind, subject, note, original, path, digest, created) "
            "VALUES (?1, ?2, ?3, 'k', '', ?1, 'o', ?4, ?1, ?5)");
        for (qsizetype i = 0; i < days.size(); ++i) {
            const QString n = QString::number(i);
            // Resets the prepared statement so it can be bound and stepped again for the next row.
            insert.reset();
            // Categories cycle through c0, c1 and c2, giving the categories check below more than
            // one category.
            insert.bind(1, n).bind(2, days[i]).bind(3, u"c"_s + QString::number(i % 3));
            insert.bind(4, u"p"_s + n).bind(5, created[i]).step();
        }
    });
    const QStringList expected = sqlite::with_connection(archive.db, [](sqlite::Connection& c) {
        sqlite::Statement s = c.prepare(u"SELECT note, category FROM photos ORDER BY day DESC, created DESC, rowid");
        QStringList notes;
        while (s.step()) notes.append(s.text(u"note"));
        return notes;
    });
    QCOMPARE(ids(archive.search()), expected);
    // The page's shorter records come in the same order.
    const std::vector<PhotoRecord> listed = archive.search({}, {}, {}, {}, Archive::Fields::Listed);
    QCOMPARE(ids(listed), expected);
    QVERIFY(listed.front().digest.isEmpty() && listed.front().subject.isEmpty());
    QCOMPARE(listed.front().day, archive.search().front().day);

    // The categories in the order of their first record in that list.
    QStringList categories;
    for (const PhotoRecord& r : archive.search()) {
        if (!categories.contains(r.category)) categories.append(r.category);
    }
    // categories must give each category once, in the order of its first record in the full
    // search.
    QCOMPARE(archive.categories(), categories);
}

QTEST_GUILESS_MAIN(TestArchive)
#include "test_archive.moc"
