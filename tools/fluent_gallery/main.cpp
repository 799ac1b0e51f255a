// The widget gallery: every class of the layer in one window, as a user sees it.
//   fluent_gallery            shows the window
//   fluent_gallery OUT_DIR    writes OUT_DIR/gallery-{light,dark}.png, the table page (gallery-tables-*), the
//                             message box over its mask (gallery-box-*), the pop-ups (gallery-popups-*) and the
//                             collapsed navigation (gallery-narrow.png)
//                             and themed cards with lists (gallery-cards-*)

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QPainter>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "forms/ui_helpers.h"
#include "fluent/fluent.h"

using namespace fluent;

namespace {

// A page in the navigation: the scroll area handed to addSubInterface, and the layout that
// builders append their widgets to.
struct Page {
    ScrollArea* area;
    QVBoxLayout* layout;
};

// main later finds each page by the object name given here, through findChild and switchTo.
Page makePage(FluentWindow* window, const QString& name, const QString& title, const QString& subtitle)
{
    auto* area = new ScrollArea(window);
    area->setObjectName(name);
    area->setWidgetResizable(true);
    // The content widget starts with no parent; area->setWidget below gives it to the scroll area,
    // which then owns it.
    auto* content = new QWidget();
    content->setObjectName(name + QStringLiteral("Content"));
    setCustomStyleSheet(area, QStringLiteral("QScrollArea {border: none; background: #f5f5f5;}"),
                        QStringLiteral("QScrollArea {border: none; background: #202020;}"));
    // The selector names only the content widget by id, so child widgets keep their own
    // backgrounds. Each rule comes as a light and dark pair that the theme switch chooses between.
    setCustomStyleSheet(content, QStringLiteral("QWidget#") + name + QStringLiteral("Content {background: #f5f5f5;}"),
                        QStringLiteral("QWidget#") + name + QStringLiteral("Content {background: #202020;}"));
    addStyleSheet(area, CustomStyleSheet(area));
    addStyleSheet(content, CustomStyleSheet(content));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(16);
    // Title and wrapped subtitle always head a page; callers add below them and usually end with a
    // stretch.
    layout->addWidget(new TitleLabel(title));
    auto* sub = new BodyLabel(subtitle);
    sub->setWordWrap(true);
    layout->addWidget(sub);
    area->setWidget(content);
    // The layout is returned so the caller can keep filling the page after construction.
    return {area, layout};
}

void buildControls(FluentWindow* window)
{
    Page page = makePage(window, QStringLiteral("controls"), QStringLiteral("常用控件"),
                         QStringLiteral("按钮、输入框、下拉框、日期选择与进度条，浅色与深色主题下的外观。"));
    auto* card = new CardWidget();
    auto* form = new QFormLayout(card);
    form->setContentsMargins(20, 16, 20, 16);
    form->setSpacing(12);
    auto* day = tamsel::date_picker(QDate(2026, 9, 10));
    form->addRow(new BodyLabel(QStringLiteral("材料日期")), day);
    auto* source = new ComboBox();
    // popups() looks this combo up by this object name to open its list for the screenshot.
    source->setObjectName(QStringLiteral("sourceCombo"));
    source->addItems({QStringLiteral("请选择数据来源"), QStringLiteral("寝室"), QStringLiteral("学生会")});
    form->addRow(new BodyLabel(QStringLiteral("数据来源")), source);
    auto* area = new ComboBox();
    area->addItem(QStringLiteral("请先选择数据来源"));
    // Left disabled with a prompt item, so the shots show a disabled combo next to the enabled
    // ones.
    area->setEnabled(false);
    form->addRow(new BodyLabel(QStringLiteral("负责区域")), area);
    auto* week = new LineEdit();
    week->setPlaceholderText(QStringLiteral("可选：按原表填写，不根据日期推算"));
    form->addRow(new BodyLabel(QStringLiteral("周次")), week);
    auto* klass = new EditableComboBox();
    klass->addItems({QStringLiteral("J2401"), QStringLiteral("Z260101")});
    form->addRow(new BodyLabel(QStringLiteral("班级")), klass);
    auto* note = new LineEdit(QStringLiteral("补交：第2周检查记录"));
    form->addRow(new BodyLabel(QStringLiteral("备注")), note);
    page.layout->addWidget(card);

    auto* naming = new CaptionLabel(QStringLiteral("命名预览：20260910_寝室_A栋_三项竞赛记录表_原始_v01_唯一编号.jpg"));
    naming->setWordWrap(true);
    page.layout->addWidget(naming);

    auto* search = new SearchLineEdit();
    search->setPlaceholderText(QStringLiteral("搜索数据来源、负责区域、周次、文件名或备注"));
    page.layout->addWidget(search);

    page.layout->addLayout(tamsel::row(new PushButton(FluentIcon::ADD, QStringLiteral("添加照片")),
                                       new PushButton(QStringLiteral("移出选中")),
                                       new PushButton(FluentIcon::FOLDER, QStringLiteral("选择档案库目录")),
                                       new PrimaryPushButton(FluentIcon::SAVE, QStringLiteral("一键重命名并归档"))));
    auto* disabledPrimary = new PrimaryPushButton(FluentIcon::UPDATE, QStringLiteral("立即检查更新"));
    // Both buttons are disabled so each theme's screenshot shows the disabled look of primary and
    // ordinary buttons.
    disabledPrimary->setEnabled(false);
    auto* disabledButton = new PushButton(FluentIcon::DELETE, QStringLiteral("删除选中"));
    disabledButton->setEnabled(false);
    auto* check = new CheckBox(QStringLiteral("启动后及后台运行时自动检查更新"));
    check->setChecked(true);
    auto* check2 = new CheckBox(QStringLiteral("设置截止日期"));
    page.layout->addLayout(tamsel::row(disabledPrimary, disabledButton, check, check2));
    auto* tools = new QHBoxLayout();
    tools->setSpacing(8);
    tools->addWidget(new ToolButton(FluentIcon::SYNC));
    tools->addWidget(new TransparentToolButton(FluentIcon::SETTING));
    tools->addWidget(new SubtitleLabel(QStringLiteral("副标题")));
    tools->addWidget(new StrongBodyLabel(QStringLiteral("加粗正文")));
    tools->addWidget(new CaptionLabel(QStringLiteral("说明文字 Caption")));
    tools->addStretch(1);
    page.layout->addLayout(tools);
    auto* progress = new ProgressBar();
    progress->setValue(62);
    page.layout->addWidget(progress);
    page.layout->addStretch(1);
    window->addSubInterface(page.area, FluentIcon::PHOTO, QStringLiteral("常用控件"));
}

void buildTables(FluentWindow* window)
{
    Page page = makePage(window, QStringLiteral("tables"), QStringLiteral("档案查找"),
                         QStringLiteral("按功能、日期、数据来源、负责区域、周次或备注查找。双击记录打开照片。"));
    auto* table = new TableWidget();
    table->setColumnCount(7);
    table->setHorizontalHeaderLabels({QStringLiteral("材料日期"), QStringLiteral("功能"), QStringLiteral("数据来源"),
                                      QStringLiteral("负责区域"), QStringLiteral("周次"), QStringLiteral("状态"),
                                      QStringLiteral("文件名")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    const QList<QStringList> rows = {
        {QStringLiteral("2026-09-10"), QStringLiteral("三项竞赛"), QStringLiteral("寝室"), QStringLiteral("A栋"),
         QStringLiteral("第2周"), QStringLiteral("正常"), QStringLiteral("20260910_寝室_A栋_原始_v01.jpg")},
        {QStringLiteral("2026-09-09"), QStringLiteral("活动照片"), QString(), QString(), QString(),
         QStringLiteral("未核对"), QStringLiteral("20260909_开学典礼_活动照片.jpg")},
        {QStringLiteral("2026-09-08"), QStringLiteral("班主任夜自修早读驻班签到表"), QString(), QStringLiteral("3号楼"),
         QString(), QStringLiteral("文件缺失"), QStringLiteral("20260908_3号楼_签到表.png")},
        {QStringLiteral("2026-09-07"), QStringLiteral("三项竞赛"), QStringLiteral("学生会"),
         QStringLiteral("4号教学楼"), QStringLiteral("第1周"), QStringLiteral("正常"),
         QStringLiteral("20260907_学生会_4号教学楼.jpg")},
    };
    // The rows must exist before setItem fills them. Each row list has exactly seven entries,
    // which the inner loop's fixed bound of 7 relies on.
    table->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 7; ++c) table->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    // Only the first four columns get fixed widths; for example, column 1 gets 210. The middle
    // columns keep the default, and the last one stretches.
    for (int c = 0; c < 4; ++c) table->setColumnWidth(c, QList<int>{115, 210, 90, 110}[c]);
    // A selected first row and a 220-pixel minimum height make the table shot show selection
    // colours and several rows.
    table->selectRow(0);
    table->setMinimumHeight(220);
    // Stretch factor 1 gives the table the page's spare height, ahead of the splitter below it.
    page.layout->addWidget(table, 1);
    // The count is literal text, matching the four rows above; it is not computed from the table.
    page.layout->addWidget(new CaptionLabel(QStringLiteral("找到 4 张照片")));

    auto* splitter = new QSplitter();
    auto* list = new ListWidget();
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const QString& name : {QStringLiteral("IMG_2041.jpg"), QStringLiteral("IMG_2042.jpg"),
                                QStringLiteral("相机_0f3c2b.jpg"), QStringLiteral("签到表_第三周.png")})
        list->addItem(name);
    // Row 1 is current while ExtendedSelection allows several rows, so the list shows a
    // highlighted entry.
    list->setCurrentRow(1);
    list->setMinimumHeight(160);
    splitter->addWidget(list);
    auto* preview = new BodyLabel(QStringLiteral("选择照片以预览"));
    preview->setAlignment(Qt::AlignCenter);
    preview->setMinimumSize(200, 160);
    splitter->addWidget(preview);
    // Initial pane widths for the list and the preview; the user can still drag the handle.
    splitter->setSizes({430, 300});
    page.layout->addWidget(splitter);
    window->addSubInterface(page.area, FluentIcon::SEARCH, QStringLiteral("档案查找"));
}

// Four themed cards with lists of rows, as the to-do board shows them.
void buildBoard(FluentWindow* window)
{
    Page page = makePage(window, QStringLiteral("todoManager"), QStringLiteral("我的待办"),
                         QStringLiteral("卡片、列表与自定义主题样式。"));
    // One board card. key becomes part of the object name, and light and dark each hold a
    // background and a border colour.
    struct Quadrant {
        const char* key;
        QString label;
        const char* light[2];
        const char* dark[2];
        QStringList rows;
    };
    // "later" has no rows on purpose, so the placeholder branch below is drawn too.
    const Quadrant quadrants[] = {
        {"important",
         QStringLiteral("📌  重要不紧急"),
         {"#f1f6ff", "#7ba5e2"},
         {"#222e40", "#557ab0"},
         {QStringLiteral("整理班主任驻班签到表"), QStringLiteral("核对第2周三项竞赛加分")}},
        {"urgent_important",
         QStringLiteral("🚨  紧急且重要"),
         {"#fff2ef", "#e38472"},
         {"#3b2927", "#b66c60"},
         {QStringLiteral("提交周汇总 Excel")}},
        {"later", QStringLiteral("🌿  不紧急不重要"), {"#f2faef", "#8cbe8b"}, {"#263629", "#6c9b6d"}, {}},
        {"urgent",
         QStringLiteral("⏰  紧急不重要"),
         {"#fff8e8", "#e2b65d"},
         {"#3c3223", "#ad8846"},
         {QStringLiteral("回复宿管邮件")}},
    };
    auto* grid = new QGridLayout();
    grid->setSpacing(14);
    int n = 0;
    for (const Quadrant& q : quadrants) {
        auto* card = new CardWidget();
        // The id selector keeps the rule on this card alone. For "urgent" in light mode the rule
        // reads "QWidget#quadrant_urgent {background: #fff8e8; border: 1px solid #e2b65d;
        // border-radius: 8px;}".
        const QString name = QStringLiteral("quadrant_") + QLatin1String(q.key);
        card->setObjectName(name);
        // The lambda captures name by reference; this is fine because it is only called inside
        // this iteration.
        auto rule = [&name](const char* bg, const char* border) {
            return QStringLiteral("QWidget#%1 {background: %2; border: 1px solid %3; border-radius: 8px;}")
                .arg(name, QLatin1String(bg), QLatin1String(border));
        };
        setCustomStyleSheet(card, rule(q.light[0], q.light[1]), rule(q.dark[0], q.dark[1]));
        addStyleSheet(card, CustomStyleSheet(card));
        auto* v = new QVBoxLayout(card);
        v->setContentsMargins(16, 14, 16, 14);
        v->addWidget(new CaptionLabel(q.label));
        // The count comes from the row list: 2 for the first card, 0 for "later".
        v->addWidget(new CaptionLabel(QStringLiteral("%1 项").arg(q.rows.size())));
        auto* list = new ListWidget();
        list->setWordWrap(true);
        list->setSelectionMode(QAbstractItemView::NoSelection);
        // An empty card gets one item with no flags, so it cannot be selected or focused. It hosts
        // a label, and its size hint is copied from the label so the row has height.
        if (q.rows.isEmpty()) {
            auto* item = new QListWidgetItem(list);
            item->setFlags(Qt::NoItemFlags);
            auto* label = new CaptionLabel(QStringLiteral("暂无待办"));
            item->setSizeHint(label->sizeHint());
            list->setItemWidget(item, label);
        }
        for (const QString& row : q.rows) {
            auto* item = new QListWidgetItem(list);
            auto* w = new QWidget();
            auto* box = new QVBoxLayout(w);
            box->setContentsMargins(8, 7, 8, 7);
            box->setSpacing(3);
            auto* title = new StrongBodyLabel(row);
            title->setWordWrap(true);
            box->addWidget(title);
            box->addWidget(new CaptionLabel(QStringLiteral("截止 2026-09-12 · 带上签到表原件")));
            // The size hint is taken from the row widget before setItemWidget, so the list allots
            // room for the title and caption.
            item->setSizeHint(w->sizeHint());
            list->setItemWidget(item, w);
        }
        v->addWidget(list, 1);
        // Two columns: n = 0, 1, 2, 3 lands at (0,0), (0,1), (1,0), (1,1).
        grid->addWidget(card, n / 2, n % 2);
        ++n;
    }
    page.layout->addLayout(grid, 1);
    window->addSubInterface(page.area, FluentIcon::CHECKBOX, QStringLiteral("我的待办"));
}

// Adds the board, two pages with no content, and a settings page placed at the bottom of the
// navigation that holds only its title and subtitle.
void buildRest(FluentWindow* window)
{
    buildBoard(window);
    auto* classes = new ScrollArea(window);
    classes->setObjectName(QStringLiteral("classQuery"));
    window->addSubInterface(classes, FluentIcon::PEOPLE, QStringLiteral("班级信息查询"));
    auto* scores = new ScrollArea(window);
    scores->setObjectName(QStringLiteral("competitionScores"));
    window->addSubInterface(scores, FluentIcon::EDIT, QStringLiteral("三项竞赛计分"));
    Page settings = makePage(window, QStringLiteral("toolSettings"), QStringLiteral("设置与扩展"),
                             QStringLiteral("添加工作分类即可复用照片归档流程。设置仅保存在本机。"));
    window->addSubInterface(settings.area, FluentIcon::SETTING, QStringLiteral("设置与扩展"),
                            NavigationItemPosition::BOTTOM);
}

// Runs a nested event loop for ms milliseconds so pending layout, paint and theme changes are
// handled before a grab. The timer is bound to the loop, so it cannot fire after the loop is gone.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Four bars with every level, two placed explicitly, all parented to the window so they appear in
// its grabs.
void showBars(FluentWindow* window)
{
    InfoBar::success(QStringLiteral("导入完成"), QStringLiteral("已归档 12 张，跳过 1 张重复照片。"), -1, window);
    InfoBar::error(QStringLiteral("无法打开档案库"), QStringLiteral("档案库暂不可用，请检查目录或同步状态。"), -1,
                   window);
    InfoBar::warning(QStringLiteral("正在核对"), QStringLiteral("核对结束后再切换档案库。"), Qt::Horizontal, true,
                     InfoBarPosition::BOTTOM_RIGHT, -1, window);
    InfoBar::info(QStringLiteral("可以检查更新。"), QString(), Qt::Horizontal, true, InfoBarPosition::BOTTOM, -1,
                  window);
}

// The box lives on the stack and is hidden before it is destroyed on return.
QImage withBox(FluentWindow* window)
{
    MessageBox box(QStringLiteral("清理失效记录"),
                   QStringLiteral("确认照片不再需要后，可移除此条索引：\n2026/三项竞赛/20260910_三项竞赛/01_原始材料/"
                                  "20260910_寝室_A栋.jpg\n\n不会删除任何照片。记录备份保存在档案索引内。"),
                   window);
    box.yesButton->setText(QStringLiteral("确认清理"));
    box.cancelButton->setText(QStringLiteral("取消"));
    box.show();
    // Lets the box show and lay itself out before the window is grabbed.
    settle(100);
    QImage image = window->grab().toImage();
    QPainter p(&image);
    // The box is painted over the window image at the origin with only DrawChildren. The window
    // background is not filled first, so anything the box leaves transparent shows the grabbed
    // window.
    box.render(&p, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
    p.end();
    box.hide();
    return image;
}

// The calendar pop-up and a choice list's pop-up side by side, as they open over the form.
QImage popups(FluentWindow* window)
{
    // The first calendar picker below the window and the named source combo. Both must exist,
    // since neither pointer is checked.
    auto* picker = window->findChild<FastCalendarPicker*>();
    auto* combo = window->findChild<ComboBox*>(QStringLiteral("sourceCombo"));
    // Fixed canvas filled with the current theme's window background, so the light and dark images
    // differ behind the pop-ups.
    QImage image(720, 380, QImage::Format_ARGB32_Premultiplied);
    image.fill(colors().windowBackground);
    QPainter p(&image);
    picker->showPopup();
    settle(50);
    // The calendar pop-up is drawn at (16, 16) and closed. Deferred deletions are then processed,
    // so a pop-up queued for deletion is gone before the next theme pass.
    if (QWidget* popup = picker->popup()) {
        p.drawPixmap(16, 16, popup->grab());
        popup->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    combo->showPopup();
    settle(50);
    // The combo's list sits in its own top-level window. Grabbing that window captures its frame
    // as well, drawn in the right half at x = 360.
    QWidget* list = combo->view()->window();
    p.drawPixmap(360, 16, list->grab());
    combo->hidePopup();
    p.end();
    return image;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // No argument means an interactive window; a folder argument switches to writing screenshots
    // and exiting.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // The theme colour and light theme are set before any widget is built.
    setThemeColor(QStringLiteral("#2563eb"));
    setTheme(Theme::LIGHT);

    FluentWindow window;
    window.setWindowTitle(QStringLiteral("Qelvar Tamsel"));
    window.setMicaEffectEnabled(false);
    // At the final 960-pixel width the window is below this threshold, which the narrow screenshot
    // relies on to show collapsed navigation.
    window.navigationInterface->setMinimumExpandWidth(1050);
    window.navigationInterface->setExpandWidth(200);
    buildRest(&window);
    buildControls(&window);
    buildTables(&window);
    window.resize(1180, 840);
    window.navigationInterface->expand(false);
    // The pages are built in a fixed order, but the window starts on the controls page.
    window.switchTo(window.findChild<ScrollArea*>(QStringLiteral("controls")));
    window.show();
    if (out.isEmpty()) {
        showBars(&window);
        return app.exec();
    }

    QDir().mkpath(out);
    // Waits for the window to settle before the bars appear, then long enough for them to show
    // before the first grab.
    settle(150);
    showBars(&window);
    settle(450);
    // Each theme writes five images in a fixed order: controls, tables, the box over tables,
    // pop-ups over controls, and cards. The loop ends back on controls so the next theme's first
    // grab matches.
    for (const Theme t : {Theme::LIGHT, Theme::DARK}) {
        setTheme(t);
        settle(100);
        const QString suffix = t == Theme::DARK ? QStringLiteral("dark") : QStringLiteral("light");
        window.grab().save(out + QStringLiteral("/gallery-") + suffix + QStringLiteral(".png"));
        window.switchTo(window.findChild<ScrollArea*>(QStringLiteral("tables")));
        settle(50);
        window.grab().save(out + QStringLiteral("/gallery-tables-") + suffix + QStringLiteral(".png"));
        withBox(&window).save(out + QStringLiteral("/gallery-box-") + suffix + QStringLiteral(".png"));
        window.switchTo(window.findChild<ScrollArea*>(QStringLiteral("controls")));
        settle(50);
        popups(&window).save(out + QStringLiteral("/gallery-popups-") + suffix + QStringLiteral(".png"));
        window.switchTo(window.findChild<ScrollArea*>(QStringLiteral("todoManager")));
        settle(50);
        window.grab().save(out + QStringLiteral("/gallery-cards-") + suffix + QStringLiteral(".png"));
        window.switchTo(window.findChild<ScrollArea*>(QStringLiteral("controls")));
    }
    // Returns to light and shrinks the window, then waits 300 ms so the narrowed layout is drawn
    // before the last grab.
    setTheme(Theme::LIGHT);
    window.resize(960, 720);
    settle(300);
    window.grab().save(out + QStringLiteral("/gallery-narrow.png"));
    return 0;
}
