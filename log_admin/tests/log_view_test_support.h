/*
 * Shared setup for the log admin tests: a fixture that joins a fake sign-in service to a fake log
 * server, and small helpers that find, click and photograph widgets. The fixture signs one user in
 * as it is constructed. A test then registers servers with addServer and calls startManager, which
 * returns once the manager has finished loading.
 */
#pragma once

#include "halvo_auth/services/auth_api_client.h"
#include "log_admin/state/log_connection_manager.h"
#include "testing/fake_auth_service.h"
#include "testing/fake_log_query_server.h"
#include "testing/run_task.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace log_admin_test {

inline const QString kEmail = u"ops@halvo.example"_qs;
inline const QString kKey = u"halvolog_test"_qs;

// A signed-in user on the fake authentication service and a log server
// holding entries.
struct LogAdminFixture : ::testing::Test
{
    testing::FakeAuthService auth;
    testing::FakeLogQueryServer logs;
    // Reads the address of `auth`, so `auth` has to stay declared above it.
    std::shared_ptr<halvo_auth::AuthApiClient> authClient =
        std::make_shared<halvo_auth::AuthApiClient>(auth.baseUrl().toString());
    QString token;
    // Declared last and so destroyed first, while the token its callback reads still exists.
    std::unique_ptr<log_admin::LogConnectionManager> manager;

    LogAdminFixture()
    {
        auth.addUser(kEmail, u"pw"_qs);
        token = auth.issueToken(kEmail);
        logs.requireKey(kKey);
    }

    // An empty `url` stands for the fixture's own log server; pass another one, or another key, to
    // set up a connection that differs.
    QString addServer(const QString &name, const QString &url = {}, const QString &key = kKey)
    {
        return auth.addConnection(kEmail, u"log_server"_qs, name,
                                  url.isEmpty() ? logs.baseUrl().toString() : url,
                                  nlohmann::ordered_json{{"api_key", key.toStdString()}});
    }

    log_admin::LogConnectionManager &startManager()
    {
        manager = std::make_unique<log_admin::LogConnectionManager>(authClient, [this] { return token; });
        EXPECT_TRUE(testing::waitUntil([&] { return !manager->loading(); }));
        return *manager;
    }
};

// The widgets of a type under `root` that are shown (named, when a name is given).
template <typename T>
QList<T *> shownWidgets(QWidget *root, const QString &name = {})
{
    QList<T *> out;
    for (T *widget : root->findChildren<T *>(name)) {
        // Visibility is judged relative to `root`, so `root` itself need not be on screen.
        if (widget->isVisibleTo(root))
            out.append(widget);
    }
    return out;
}

inline QStringList shownTexts(QWidget *root, const QString &name)
{
    QStringList texts;
    for (QLabel *label : shownWidgets<QLabel>(root, name))
        texts.append(label->text());
    return texts;
}

inline void clickOn(QWidget *widget)
{
    // A failed assertion leaves this helper only; the calling test runs on.
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, 4));
}

inline void saveScreenshot(QWidget *widget, const QString &name)
{
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    QApplication::processEvents();
    EXPECT_TRUE(widget->grab().save(folder + u'/' + name));
}

} // namespace log_admin_test
