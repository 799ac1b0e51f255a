#pragma once

// A main window stand-in for the pages: real settings and archive in a temporary home, pages in a plain stack,
// message bars and search refreshes recorded, dialogs and the desktop answered by a FakeUi.

#include "core/archive.h"
#include "forms/owner.h"
#include "core/settings.h"
#include "fake_ui.h"
#include "fluent/fluent.h"

#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

namespace tamsel {

struct Notice {
    QString title;
    QString message;
    bool error = false;
};

// Derived from only by fixtures that add pages of their own.
class FakeOwner : public Owner {
public:
    // `settings_folder` is relative to the home; empty keeps the settings in the home itself.
    explicit FakeOwner(const QString& settings_folder = {})
        : settings_(settings_folder.isEmpty() ? home.path() : home.filePath(settings_folder))
    {
        window.resize(1000, 800);
        stack = new QStackedWidget(&window);
        settings_widget = new QWidget(stack);
        stack->addWidget(settings_widget);
    }

    ~FakeOwner() override
    {
        // The workflows are children of the window; let them go (and wait for their workers) first.
        owned_flows_.clear();
    }

    // Builds the three import workflows in the window's order. A template so that owners of tests that link no
    // photo library never need it.
    template <class Flow = PhotoWorkflow>
    void build_workflows()
    {
        auto add = [this](Flow* flow) {
            flows << flow;
            owned_flows_.emplace_back(flow);
        };
        add(new Flow(*this, QStringLiteral("三项竞赛"), QStringLiteral("三项竞赛记录表"),
                     QStringLiteral("competitionArchive"), QStringLiteral("三项竞赛")));
        add(new Flow(*this, QStringLiteral("班主任夜自修早读驻班签到表"), QStringLiteral("班主任夜自修早读驻班签到表"),
                     QStringLiteral("attendanceArchive"), QStringLiteral("班主任驻班签到")));
        add(new Flow(*this, QStringLiteral("活动照片"), QStringLiteral("活动照片"),
                     QStringLiteral("activityPhotoArchive"), QStringLiteral("活动照片归档"), false));
    }

    QWidget* window_widget() override { return &window; }

    NavPage page(const QString& name, const QString& title, const QString& subtitle, fluent::FluentIcon,
                 bool bottom) override
    {
        auto* area = new fluent::ScrollArea(stack);
        area->setObjectName(name);
        area->setWidgetResizable(true);
        auto* content = new QWidget();
        content->setObjectName(name + QStringLiteral("Content"));
        auto* layout = new QVBoxLayout(content);
        layout->addWidget(new fluent::TitleLabel(title, content));
        auto* sub = new fluent::BodyLabel(subtitle, content);
        sub->setObjectName(QStringLiteral("subtitle"));
        layout->addWidget(sub);
        area->setWidget(content);
        stack->addWidget(area);
        pages.append({name, title, subtitle, bottom});
        return {area, layout};
    }

    void notify(const QString& title, const QString& message, bool error) override
    {
        notices.push_back({title, message, error});
    }

    Settings& settings() override { return settings_; }

    Archive& archive() override
    {
        if (!archive_) archive_ = std::make_unique<Archive>(home.filePath(QStringLiteral("archive")));
        return *archive_;
    }

    QList<PhotoWorkflow*> workflows() const override { return flows; }

    void refresh_search() override
    {
        ++refreshes;
        if (on_refresh) on_refresh();
    }

    QWidget* settings_page() override { return settings_widget; }
    ScorePage* score_page() override { return score; }
    void switch_to(QWidget* page) override { stack->setCurrentWidget(page); }
    UiPort& ui() override { return fake_ui; }

    // A new archive object over another root, as a switch of the archive root does.
    void replace_archive(const QString& root) { archive_ = std::make_unique<Archive>(root); }
    void set_archive(const Archive& archive) { archive_ = std::make_unique<Archive>(archive); }

    struct PageEntry {
        QString name;
        QString title;
        QString subtitle;
        bool bottom = false;
    };

    QTemporaryDir home;
    QWidget window;
    QStackedWidget* stack = nullptr;
    QWidget* settings_widget = nullptr;  // what the import pages disable while they import
    ScorePage* score = nullptr;
    QList<PhotoWorkflow*> flows;
    QList<PageEntry> pages;
    std::vector<Notice> notices;
    int refreshes = 0;
    std::function<void()> on_refresh;  // runs at every search refresh (may throw, as a failing search does)
    FakeUi fake_ui;

private:
    Settings settings_;
    std::unique_ptr<Archive> archive_;
    std::vector<std::shared_ptr<PhotoWorkflow>> owned_flows_;  // shared_ptr: deletable where the type is incomplete
};

}  // namespace tamsel
