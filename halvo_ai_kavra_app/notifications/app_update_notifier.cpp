#include "halvo_ai_kavra_app/notifications/app_update_notifier.h"

#include "halvo_base/json/json_reader.h"
#include "halvo_base/net/url_builder.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

namespace halvo_ai_kavra_app {

namespace {

// A version record is a few lines; anything far larger is not one.
constexpr qint64 kMaxRecordBytes = 64 * 1024;

} // namespace

bool AppUpdateInfo::updateAvailable() const
{
    if (!currentCommit || !latestCommit || currentCommit->isEmpty() || latestCommit->isEmpty())
        return false;
    return !currentCommit->startsWith(*latestCommit) && !latestCommit->startsWith(*currentCommit);
}

AppUpdateInfo AppUpdateInfo::copyWith(const std::optional<QString> &commit) const
{
    AppUpdateInfo copy = *this;
    if (commit)
        copy.currentCommit = commit;
    return copy;
}

AppUpdateNotifier::AppUpdateNotifier(QString installSiteUrl, std::optional<QString> currentCommit, QObject *parent)
    : QObject(parent)
    , m_installSiteUrl(std::move(installSiteUrl))
    , m_network(platform::newOwnedNetworkAccess())
    , m_poll(kRefreshInterval, [this](const halvo_pluggable_ui::LoadTicket &ticket) { return read(ticket); }, this)
{
    m_state.currentCommit = std::move(currentCommit);
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, &m_poll, &halvo_pluggable_ui::Poll::stop);
    // Right after the current event, so the maker sees the first state first.
    QTimer::singleShot(0, &m_poll, &halvo_pluggable_ui::Poll::start);
}

AppUpdateNotifier::~AppUpdateNotifier() = default;

void AppUpdateNotifier::setRefreshInterval(std::chrono::milliseconds interval)
{
    m_poll.setInterval(interval);
}

void AppUpdateNotifier::setState(AppUpdateInfo state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit changed();
}

QCoro::Task<void> AppUpdateNotifier::refresh()
{
    if (!m_poll.isRunning())
        co_await m_poll.refresh();
}

QCoro::Task<void> AppUpdateNotifier::read(const halvo_pluggable_ui::LoadTicket &ticket)
{
    if (m_installSiteUrl.isEmpty())
        co_return;
    const QUrl url = halvo_base::buildUrl(m_installSiteUrl, u"/version.json"_qs);
    if (!halvo_base::isWebUrl(url))
        co_return;
    QNetworkRequest request(url);
    request.setTransferTimeout(int(m_timeout.count()));
    // The record comes from the install site itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    const platform::HttpResponse response =
        co_await platform::sendHttp(*m_network, request, "GET", {}, platform::defaultBounds().withMaxBody(kMaxRecordBytes));
    if (!ticket || response.status != 200)
        co_return;
    const std::optional<halvo_base::Json> record = halvo_base::parseJson(response.body);
    if (!record || !record->is_object())
        co_return;
    AppUpdateInfo next;
    next.currentCommit = m_state.currentCommit;
    if (const auto commit = halvo_base::readOptionalString(*record, "commit"))
        next.latestCommit = commit->trimmed();
    next.builtAt = halvo_base::readOptionalString(*record, "built_at");
    setState(std::move(next));
}

} // namespace halvo_ai_kavra_app
