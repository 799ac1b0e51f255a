// The import page's form: what each page shows, the naming preview and the batch description it builds, the
// required fields checked before an import, and the queue of files with its list and preview.

#include "../support/fake_owner.h"
#include "photo/photo_workflow.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QImage>
#include <QListWidget>
#include <QSignalSpy>
#include <QSplitter>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using tamsel::FakeOwner;
using tamsel::PhotoWorkflow;

namespace {

// These are indices into owner.flows; pages_differ_as_their_workflows checks that this order
// matches owner.pages.
enum Page { COMPETITION = 0, ATTENDANCE = 1, ACTIVITY = 2 };

// Joins each key=value pair with '|' in the order the map yields them, so a row can compare a
// whole detail set as one text. An empty map gives an empty string.
QString details_text(const tamsel::DetailsMap& details)
{
    QStringList parts;
    for (const auto& [k, v] : details) parts << k + u'=' + v;
    return parts.join(u'|');
}

QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// The default one-byte "x" makes a file whose suffix may say image while its content is not one.
// That is enough for queueing but not for previewing.
void write_file(const QString& path, const QByteArray& bytes = "x")
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

// QImage::save picks the encoding from the path's suffix, so "a.png" becomes a real PNG that the
// queue and the preview can read.
void write_image(const QString& path, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(path));
}

QStringList row_texts(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// The count label is the queue size followed by this tail; for example, three files read "3" plus
// the tail.
const QString COUNT_TAIL = u" 张照片待归档 · 本批使用上方同一日期和上方归档信息"_s;

}  // namespace

