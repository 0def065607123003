#pragma once

#include "capture/ScreenRecordingPermission.h"
#include "fakes/FakeServices.h"
#include "look/DynamicColor.h"
#include "prefs/HotKeys.h"
#include "prefs/Preferences.h"
#include "prefs/SetupModel.h"
#include "services/UsageReporter.h"
#include "setup/SetupButton.h"
#include "setup/SetupView.h"

#include <QApplication>
#include <QTest>

#include <memory>
#include <vector>

// The guide in a window over the program's own models and the in-memory platform: the hot keys,
// the preferences with the login item, the screen-access model with a scripted quick test and
// catalogue, and the usage reporter, whose first hour has passed.
struct SetupStack {
    explicit SetupStack(bool replay = false, bool preflight = true, QJsonObject stored = {}) : preflight(preflight)
    {
        look::installAppearance(&fake.appearance);
        fake.keyboardLayout.useUSLetters();
        stored.insert(QStringLiteral("usageFirstLaunch"),
                      double(fake.clock.now().addSecs(-7200).toMSecsSinceEpoch()) / 1000.0);
        for (auto it = stored.begin(); it != stored.end(); ++it)
            fake.defaults.setValue(it.key(), it.value());
        prefs = std::make_unique<prefs::Preferences>(fake.defaults, fake.loginItem);
        hotkeys = std::make_unique<prefs::HotKeys>(fake.defaults, fake.hotKeys, fake.keyboardLayout);
        hotkeys->start();
        permission = std::make_unique<capture::ScreenRecordingPermission>(
            fake.defaults, [this] { return this->preflight; },
            [this] {
                ++prompts;
                return this->preflight;
            },
            [this](QObject*, capture::CaptureCompletion<platform::Done> done) { checks.push_back(std::move(done)); });
        usage = std::make_unique<services::UsageReporter>(
            fake.defaults, QStringLiteral("1.0"), fake.clock, [] { return services::UsageSnapshot{}; },
            [this](const services::UsageReport&, QObject*, std::function<void(bool)> done) {
                ++deliveries;
                done(true);
            });
        model = std::make_unique<prefs::SetupModel>(fake.defaults, replay);
        setup::SetupContext context{model.get(),
                                    *hotkeys,
                                    *prefs,
                                    *permission,
                                    *usage,
                                    fake.clock,
                                    fake.pointerWatch,
                                    [this] { ++listOpened; },
                                    [this] { ++moreAccess; },
                                    [this]() -> std::optional<QString> {
                                        ++systemSettings;
                                        return settingsWhere;
                                    },
                                    [this] { ++doneCalls; }};
        view = new setup::SetupView(std::move(context), replay, &window);
        window.setFixedSize(setup::SetupView::fixedSize);
    }
    ~SetupStack()
    {
        delete view;
        look::installAppearance(nullptr);
    }

    void show()
    {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Settled before anything records: going inactive ends a recording.
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        QCoreApplication::processEvents();
    }
    // The window becomes the active one, or stops being it, as the window manager tells it.
    void setActive(bool active)
    {
        QEvent event(active ? QEvent::WindowActivate : QEvent::WindowDeactivate);
        QApplication::sendEvent(view, &event);
        QCoreApplication::processEvents();
    }
    // Clicks the shown, enabled button of that title; false without one.
    bool click(const QString& title)
    {
        setup::SetupButton* button = view->button(title);
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        return true;
    }
    bool shows(const QString& title) const { return view->button(title) != nullptr; }
    setup::SetupScreen screen() const { return view->currentScreen(); }

    fakes::FakeServices fake;
    bool preflight;
    int prompts = 0;
    std::vector<capture::CaptureCompletion<platform::Done>> checks;
    int deliveries = 0;
    int listOpened = 0, moreAccess = 0, systemSettings = 0, doneCalls = 0;
    std::optional<QString> settingsWhere; // what opening the settings says when none opened
    std::unique_ptr<prefs::Preferences> prefs;
    std::unique_ptr<prefs::HotKeys> hotkeys;
    std::unique_ptr<capture::ScreenRecordingPermission> permission;
    std::unique_ptr<services::UsageReporter> usage;
    std::unique_ptr<prefs::SetupModel> model;
    QWidget window;
    setup::SetupView* view;
};
