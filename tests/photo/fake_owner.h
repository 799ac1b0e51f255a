/*
 * Stands in for the main window that the import pages talk to. Settings and an archive are real
 * objects living under a temporary home. Each page a workflow asks for becomes a scroll area in a
 * plain stacked widget and is noted in pages, while notices and search refreshes are recorded for
 * the test to check. Tests construct it and call build_workflows, which makes the three photo
 * workflows register their pages through page(). They then drive those pages and inspect what was
 * recorded.
 */
#pragma once

// A main window stand-in for the import pages: real settings and archive in a temporary home, pages in a plain
// stack, message bars and search refreshes recorded.

#include "../support/fake_ui.h"
#include "core/archive.h"
#include "core/owner.h"
#include "core/settings.h"
#include "fluent/fluent.h"
#include "photo/photo_workflow.h"

#include <QDir>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <functional>
#include <memory>

// One call to notify, kept in the order received.
struct Notice {
    QString title;
    QString message;
    bool error;
};

class FakeOwner final : public tamsel::Owner {
public:
    // The initializer list reads home, which is declared before settings_ and archive_, so the
    // temporary directory already exists by then. Moving those members above home would break
    // this.
    FakeOwner()
        : settings_(home.path()), archive_(std::make_unique<tamsel::Archive>(home.filePath(QStringLiteral("archive"))))
    {
        window.resize(1000, 800);
        stack = new QStackedWidget(&window);
        settings_widget = new QWidget(stack);
        // The settings widget is the first page added, so the stack starts out showing it.
        stack->addWidget(settings_widget);
    }

    ~FakeOwner() override
    {
        // The workflows are children of the window; let them go (and wait for their workers) first.
        for (tamsel::PhotoWorkflow* w : flows) delete w;
    }

    // Builds the three workflows in the window's order.
    void build_workflows()
    {
        flows << new tamsel::PhotoWorkflow(*this, QStringLiteral("三项竞赛"), QStringLiteral("三项竞赛记录表"),
                                           QStringLiteral("competitionArchive"), QStringLiteral("三项竞赛"));
        flows << new tamsel::PhotoWorkflow(*this, QStringLiteral("班主任夜自修早读驻班签到表"),
                                           QStringLiteral("班主任夜自修早读驻班签到表"),
                                           QStringLiteral("attendanceArchive"), QStringLiteral("班主任驻班签到"));
        flows << new tamsel::PhotoWorkflow(*this, QStringLiteral("活动照片"), QStringLiteral("活动照片"),
                                           QStringLiteral("activityPhotoArchive"), QStringLiteral("活动照片归档"),
                                           false);
    }

    QWidget* window_widget() override { return &window; }

    // Builds each page as a scroll area whose content holds a title label and a subtitle label
    // named subtitle. It returns the area together with its layout, so the caller appends its own
    // widgets below them; the icon is ignored.
    tamsel::NavPage page(const QString& name, const QString& title, const QString& subtitle, fluent::FluentIcon,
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
        pages << PageEntry{name, title, bottom};
        return {area, layout};
    }

    void notify(const QString& title, const QString& message, bool error) override
    {
        notices.push_back({title, message, error});
    }

    tamsel::Settings& settings() override { return settings_; }
    tamsel::Archive& archive() override { return *archive_; }
    QList<tamsel::PhotoWorkflow*> workflows() const override { return flows; }

    // Each refresh is counted. When a test sets refresh_error, it runs inside the call, so the
    // test can make a refresh fail.
    void refresh_search() override
    {
        ++refreshes;
        if (refresh_error) refresh_error();
    }

    QWidget* settings_page() override { return settings_widget; }
    tamsel::ScorePage* score_page() override { return nullptr; }
    void switch_to(QWidget* page) override { stack->setCurrentWidget(page); }
    tamsel::UiPort& ui() override { return fake_ui; }

    // A new archive object over another root, as a switch of the archive root does.
    void replace_archive(const QString& root) { archive_ = std::make_unique<tamsel::Archive>(root); }

    struct PageEntry {
        QString name;
        QString title;
        bool bottom;
    };

    QTemporaryDir home;
    QWidget window;
    QStackedWidget* stack = nullptr;
    QWidget* settings_widget = nullptr;
    QList<tamsel::PhotoWorkflow*> flows;
    // Holds one entry per page() call, in call order, so a test can check which pages the
    // workflows registered and whether each goes at the bottom.
    QList<PageEntry> pages;
    std::vector<Notice> notices;
    int refreshes = 0;
    std::function<void()> refresh_error;
    tamsel::FakeUi fake_ui;

private:
    tamsel::Settings settings_;
    std::unique_ptr<tamsel::Archive> archive_;
};