class TestPhotoForm final : public QObject {
    Q_OBJECT
private slots:
    void pages_differ_as_their_workflows()
    {
        FakeOwner owner;
        owner.build_workflows();
        QCOMPARE(owner.pages.size(), 3);
        QCOMPARE(owner.pages[0].name, u"competitionArchive"_s);
        QCOMPARE(owner.pages[1].title, u"班主任驻班签到"_s);
        QCOMPARE(owner.pages[2].name, u"activityPhotoArchive"_s);
        QVERIFY(!owner.pages[0].bottom);

        PhotoWorkflow* comp = owner.flows[COMPETITION];
        PhotoWorkflow* att = owner.flows[ATTENDANCE];
        PhotoWorkflow* act = owner.flows[ACTIVITY];
        // Each page has exactly one of the three kind flags set.
        QVERIFY(comp->is_competition && !comp->is_attendance && !comp->is_activity);
        QVERIFY(att->is_attendance && act->is_activity);
        auto subtitle = [](PhotoWorkflow* w) { return w->import_page()->findChild<QLabel*>(u"subtitle"_s)->text(); };
        QCOMPARE(subtitle(comp), u"三项竞赛 · 导入或拍摄后，核对归档信息。"_s);
        QCOMPARE(subtitle(act), u"活动照片 · 导入后，核对归档信息。"_s);

        // A null field pointer means the page lacks that input. Competition has source, area and
        // week; attendance has only area; activity has only the activity name.
        QVERIFY(comp->source && comp->location && comp->week && !comp->activity_name);
        QVERIFY(!att->source && att->location && !att->week && !att->activity_name);
        QVERIFY(!act->source && !act->location && !act->week && act->activity_name);
        QCOMPARE(items(comp->source),
                 (QStringList{u"请选择数据来源"_s, u"寝室"_s, u"学生会"_s, u"值日领导"_s, u"值日老师"_s}));
        // Until a data source is chosen, the competition area list holds only its prompt and is
        // disabled. The attendance list is filled and enabled from the start.
        QCOMPARE(items(comp->location), QStringList{u"请先选择数据来源"_s});
        QVERIFY(!comp->location->isEnabled());
        QCOMPARE(items(att->location), (QStringList{u"请选择负责区域"_s, u"3号楼"_s, u"4号楼"_s}));
        QVERIFY(att->location->isEnabled());
        QCOMPARE(comp->note->placeholderText(), u"可选：补交说明或其他检索关键词"_s);
        QCOMPARE(act->note->placeholderText(), u"可选：活动地点、参与对象或其他检索关键词"_s);
        QCOMPARE(act->activity_name->placeholderText(), u"必填：例如 2026级新生入学教育"_s);
        QCOMPARE(comp->week->placeholderText(), u"可选：按原表填写，不根据日期推算"_s);

        // The form rows, top to bottom, by their captions.
        auto captions = [](PhotoWorkflow* w) {
            // Takes the first QFormLayout under the import page and reads the label widget of each
            // row. The lists below therefore check the row order as well as which rows exist.
            auto* form = w->import_page()->findChild<QFormLayout*>();
            QStringList out;
            for (int r = 0; r < form->rowCount(); ++r)
                out << qobject_cast<QLabel*>(form->itemAt(r, QFormLayout::LabelRole)->widget())->text();
            return out;
        };
        QCOMPARE(captions(comp), (QStringList{u"材料日期"_s, u"数据来源"_s, u"负责区域"_s, u"周次"_s, u"备注"_s}));
        QCOMPARE(captions(att), (QStringList{u"材料日期"_s, u"负责区域"_s, u"备注"_s}));
        QCOMPARE(captions(act), (QStringList{u"材料日期"_s, u"活动名称"_s, u"备注"_s}));

        // Only the competition and attendance pages get a camera button; the activity page has
        // neither the button nor its hint label.
        QVERIFY(comp->camera_button && att->camera_button && !act->camera_button);
        QCOMPARE(comp->camera_button->text(), u"打开相机采集窗口"_s);
        // Scans every label on the page for the hint's exact text.
        auto has_hint = [](PhotoWorkflow* w) {
            for (const QLabel* l : w->import_page()->findChildren<QLabel*>())
                if (l->text() == u"独立大画面预览，可最大化；拍摄后自动加入本页待归档。"_s) return true;
            return false;
        };
        QVERIFY(has_hint(comp) && !has_hint(act));
        // Every page starts in the same state: no camera, no pending capture, the queue's prompt
        // texts, a disabled commit button, hidden progress, multi-row selection and today's date.
        for (PhotoWorkflow* w : owner.flows) {
            QVERIFY(w->camera() == nullptr);
            QVERIFY(!w->capture_pending());
            QCOMPARE(w->count->text(), u"还没有待归档照片"_s);
            QCOMPARE(w->preview->text(), u"选择照片以预览"_s);
            QVERIFY(!w->commit->isEnabled());
            QCOMPARE(w->commit->text(), u"一键重命名并归档"_s);
            QVERIFY(w->progress->isHidden());
            QCOMPARE(w->queue->selectionMode(), QAbstractItemView::ExtendedSelection);
            QCOMPARE(w->day->getDate(), QDate::currentDate());
            QCOMPARE(w->naming->textFormat(), Qt::PlainText);  // typed text is never markup
        }
        // With nothing chosen, the preview is today's date in yyyyMMdd form followed by the fixed
        // competition template.
        QCOMPARE(comp->naming->text(), u"命名预览："_s + QDate::currentDate().toString(u"yyyyMMdd"_s) +
                                           u"_三项竞赛记录表_原始_v01_唯一编号.jpg"_s);
    }

    void metadata_and_preview_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("source");    // index to choose, -1 leaves it
        QTest::addColumn<int>("location");  // index to choose, -1 leaves it
        QTest::addColumn<QString>("week");
        QTest::addColumn<QString>("activity");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("preview");

