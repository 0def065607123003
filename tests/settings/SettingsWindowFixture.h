/*
 * Base fixture for tests of the whole settings window: it installs a fake appearance for the
 * program, prepares the capture permission and holds the models. The window is not built by the
 * constructor; a test calls open() first, and the helpers that read the window's texts or pixels
 * rely on that.
 */
#pragma once

#include "SettingsModels.h"
#include "capture/ScreenRecordingPermission.h"
#include "fakes/FakeAppearance.h"
#include "settings/PreferencesView.h"
#include "settings/SettingsRows.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

// The settings window over the program's models, shown offscreen.
class SettingsWindow : public testing::Test {
protected:
    SettingsWindow()
    {
        look::installAppearance(&appearance);
        permission = std::make_unique<capture::ScreenRecordingPermission>(
            model.defaults,
            [this] {
                ++preflights;
                return true;
            },
            [] { return false; }, [](QObject*, capture::CaptureCompletion<platform::Done>) {});
    }
    // This body runs before the members are destroyed, so the program-wide appearance is reset
    // while the fake it points to still exists.
    ~SettingsWindow() override { look::installAppearance(nullptr); }

    settings::PreferencesView& open(const QString& version = QStringLiteral("1.4.2"))
    {
        view = std::make_unique<settings::PreferencesView>(model.settings(), *permission, version, QIcon());
        view->resize(view->sizeHint());
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }

    QString shownText(const char* name) const
    {
        auto* text = view->findChild<settings::LineLabel*>(QString::fromLatin1(name));
        return text ? text->text() : QStringLiteral("<none>");
    }

    // What the window shows on screen now, without asking it to paint again.
    QImage onScreen() const
    {
        QCoreApplication::processEvents();
        return view->screen()->grabWindow(view->winId()).toImage();
    }

    fakes::FakeAppearance appearance{platform::ColorScheme::light};
    SettingsModels model;
    // Counts how often the permission's first check runs, so a test can tell when the window asks.
    int preflights = 0;
    std::unique_ptr<capture::ScreenRecordingPermission> permission;
    std::unique_ptr<settings::PreferencesView> view;
};
