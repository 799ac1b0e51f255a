// The settings page and its handlers.

#include "shell/settings_page.h"

#include "core/archive.h"
#include "core/error.h"
#include "core/settings.h"
#include "core/text.h"
#include "forms/ui_helpers.h"
#include "forms/ui_port.h"
#include "fluent/fluent.h"
#include "shell/search_helpers.h"
#include "shell/search_page.h"
#include "update/update_controller.h"

#include <QDir>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

// The keys this page reads and writes in the settings data. The theme is stored as "dark" or
// "light", and change_root puts back or removes kRootKey when saving the new root fails.
const QString kAddressKey = u"update_manifest_url"_s;
const QString kAutoCheckKey = u"auto_check_updates"_s;
const QString kThemeKey = u"theme"_s;
const QString kRootKey = u"archive_root"_s;

}  // namespace

bool update_address_allowed(const QString& address)
{
    const QString trimmed = strip_ws(address);
    return trimmed.isEmpty() || trimmed.toLower().startsWith(u"https://"_s);
}

SettingsPage::SettingsPage(Owner& owner, SearchPage& search, ArchiveSetter set_archive, QObject* parent,
                           const Sections& sections)
    : QObject(parent), owner_(owner), search_(search), set_archive_(std::move(set_archive))
{
    const NavPage nav =
        owner_.page(u"toolSettings"_s, u"设置与扩展"_s, u"添加工作分类即可复用照片归档流程。设置仅保存在本机。"_s,
                    fluent::FluentIcon::SETTING, true);
    page_ = nav.page;
    layout_ = nav.layout;

    // These calls run in the order the rows appear on the page: the root rows, then whatever the
    // sections callback appends, then the update rows and the appearance rows.
    build_root_rows();
    // The class-information section, then the competition-group section.
    if (sections)
        sections(layout_);
    build_update_rows();
    build_appearance_rows();
}

void SettingsPage::build_root_rows()
{
    layout_->addWidget(new fluent::StrongBodyLabel(u"档案库位置"_s));
    // PlainText keeps a folder name that contains markup characters from being rendered as rich
    // text.
    root_label = new fluent::BodyLabel(QDir::toNativeSeparators(owner_.archive().root));
    root_label->setWordWrap(true);
    root_label->setTextFormat(Qt::PlainText);
    layout_->addWidget(root_label);
    auto* choose = new fluent::PushButton(fluent::FluentIcon::FOLDER, u"选择档案库目录"_s);
    connect(choose, &QPushButton::clicked, this, &SettingsPage::change_root);
    layout_->addWidget(choose);
    layout_->addWidget(new fluent::CaptionLabel(u"切换位置后显示所选目录的档案；旧档案保留在原位置。"_s));
}

void SettingsPage::build_update_rows()
{
    layout_->addWidget(new fluent::StrongBodyLabel(u"软件更新"_s));
    update_version = new fluent::BodyLabel(u"当前版本："_s + current_version());
    update_version->setTextFormat(Qt::PlainText);
    layout_->addWidget(update_version);

    update_url = new fluent::LineEdit();
    update_url->setPlaceholderText(u"https://updates.example.com/qelvar/update.json"_s);
    // The field starts from the stored address, so check_for_updates can compare the trimmed text
    // with it to find unsaved edits.
    update_url->setText(stored_address());
    layout_->addWidget(update_url);

    auto_updates = new fluent::CheckBox(u"启动后及后台运行时自动检查更新"_s);
    // The box shows what the scheduled checks will do; the stored value stays as it is until the user saves.
    auto_updates->setChecked(auto_checks_enabled(owner_.settings()));
    layout_->addWidget(auto_updates);

    auto* save = new fluent::PushButton(fluent::FluentIcon::SAVE, u"保存更新设置"_s);
    connect(save, &QPushButton::clicked, this, [this] { save_update_settings(); });
    auto* check = new fluent::PrimaryPushButton(fluent::FluentIcon::UPDATE, u"立即检查更新"_s);
    connect(check, &QPushButton::clicked, this, &SettingsPage::check_for_updates);
    layout_->addLayout(row(save, check));

    // This first text depends only on whether a stored address exists. After connect_updates, the
    // controller's status texts overwrite it.
    update_status =
        new fluent::CaptionLabel(update_url->text().isEmpty() ? u"尚未配置更新清单地址。"_s : u"可以检查更新。"_s);
    update_status->setWordWrap(true);
    update_status->setTextFormat(Qt::PlainText);
    layout_->addWidget(update_status);
}