        // Every row sets the day to the same fixed date, so each expected preview starts with this
        // head.
        const QString head = u"命名预览：20260910_"_s;
        const QString comp_tail = u"三项竞赛记录表_原始_v01_唯一编号.jpg"_s;
        QTest::newRow("competition untouched") << int(COMPETITION) << -1 << -1 << QString() << QString() << QString()
                                               << u"数据来源=|负责区域=|周次="_s << head + comp_tail;
        // Choosing source 1 refills the areas with the dorm list (see
        // source_change_refills_areas), so area 1 is A栋. Both the source and the area then lead
        // the preview.
        QTest::newRow("dorm A") << int(COMPETITION) << 1 << 1 << QString() << QString() << QString()
                                << u"数据来源=寝室|负责区域=A栋|周次="_s << head + u"寝室_A栋_"_s + comp_tail;
        // The week has an ideographic space U+3000 in front and an ASCII space behind. The details
        // store it trimmed, while the preview leaves the week out entirely.
        QTest::newRow("week trimmed, not in the preview")
            << int(COMPETITION) << 4 << 2 << u"\u3000第2周 "_s << QString() << QString()
            << u"数据来源=值日老师|负责区域=4号楼|周次=第2周"_s << head + u"值日老师_4号楼_"_s + comp_tail;
        // With only a source chosen, the details keep the area key with an empty value, and the
        // preview carries the source alone.
        QTest::newRow("source without area") << int(COMPETITION) << 2 << -1 << QString() << QString() << QString()
                                             << u"数据来源=学生会|负责区域=|周次="_s << head + u"学生会_"_s + comp_tail;
        QTest::newRow("attendance prompt")
            << int(ATTENDANCE) << -1 << -1 << QString() << QString() << QString() << u"负责区域="_s
            << head + u"班主任夜自修早读驻班签到表_原始_v01_唯一编号.jpg"_s;
        // Area 1 on the attendance page is the first building after the prompt, and it is placed
        // ahead of the template.
        QTest::newRow("attendance 3") << int(ATTENDANCE) << -1 << 1 << QString() << QString() << QString()
                                      << u"负责区域=3号楼"_s
                                      << head + u"3号楼_班主任夜自修早读驻班签到表_原始_v01_唯一编号.jpg"_s;
        // Leading and trailing ASCII and ideographic spaces are trimmed, but the inner space
        // stays. The trimmed name becomes the subject and leads the preview.
        QTest::newRow("activity trimmed")
            << int(ACTIVITY) << -1 << -1 << QString() << u" 新生 入学\u3000"_s << u"新生 入学"_s
            << u"活动名称=新生 入学"_s << head + u"新生 入学_活动照片_原始_v01_唯一编号.jpg"_s;
        // A name made only of spaces trims to empty, which gives an empty subject and a preview
        // without the name part.
        QTest::newRow("activity empty") << int(ACTIVITY) << -1 << -1 << QString() << u"  "_s << QString()
                                        << u"活动名称="_s << head + u"活动照片_原始_v01_唯一编号.jpg"_s;
    }

    void metadata_and_preview()
    {
        QFETCH(int, page);
        QFETCH(int, source);
        QFETCH(int, location);
        QFETCH(QString, week);
        QFETCH(QString, activity);
        QFETCH(QString, subject);
        QFETCH(QString, details);
        QFETCH(QString, preview);

        FakeOwner owner;
        owner.build_workflows();
        PhotoWorkflow* w = owner.flows[page];
        // A fixed date keeps the expected previews independent of when the test runs.
        w->day->setDate(QDate(2026, 9, 10));
        if (source >= 0) w->source->setCurrentIndex(source);
        if (location >= 0) w->location->setCurrentIndex(location);
        // Week and activity name are set only on pages that have them; on the other pages these
        // pointers are null.
        if (w->week) w->week->setText(week);
        if (w->activity_name) w->activity_name->setText(activity);
        // Every row sets the note with outer spaces. Metadata keeps the note untrimmed, unlike the
        // week and the activity name.
        w->note->setText(u"  补交 "_s);

        const tamsel::ImportMetadata meta = w->metadata();
        // The day reaches metadata as yyyy-MM-dd, while the preview uses yyyyMMdd.
        QCOMPARE(meta.day, u"2026-09-10"_s);
        QCOMPARE(meta.category, w->category_name);
        QCOMPARE(meta.kind, w->kind_name);
        QCOMPARE(meta.subject, subject);
        QCOMPARE(meta.note, u"  补交 "_s);  // as typed
        QCOMPARE(details_text(meta.details), details);
        QCOMPARE(w->naming->text(), preview);
    }

    void source_change_refills_areas()
    {
        FakeOwner owner;
        owner.build_workflows();
        PhotoWorkflow* w = owner.flows[COMPETITION];
        // Source 1 fills the area combo with its own list and enables it.
        w->source->setCurrentIndex(1);
        QCOMPARE(items(w->location), (QStringList{u"请选择负责区域"_s, u"A栋"_s, u"B栋"_s, u"C栋"_s, u"D栋"_s}));
        QVERIFY(w->location->isEnabled());
        w->location->setCurrentIndex(2);
        // The spy is created after area 2 is chosen, so it counts only the text changes caused by
        // the next source change.
        QSignalSpy location_text(w->location, &QComboBox::currentTextChanged);
        w->source->setCurrentIndex(2);
        QCOMPARE(location_text.count(), 0);  // the refill is silent
        QCOMPARE(items(w->location), (QStringList{u"请选择负责区域"_s, u"3号教学楼"_s, u"4号教学楼"_s}));
        // Changing the source resets the area to its prompt, and the area chosen before, B栋,
        // leaves the preview.
        QCOMPARE(w->location->currentIndex(), 0);
        QVERIFY(!w->naming->text().contains(u"B栋"_s));
        // Going back to the source prompt empties and disables the area list again, and the
        // details hold empty values for both fields.
        w->source->setCurrentIndex(0);
        QCOMPARE(items(w->location), QStringList{u"请先选择数据来源"_s});
        QVERIFY(!w->location->isEnabled());
        QCOMPARE(details_text(w->metadata().details), u"数据来源=|负责区域=|周次="_s);
        // Note and week never enter the preview, so the text stays the same. The day does enter
        // it, so a new date shows at once.
        const QString before = w->naming->text();
        w->note->setText(u"anything"_s);
        w->week->setText(u"第3周"_s);
        QCOMPARE(w->naming->text(), before);
        w->day->setDate(QDate(2027, 1, 2));
        QVERIFY(w->naming->text().startsWith(u"命名预览：20270102_"_s));
    }

    void required_fields_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("location");
        QTest::addColumn<QString>("activity");
        QTest::addColumn<QString>("title");  // empty: the import starts
        QTest::addColumn<QString>("text");

        QTest::newRow("no source") << int(COMPETITION) << -1 << -1 << QString() << u"请选择数据来源"_s
                                   << u"选择“寝室”“学生会”“值日领导”或“值日老师”后再归档。"_s;
        QTest::newRow("source, no area") << int(COMPETITION) << 3 << -1 << QString() << u"请选择负责区域"_s
                                         << u"选择本批材料对应的寝室楼栋或教学楼后再归档。"_s;
        // Source 3 with area 1 meets every competition requirement; the week stays optional.
        QTest::newRow("competition complete") << int(COMPETITION) << 3 << 1 << QString() << QString() << QString();
        QTest::newRow("attendance no area") << int(ATTENDANCE) << -1 << -1 << QString() << u"请选择负责区域"_s
                                            << u"选择本批签到材料对应的 3号楼或 4号楼后再归档。"_s;
        QTest::newRow("attendance complete") << int(ATTENDANCE) << -1 << 2 << QString() << QString() << QString();
        // Spaces, including U+3000, count as an empty name once trimmed.
        QTest::newRow("activity spaces only") << int(ACTIVITY) << -1 << -1 << u" \u3000 "_s << u"请填写活动名称"_s
                                              << u"活动名称用于文件命名和后续检索，填写后再归档。"_s;
        // U+20000 takes two UTF-16 units: the limit counts code points.
        const QString wide = u"\U00020000"_s;
        // 100 copies of U+20000 are 200 UTF-16 units but only 100 code points. The outer spaces
        // are trimmed before counting, so this name passes.
        QTest::newRow("100 code points") << int(ACTIVITY) << -1 << -1 << u" "_s + wide.repeated(100) + u" "_s
                                         << QString() << QString();
        // 100 code points plus "a" make 101, one over the limit.
        QTest::newRow("101 code points") << int(ACTIVITY) << -1 << -1 << wide.repeated(100) + u"a"_s
                                         << u"活动名称过长"_s << u"活动名称不能超过 100 个字符。"_s;
    }

    void required_fields()
    {
        QFETCH(int, page);
        QFETCH(int, source);
        QFETCH(int, location);
        QFETCH(QString, activity);
        QFETCH(QString, title);
        QFETCH(QString, text);

        FakeOwner owner;
        owner.build_workflows();
        PhotoWorkflow* w = owner.flows[page];
        if (source >= 0) w->source->setCurrentIndex(source);
        if (location >= 0) w->location->setCurrentIndex(location);
        if (w->activity_name) w->activity_name->setText(activity);
        // This is a real 8×8 PNG, so the queue accepts the file and the success rows can run the
        // import to its end.
        const QString photo = owner.home.filePath(u"a.png"_s);
        write_image(photo, QSize(8, 8));
        w->add_files({photo});

        w->import_files();
        // On the success path there is no notice, the import is under way or its worker exists,
        // and settings stay disabled. The wait then lets the import finish before the test
        // returns.
        if (title.isEmpty()) {
            QVERIFY(owner.notices.empty());
            QVERIFY(w->importing() || w->worker);
            QVERIFY(!owner.settings_widget->isEnabled());
            QTRY_VERIFY(!w->importing() && w->progress->isHidden());
            return;
        }
        // On the failure path there is exactly one error notice and no worker is created. The page
        // and settings stay enabled, and the file stays queued.
        QCOMPARE(owner.notices.size(), size_t(1));
        QCOMPARE(owner.notices[0].title, title);
        QCOMPARE(owner.notices[0].message, text);
        QVERIFY(owner.notices[0].error);
        QVERIFY(w->worker == nullptr);
        QVERIFY(w->import_page()->isEnabled() && owner.settings_widget->isEnabled());
        QCOMPARE(w->files.size(), 1);
    }

    void empty_queue_does_nothing()
    {
        FakeOwner owner;
        owner.build_workflows();
        // With an empty queue, import_files neither warns nor starts a worker, even though the
        // competition's required fields are still unset.
        owner.flows[COMPETITION]->import_files();
        QVERIFY(owner.notices.empty());
        QVERIFY(owner.flows[COMPETITION]->worker == nullptr);
    }

    void queue_checks_data()
    {
        QTest::addColumn<QStringList>("names");  // below the temporary home; "dir/" is a folder
        QTest::addColumn<QStringList>("queued");
        QTest::addColumn<int>("rejected");
        // Suffixes match regardless of letter case, and TIFF and WebP are both accepted.
        QTest::newRow("capital suffixes") << QStringList{u"A.JPG"_s, u"b.TIFF"_s, u"c.webp"_s}
                                          << QStringList{u"A.JPG"_s, u"b.TIFF"_s, u"c.webp"_s} << 0;
        // Five entries are refused: a GIF, a folder, a missing file, a file named only ".jpg" and
        // one ending in a bare dot. They share a single notice, while photo.png still joins the
        // queue.
        QTest::newRow("one message for all refusals")
            << QStringList{u"anim.gif"_s, u"dir/"_s, u"missing.jpg"_s, u".jpg"_s, u"photo.png"_s, u"dot."_s}
            << QStringList{u"photo.png"_s} << 5;
        QTest::newRow("nothing") << QStringList{} << QStringList{} << 0;
    }

    void queue_checks()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, queued);
        QFETCH(int, rejected);
        FakeOwner owner;
        owner.build_workflows();
        // The attendance page is used because only the queue is checked and no import runs.
        PhotoWorkflow* w = owner.flows[ATTENDANCE];
        QDir home(owner.home.path());
        QStringList paths;
        for (const QString& n : names) {
            if (n.endsWith(u'/'))
                home.mkdir(n.chopped(1));
            else if (n != u"missing.jpg"_s)
                write_file(home.filePath(n));
            paths << home.filePath(n);
        }
        w->add_files(paths);
        QCOMPARE(row_texts(w->queue), queued);
        // Even when nothing is added, add_files sets the count label to the number plus the tail,
        // so the "nothing" row reads "0" plus the tail instead of the initial prompt.
        QCOMPARE(w->count->text(), QString::number(queued.size()) + COUNT_TAIL);
        // Commit is enabled exactly when the queue holds at least one file.
        QCOMPARE(w->commit->isEnabled(), !queued.isEmpty());
        if (rejected == 0) {
            QVERIFY(owner.notices.empty());
        } else {
            QCOMPARE(owner.notices.size(), size_t(1));
            QCOMPARE(owner.notices[0].title, u"部分文件未添加"_s);
            QCOMPARE(owner.notices[0].message, QString::number(rejected) + u" 个文件格式不支持或不是文件。"_s);
            QVERIFY(owner.notices[0].error);
        }
        // Stored paths are absolute, and each row's tooltip shows its path with native separators.
        for (int i = 0; i < w->files.size(); ++i) {
            QVERIFY(QFileInfo(w->files[i]).isAbsolute());
            QCOMPARE(w->queue->item(i)->toolTip(), QDir::toNativeSeparators(w->files[i]));
        }
    }

    void same_file_queued_once()
    {
        FakeOwner owner;
        owner.build_workflows();
        PhotoWorkflow* w = owner.flows[COMPETITION];
        QDir home(owner.home.path());
        home.mkdir(u"sub"_s);
        write_file(home.filePath(u"a.jpg"_s));
        // Creates a link to a.jpg under another name, which is one more spelling of the same file.
        QVERIFY(QFile::link(home.filePath(u"a.jpg"_s), home.filePath(u"link.jpg"_s)));
        const QString before = QDir::currentPath();
        // The working directory is process-wide. It is set to sub so that "../a.jpg" resolves to
        // a.jpg, and it is restored before any comparison so that a failed check cannot leave it
        // changed.
        QDir::setCurrent(home.filePath(u"sub"_s));
        // These are four spellings of one file: absolute, relative, with "..", and through the
        // link. The second call repeats one of them.
        w->add_files(
            {home.filePath(u"a.jpg"_s), u"../a.jpg"_s, home.filePath(u"sub/../a.jpg"_s), home.filePath(u"link.jpg"_s)});
        w->add_files({u"../a.jpg"_s});
        QDir::setCurrent(before);
        // All five entries collapse to a single canonical path, and the duplicates are dropped
        // without a notice.
        QCOMPARE(w->files, QStringList{QFileInfo(home.filePath(u"a.jpg"_s)).canonicalFilePath()});
        QVERIFY(owner.notices.empty());

        // Letter case: one file on Windows, two distinct files elsewhere.
        write_file(home.filePath(u"Case.jpg"_s));
        // CASE.jpg is written only where letter case matters; where it does not, that name already
        // refers to Case.jpg.
        if (tamsel::platform::path_case() == Qt::CaseSensitive) write_file(home.filePath(u"CASE.jpg"_s));
        w->add_files({home.filePath(u"Case.jpg"_s), home.filePath(u"CASE.jpg"_s)});
        // Case-sensitive systems add two files to the one already queued; other systems add one,
        // because both names are the same file.
        QCOMPARE(w->files.size(), tamsel::platform::path_case() == Qt::CaseSensitive ? 3 : 2);
        QVERIFY(owner.notices.empty());
    }

    void remove_and_clear()
    {
        FakeOwner owner;
        owner.build_workflows();
        PhotoWorkflow* w = owner.flows[ACTIVITY];
        QStringList paths;
        for (const QString& n : {u"0.jpg"_s, u"1.jpg"_s, u"2.jpg"_s}) {
            paths << owner.home.filePath(n);
            write_file(paths.last());
        }
        w->add_files(paths);
        w->remove_files();  // nothing selected: unchanged
        QCOMPARE(w->files.size(), 3);
        // Rows 0 and 2 are selected, and removal acts on the selection.
        w->queue->item(0)->setSelected(true);
        w->queue->item(2)->setSelected(true);
        w->queue->setCurrentRow(1, QItemSelectionModel::NoUpdate);  // current but not selected: stays
        w->remove_files();
        QCOMPARE(row_texts(w->queue), QStringList{u"1.jpg"_s});
        QCOMPARE(w->count->text(), u"1"_s + COUNT_TAIL);
        // Clearing twice shows that clearing an empty queue is harmless. The count then reads "0"
        // plus the tail, and commit is disabled.
        w->clear_files();
        w->clear_files();
        QVERIFY(w->files.isEmpty());
        QCOMPARE(w->count->text(), u"0"_s + COUNT_TAIL);
        QVERIFY(!w->commit->isEnabled());
    }

    void file_dialog()
    {
        FakeOwner owner;
        owner.build_workflows();
        PhotoWorkflow* comp = owner.flows[COMPETITION];
        comp->choose_files();  // cancelled
        // The fake UI records each file dialog call, so the test can check its title, start
        // folder, filter and parent.
        const auto calls = owner.fake_ui.of(u"open_file_names"_s);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].title, u"选择照片"_s);
        QCOMPARE(calls[0].content, QString());  // the start folder does not exist here
        QCOMPARE(calls[0].filter, u"照片 (*.jpg *.jpeg *.png *.bmp *.webp *.tif *.tiff)"_s);
        // The dialog is parented to the main window.
        QCOMPARE(calls[0].parent, &owner.window);
        QVERIFY(owner.notices.empty());
        QCOMPARE(comp->count->text(), u"0"_s + COUNT_TAIL);

        const QString photo = owner.home.filePath(u"picked.bmp"_s);
        write_file(photo);
        // Queuing an answer makes the next file dialog return this path, which the activity page
        // then adds to its queue.
        owner.fake_ui.file_names_answers.enqueue({photo});
        owner.flows[ACTIVITY]->choose_files();
        QCOMPARE(owner.fake_ui.of(u"open_file_names"_s).last().content, QString());
        QCOMPARE(owner.flows[ACTIVITY]->files.size(), 1);
    }

    void preview_sizes()
    {
        FakeOwner owner;
        owner.build_workflows();
        PhotoWorkflow* w = owner.flows[COMPETITION];
        write_image(owner.home.filePath(u"big.jpg"_s), QSize(4000, 3000));
        write_image(owner.home.filePath(u"small.png"_s), QSize(100, 50));
        write_file(owner.home.filePath(u"text.jpg"_s), "not an image");
        w->add_files({owner.home.filePath(u"big.jpg"_s), owner.home.filePath(u"small.png"_s),
                      owner.home.filePath(u"text.jpg"_s)});
        w->queue->setCurrentRow(0);
        // Both expected sizes fit a 320×220 box with the aspect ratio kept. 4000×3000 is bound by
        // height (220 × 4/3 ≈ 293), and 100×50 is bound by width (320 × 1/2 = 160), so small
        // pictures are enlarged.
        QCOMPARE(w->preview->pixmap().size(), QSize(293, 220));
        w->queue->setCurrentRow(1);
        QCOMPARE(w->preview->pixmap().size(), QSize(320, 160));
        w->preview_file(-1);  // keeps what it shows
        QCOMPARE(w->preview->pixmap().size(), QSize(320, 160));
        w->queue->setCurrentRow(2);
        // A file that does not decode shows a message and no pixmap.
        QCOMPARE(w->preview->text(), u"无法预览此图片"_s);
        QVERIFY(w->preview->pixmap().isNull());
        w->queue->setCurrentRow(0);
        // update_queue resets the preview to its prompt even though a row is current.
        w->update_queue();
        QCOMPARE(w->preview->text(), u"选择照片以预览"_s);
        QVERIFY(w->preview->pixmap().isNull());
    }

    // Showing a picture, another one or none moves nothing below the preview.
    void preview_keeps_its_size()
    {
        FakeOwner owner;
        owner.build_workflows();
        PhotoWorkflow* w = owner.flows[COMPETITION];
        // The stack gets a fixed size and the window is shown and exposed, so the layout computes
        // real geometry.
        owner.stack->resize(1000, 800);
        owner.stack->setCurrentIndex(owner.stack->indexOf(w->import_page()));
        owner.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner.window));
        write_image(owner.home.filePath(u"tall.jpg"_s), QSize(3000, 4000));
        write_image(owner.home.filePath(u"wide.png"_s), QSize(1000, 100));
        write_file(owner.home.filePath(u"text.jpg"_s), "not an image");
        w->add_files({owner.home.filePath(u"tall.jpg"_s), owner.home.filePath(u"wide.png"_s),
                      owner.home.filePath(u"text.jpg"_s)});
        const auto where = [&] {
            // Posted layout requests are flushed first, so the geometry reflects the picture just
            // shown. Each rectangle is mapped into window coordinates.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            return QList<QRect>{QRect(w->count->mapTo(&owner.window, QPoint()), w->count->size()),
                                QRect(w->commit->mapTo(&owner.window, QPoint()), w->commit->size()),
                                QRect(w->preview->mapTo(&owner.window, QPoint()), w->preview->size())};
        };
        const QList<QRect> before = where();
        // Cycles through a tall, a wide and an unreadable file and back, comparing against the
        // first layout each time.
        for (int row : {0, 1, 2, 0}) {
            w->queue->setCurrentRow(row);
            QCOMPARE(where(), before);
        }
        QVERIFY(!w->preview->pixmap().isNull());
        // The preview label is tall enough to hold its whole pixmap.
        QVERIFY(w->preview->height() >= w->preview->pixmap().height());
    }
};

// QTEST_MAIN creates a QApplication, which the widgets here need.
QTEST_MAIN(TestPhotoForm)
#include "test_photo_form.moc"
