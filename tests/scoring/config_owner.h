/*
 * ConfigOwner implements tamsel::Owner for tests over a real Settings rooted in a QTemporaryDir.
 * Each page() call becomes a scroll area with a title label, added to a QStackedWidget inside a
 * bare window. notify() only appends to notices, in call order. archive() opens an Archive under
 * the same temporary home on first use and reuses it afterwards. score_page() returns whatever the
 * test assigned to score, null until then, and switch_to() just changes the stack's current page.
 */
#pragma once

// A main window stand-in for the class-group section: real settings in a temporary home, pages in a plain stack,
// message bars recorded, an optional score page.

#include "../support/fake_ui.h"
#include "core/archive.h"
#include "core/owner.h"
#include "core/settings.h"
#include "fluent/fluent.h"

#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>
#include <vector>

struct ConfigNotice {
    QString title;
    QString message;
    bool error;
};

class ConfigOwner final : public tamsel::Owner {
public:
    // settings_ may read home.path() here because members initialise in declaration order and home
    // is declared first. The stack is parented to window, so window's destructor deletes it.
    ConfigOwner() : settings_(home.path()) { stack = new QStackedWidget(&window); }

    QWidget* window_widget() override { return &window; }

    // The icon, the third string and the bool are ignored. The object name is the page name, and
    // the returned layout lets callers add widgets below the title.
    tamsel::NavPage page(const QString& name, const QString& title, const QString&, fluent::FluentIcon, bool) override
    {
        auto* area = new fluent::ScrollArea(stack);
        area->setObjectName(name);
        area->setWidgetResizable(true);
        auto* content = new QWidget();
        auto* layout = new QVBoxLayout(content);
        layout->addWidget(new fluent::TitleLabel(title, content));
        area->setWidget(content);
        stack->addWidget(area);
        return {area, layout};
    }

    void notify(const QString& title, const QString& message, bool error) override
    {
        notices.push_back({title, message, error});
    }

    tamsel::Settings& settings() override { return settings_; }
    tamsel::Archive& archive() override
    {
        // Built on the first call only; later calls return the same Archive.
        if (!archive_) archive_ = std::make_unique<tamsel::Archive>(home.filePath(QStringLiteral("archive")));
        return *archive_;
    }
    QList<tamsel::PhotoWorkflow*> workflows() const override { return {}; }
    void refresh_search() override {}
    QWidget* settings_page() override { return nullptr; }
    // Null unless a test assigns score, so callers must cope with no score page.
    tamsel::ScorePage* score_page() override { return score; }
    void switch_to(QWidget* page) override { stack->setCurrentWidget(page); }
    tamsel::UiPort& ui() override { return fake_ui; }

    QTemporaryDir home;
    QWidget window;
    QStackedWidget* stack = nullptr;
    // One entry per notify() call, in order; tests read titles, messages and the error flag from
    // here.
    std::vector<ConfigNotice> notices;
    tamsel::FakeUi fake_ui;
    // Not owned; the test that assigns it keeps the page alive.
    tamsel::ScorePage* score = nullptr;

private:
    // Declared after home, so it is destroyed before the temporary folder is removed.
    tamsel::Settings settings_;
    std::unique_ptr<tamsel::Archive> archive_;
};