void SettingsPage::build_appearance_rows()
{
    layout_->addWidget(new fluent::StrongBodyLabel(u"外观"_s));
    theme = new fluent::ComboBox();
    theme->addItems({u"浅色"_s, u"深色"_s});
    const json::Value* stored = owner_.settings().data.find(kThemeKey);
    // A missing value, or any value other than "dark", selects the light entry at index 0.
    theme->setCurrentIndex(stored && stored->to_string() == u"dark"_s ? 1 : 0);
    // Connected after the initial entry: building applies and saves nothing.
    connect(theme, &QComboBox::currentIndexChanged, this, &SettingsPage::change_theme);
    layout_->addWidget(theme);

    auto* open_home = new fluent::PushButton(u"打开配置与相机原图目录"_s);
    connect(open_home, &QPushButton::clicked, this, &SettingsPage::open_settings_home);
    layout_->addWidget(open_home);

    auto* notes = new fluent::BodyLabel(
        u"日期以归档页面选择为准，不自动推断拍摄日期。\n"
        u"备份时请完整复制档案库，包括照片和档案索引.sqlite3。\n"
        u"当前工具按工作事项整理照片，正式档案类别代码、学年及纸质编号仍按学校制度另行登记。"_s);
    notes->setWordWrap(true);
    layout_->addWidget(notes);
    layout_->addStretch();
}

void SettingsPage::connect_updates(UpdateController& controller)
{
    // The controller is captured by reference, so check_manual can only be called while that
    // controller exists.
    update_version->setText(u"当前版本："_s + controller.version());
    connect(&controller, &UpdateController::statusChanged, update_status, &QLabel::setText);
    check_manual = [&controller] { controller.check_manual(); };
}

QString SettingsPage::stored_address() const
{
    const json::Value* stored = owner_.settings().data.find(kAddressKey);
    // A missing key gives an empty string, the same as a cleared address, and the page treats both
    // as "not configured".
    return stored ? stored->to_string() : QString();
}

bool SettingsPage::save_update_settings()
{
    // The address is trimmed before it is checked and stored, so the stored value never carries
    // surrounding whitespace. When the check refuses it, nothing is written to the settings.
    const QString address = strip_ws(update_url->text());
    if (!update_address_allowed(address)) {
        owner_.notify(u"更新设置未保存"_s, u"更新清单必须使用 HTTPS 地址。"_s, true);
        return false;
    }
    Settings& settings = owner_.settings();
    settings.data.insert(kAddressKey, json::Value(address));
    settings.data.insert(kAutoCheckKey, json::Value(auto_updates->isChecked()));
    QString warning;  // saved, but perhaps not lasting
    // NotDurableError means the file was written but may not last, so it counts as saved with a
    // warning. Any other failure reports that nothing was saved and returns false.
    try {
        settings.save();
    } catch (const NotDurableError& e) {
        warning = e.message();
    } catch (const std::exception& e) {
        owner_.notify(u"更新设置未保存"_s, search::error_text(e), true);
        return false;
    }
    update_status->setText(address.isEmpty() ? u"自动更新已停用：尚未配置更新清单地址。"_s : u"更新设置已保存。"_s);
    if (!warning.isEmpty())
        owner_.notify(u"更新设置已保存"_s, warning, true);
    else
        owner_.notify(u"更新设置已保存"_s, u"后续检查将使用新的服务器地址。"_s);
    return true;
}

