/*
 * Builds a test fixture that seeds a fake coordinator with strategy records, wires the studio's
 * services to it and shows a page stack in a window. A test constructs the rig, hands a page to
 * push, and then uses settle to wait for results that arrive through the event loop. Both API
 * clients talk to the same coordinator, whose recorded requests can be read back by path. The
 * screenshot helper resizes that same window and restores its size afterwards.
 */
#pragma once

#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/preferences/services/recent_entities_service.h"
#include "halvo_ai_kavra_app/studio/views/studio_style.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/core/ui_context.h"
#include "halvo_pluggable_ui/views/kit/chat_session_scope.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "platform/fakes/fake_platform.h"
#include "testing/fake_coordinator_service.h"
#include "testing/stand_in/stand_in_studio.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace studio_testing {

inline const QString kStudioKey = QStringLiteral("studio-operator-key");

// The studio's screens over the stand-in's strategy records on a loopback
// coordinator, a chat notifier and fake platform services, shown in a
// window around a studio page stack.
struct StudioRig
{
    StudioRig()
        : api(settingsFor(coordinator))
    {
        // Seeded before a page can be pushed, so a page that loads in its constructor already
        // finds the records.
        testing::seedStandInStudio(coordinator.strategy(), kStudioKey);
        // Uses the same key as the scope around the base page below; change both together.
        chat->switchSession(u"plugin:kavra-strategy-studio"_qs);
        services.client =
            std::make_shared<const kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), kStudioKey);
        services.chat = chat;
        services.clipboard = platform.clipboard;
        services.share = platform.share;
        services.fileDialogs = platform.fileDialogs;
        // Captures the rig itself, so a copy of services must not call this after the rig is gone.
        services.fetchFormSchema = [this](QString machine, QString slug) { return api.fetchFormSchema(machine, slug); };
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        navigator = new halvo_pluggable_ui::RootNavigator(&window);
        // The studio's own page at the bottom, in the studio's conversation.
        auto *base = new QWidget;
        new halvo_pluggable_ui::ChatSessionScope(u"plugin:kavra-strategy-studio"_qs, chat.get(), base);
        navigator->addWidget(base);
        column->addWidget(navigator);
        window.resize(1280, 800);
        window.show();
    }

    static halvo_ai_kavra_app::KavraApiServiceSettings settingsFor(testing::FakeCoordinatorService &coordinator)
    {
        halvo_ai_kavra_app::KavraApiServiceSettings settings;
        settings.baseUrl = coordinator.baseUrl().toString();
        return settings;
    }

    template<typename Page>
    Page *push(Page *page)
    {
        navigator->pushPage(page);
        // Runs the events that are pending now and does not wait for replies still to come; use
        // settle for those.
        QCoreApplication::processEvents();
        return page;
    }

    QWidget *top() const { return navigator->currentWidget(); }
    QString chatKey() const { return chat->state().sessionKey; }
    halvo_ai_kavra_app::studio::StudioTenantRef velmora() const
    {
        return {u"velmora"_qs, u"Velmora"_qs, QColor::fromRgba(0xFFEA580C)};
    }
    // Matches GET only, so a write to the same path does not show up here.
    QList<testing::RecordedRequest> requestsTo(const QString &path)
    {
        return coordinator.http().requestsTo(u"GET"_qs, path);
    }

    // Saves the window at 1280 x 800 and 560 px wide.
    void shoot(const QString &name)
    {
        const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        for (const QSize size : {QSize(1280, 800), QSize(560, 800)}) {
            window.resize(size);
            // Layouts react to a resize through posted events, which can post further ones, so
            // several passes run before the grab.
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            if (afterResize)
                afterResize();
            window.grab().save(folder + u"/studio_"_qs + name + u"_"_qs + QString::number(size.width()) + u".png"_qs);
        }
        window.resize(1280, 800);
        QCoreApplication::processEvents();
    }

    // Run after each resize before the grab (a scroll to the end, ...).
    std::function<void()> afterResize;
    // Declared before api because members are built in declaration order and the constructor reads
    // this base URL to set up api.
    testing::FakeCoordinatorService coordinator;
    platform::FakePlatform platform;
    halvo_pluggable_ui::UIContextNotifier uiContext;
    std::shared_ptr<halvo_pluggable_ui::ChatNotifier> chat =
        std::make_shared<halvo_pluggable_ui::ChatNotifier>(&uiContext);
    halvo_ai_kavra_app::KavraApiService api;
    halvo_ai_kavra_app::studio::StudioServices services;
    // Declared after the services and the coordinator, so it is destroyed before them and its
    // child widgets never outlive what they use.
    QWidget window;
    // Owned by window as its child; the rig only keeps the pointer.
    halvo_pluggable_ui::RootNavigator *navigator = nullptr;
};

// Waits until `done` holds, letting the event loop run.
template<typename Predicate>
bool settle(Predicate done, int timeoutMs = 5000)
{
    // Returns false if the predicate still fails after timeoutMs, so a test has to check the
    // result.
    return QTest::qWaitFor(done, timeoutMs);
}

} // namespace studio_testing
