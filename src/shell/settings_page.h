#pragma once

// The settings page "设置与扩展": the archive root, the update address and automatic check, the theme and the
// settings folder. The class-information and competition-group sections, the version line, the manual update
// check button and the update controller's status texts are added by their subsystems at the places marked in
// settings_page.cpp.

#include "forms/owner.h"

#include <QObject>

#include <functional>

class QVBoxLayout;
class QWidget;

namespace fluent {
class BodyLabel;
class CaptionLabel;
class CheckBox;
class ComboBox;
class LineEdit;
}  // namespace fluent

namespace tamsel {

class Archive;
class SearchPage;
class UpdateController;

class SettingsPage final : public QObject {
    Q_OBJECT
public:
    // Makes `archive` the owner's archive (the window replaces its archive whole).
    using ArchiveSetter = std::function<void(const Archive& archive)>;

    // Builds the page at the bottom of the navigation. Applies, stores and saves nothing.
    // Appends the sections of other subsystems (class information, competition groups) at their place.
    using Sections = std::function<void(QVBoxLayout* layout)>;

    SettingsPage(Owner& owner, SearchPage& search, ArchiveSetter set_archive, QObject* parent = nullptr,
                 const Sections& sections = {});

    // Shows the controller's version, follows its status texts and makes "立即检查更新" run its manual check.
    void connect_updates(UpdateController& controller);

    // Validates, stores and saves the update address and the automatic-check switch; true when saved.
    bool save_update_settings();
    // Saves a changed address first, then starts a manual check when an update controller is there.
    void check_for_updates();
    // Lets the user pick another archive root; refused while an audit runs.
    void change_root();
    // Applies and stores the theme of the combo box's entry `index` (0 light, otherwise dark).
    void change_theme(int index);
    // Opens the settings home with the desktop's default handler.
    void open_settings_home();

    QWidget* page() const { return page_; }
    QVBoxLayout* layout() const { return layout_; }

    // The update controller's manual check (check_manual); empty until the update subsystem sets it.
    std::function<void()> check_manual;

    fluent::BodyLabel* root_label = nullptr;
    fluent::BodyLabel* update_version = nullptr;
    fluent::LineEdit* update_url = nullptr;
    fluent::CheckBox* auto_updates = nullptr;
    fluent::CaptionLabel* update_status = nullptr;
    fluent::ComboBox* theme = nullptr;

private:
    void build_root_rows();
    void build_update_rows();
    void build_appearance_rows();
    QString stored_address() const;

    Owner& owner_;
    SearchPage& search_;
    ArchiveSetter set_archive_;
    QWidget* page_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
};

// True when the update address may be stored: empty after trimming, or beginning with "https://" in any case.
bool update_address_allowed(const QString& address);

}  // namespace tamsel