void SettingsPage::check_for_updates()
{
    // A save runs first only when the trimmed field differs from the stored address. If that save
    // fails, the check never runs against an unsaved address. A changed checkbox alone does not
    // trigger a save here.
    if (strip_ws(update_url->text()) != stored_address() && !save_update_settings()) {
        return;
    }
    // Until connect_updates has set check_manual, the button does nothing.
    if (!check_manual) {
        return;
    }
    try {
        check_manual();
    } catch (const std::exception& e) {
        owner_.notify(u"检查更新失败"_s, search::error_text(e), true);
    }
}

void SettingsPage::change_root()
{
    // This is refused while an audit runs, before the directory dialog opens.
    if (search_.audit_running()) {
        owner_.notify(u"正在核对"_s, u"核对结束后再切换档案库。"_s, true);
        return;
    }
    const QString folder =
        owner_.ui().existing_directory(owner_.window_widget(), u"选择档案库（旧文件不会搬移）"_s, QString());
    // An empty folder means the dialog was cancelled; settings and archive stay as they are.
    if (folder.isEmpty()) {
        return;
    }
    Settings& settings = owner_.settings();
    const json::Value* old_value = settings.data.find(kRootKey);
    // The previous value is copied before the insert below overwrites it, so the rollback can
    // restore it, or remove the key if there was none.
    const std::optional<json::Value> previous = old_value ? std::optional(*old_value) : std::nullopt;
    QString warning;  // saved, but perhaps not lasting
    try {
        // The archive is opened before the settings are touched, so a folder that cannot be opened
        // leaves the settings unchanged.
        const Archive fresh(folder);
        warning = fresh.unconfirmed;  // opened all the same
        settings.data.insert(kRootKey, json::Value(folder));
        try {
            settings.save();
        } catch (const NotDurableError& e) {
            // The file names the new root: the switch goes ahead.
            if (warning.isEmpty()) warning = e.message();
        } catch (...) {
            // The window keeps the old archive: so must the settings, or a later save of any page would switch
            // the root behind the user's back.
            if (previous) {
                settings.data.insert(kRootKey, *previous);
            } else {
                settings.data.remove(kRootKey);
            }
            throw;
        }
        // The window gets the new archive only after the settings name it, whether the save lasted
        // or not.
        set_archive_(fresh);
    } catch (const std::exception& e) {
        // This catches both a failure to open the archive and a save failure rethrown after the
        // rollback; in both cases the window keeps the old archive.
        owner_.notify(u"无法打开档案库"_s, search::error_text(e), true);
        return;
    }
    // The search page is told about the switch before the refresh, and the refresh runs last,
    // after the label and any warning.
    search_.archive_switched();
    root_label->setText(folder);
    if (!warning.isEmpty()) owner_.notify(u"档案库已切换"_s, warning, true);
    // The switch is done; a failing search now is reported as a search error.
    search_.refresh_search_reported();
}

void SettingsPage::change_theme(int index)
{
    const bool dark = index != 0;
    // The theme is applied and stored in memory before the save, so a failing save still leaves
    // the new theme showing for this run.
    fluent::setTheme(dark ? fluent::Theme::DARK : fluent::Theme::LIGHT);
    Settings& settings = owner_.settings();
    settings.data.insert(kThemeKey, json::Value(dark ? u"dark"_s : u"light"_s));
    try {
        settings.save();
    } catch (const NotDurableError& e) {
        owner_.notify(u"设置已保存"_s, e.message(), true);
    } catch (const std::exception& e) {
        owner_.notify(u"设置未保存"_s, search::error_text(e), true);
    }
}

void SettingsPage::open_settings_home()
{
    // The settings home path is turned into a file URL for the desktop's default handler.
    owner_.ui().open_url(QUrl::fromLocalFile(owner_.settings().home));
}

}  // namespace tamsel
