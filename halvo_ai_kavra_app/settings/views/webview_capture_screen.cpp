/*
 * Runs a small browser page whose buttons turn the visible web page into PNG files grouped by
 * post. The constructor builds the widgets and keeps m_sourceUrl in step with the web view's
 * signals. A click on a capture button starts capture(), which takes the picture, uploads it,
 * records it in m_posts and then has writeManifest() upload the post's description. The flag
 * m_busy spans that whole sequence, and refreshBar() turns it, m_current and the post list into
 * button states and texts. It therefore has to be called after a change to any of them.
 */
#include "halvo_ai_kavra_app/settings/views/webview_capture_screen.h"
#include "halvo_log/services/error_reporter.h"

#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/settings/views/settings_widgets.h"
#include "halvo_base/net/service_address.h"
#include "platform/net/failure_words.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace halvo_ai_kavra_app {

using namespace halvo_pluggable_ui;

namespace {

QToolButton *captureIconButton(MaterialIcon icon, const QString &tip, const QString &objectName, QWidget *parent)
{
    return halvo_pluggable_ui::makeIconButton(objectName, icon, tip, shellScheme().onSurfaceVariant, 22, parent);
}

} // namespace

// m_clock is initialised from m_services, which works because the header declares m_services
// first; swapping the two members would read an unset struct. Only a reference to the clock is
// kept, so a clock passed in must outlive the screen.
WebviewCaptureScreen::WebviewCaptureScreen(WebCaptureServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_clock(m_services.clock ? *m_services.clock : halvo_base::SystemClock::instance())
{
    setObjectName(u"webviewCaptureScreen"_qs);
    const ColorScheme &s = shellScheme();
    m_sessionId = web_capture::stampId(m_clock.now());
    // The first post exists from the start, so m_current = 0 is a valid position. refreshBar()
    // indexes m_posts with it unchecked.
    m_posts.append(newPost(1));
    m_sourceUrl = m_services.startUrl;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The address bar.
    auto *bar = new QWidget(this);
    bar->setObjectName(u"captureAddressBar"_qs);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    auto *home = captureIconButton(MaterialIcon("home"), u"Zur Übersicht"_qs, u"captureHome"_qs, bar);
    connect(home, &QToolButton::clicked, this, [this] {
        // A goHome callback replaces the default entirely. Without one, the parent chain is
        // climbed to the nearest PluggableApp, and the click does nothing if there is none.
        if (m_services.goHome) {
            m_services.goHome();
            return;
        }
        for (QWidget *current = this; current; current = current->parentWidget()) {
            if (auto *app = qobject_cast<PluggableApp *>(current)) {
                app->router().go(u"/"_qs);
                return;
            }
        }
    });
    row->addWidget(home);
    auto *back = captureIconButton(MaterialIcon("arrow_back"), u"Zurück"_qs, u"captureBack"_qs, bar);
    connect(back, &QToolButton::clicked, this, [this] {
        if (m_webView && m_webView->canGoBack())
            m_webView->goBack();
    });
    row->addWidget(back);
    m_address = new QLineEdit(bar);
    m_address->setObjectName(u"captureAddress"_qs);
    m_address->setAccessibleName(u"URL"_qs);
    m_address->setPlaceholderText(u"URL …"_qs);
    m_address->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_address->setText(m_services.startUrl);
    m_address->setMinimumHeight(34);
    connect(m_address, &QLineEdit::returnPressed, this, [this] { loadAddress(m_address->text()); });
    row->addWidget(m_address, 1);
    auto *reload = captureIconButton(MaterialIcon("refresh"), u"Neu laden"_qs, u"captureReload"_qs, bar);
    connect(reload, &QToolButton::clicked, this, [this] {
        if (m_webView)
            m_webView->reload();
    });
    row->addWidget(reload);
    auto *vault = captureIconButton(MaterialIcon("vpn_key"), u"Tresor (Login-Hilfe)"_qs, u"captureVault"_qs, bar);
    connect(vault, &QToolButton::clicked, this, [this] {
        // The manager is held by a QPointer, so this test fails both when none was given and when
        // it has been destroyed since.
        if (m_services.vaults)
            VaultPickerSheet::open(this, *m_services.vaults, m_services.clipboard);
        else
            message(u"Kein Vault verbunden. Im Account/Security-Tab einen Vault hinzufügen."_qs);
    });
    row->addWidget(vault);
    column->addWidget(halvo_pluggable_ui::readableMeasure(bar, this));

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(u"captureProgress"_qs);
    m_progressBar->setRange(0, 100);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(2);
    m_progressBar->setStyleSheet(u"QProgressBar { border: none; background: transparent; }"
                                 u"QProgressBar::chunk { background: %1; }"_qs.arg(cssColor(s.primary)));
    m_progressBar->setVisible(false);
    column->addWidget(m_progressBar);

    // The web view, or why there is none.
    if (m_services.webView)
        m_webView = m_services.webView(QUrl(m_services.startUrl), this);
    if (m_webView) {
        m_webView->setObjectName(u"captureWebView"_qs);
        // The thin bar shows only strictly between the ends: 45 gives 0.45 and is visible, while 0
        // and 100 hide it.
        connect(m_webView, &CaptureWebView::loadProgressed, this, [this](int percent) {
            m_progress = percent / 100.0;
            m_progressBar->setValue(percent);
            m_progressBar->setVisible(m_progress > 0 && m_progress < 1);
        });
        connect(m_webView, &CaptureWebView::loadStopped, this, [this](const QUrl &url) {
            m_sourceUrl = url.toString();
            m_address->setText(m_sourceUrl);
        });
        // An address change within the page updates only m_sourceUrl. The address field keeps its
        // text until a load stops, so typing is not overwritten here.
        connect(m_webView, &CaptureWebView::historyUpdated, this,
                [this](const QUrl &url) { m_sourceUrl = url.toString(); });
        column->addWidget(m_webView, 1);
    } else {
        auto *missing = new QLabel(
            u"Der eingebettete Browser ist hier nicht verfügbar: das Web-View-Modul fehlt, oder das Programm läuft "
            u"als root mit eingeschalteter Sandbox. Screenshots sind so nicht möglich."_qs,
            this);
        missing->setObjectName(u"captureUnavailable"_qs);
        missing->setWordWrap(true);
        missing->setAlignment(Qt::AlignCenter);
        missing->setContentsMargins(32, 32, 32, 32);
        setTextColor(missing, s.onSurfaceVariant);
        column->addWidget(halvo_pluggable_ui::readableMeasure(missing, this), 1);
    }

    // The capture bar.
    auto *captureBar = new QFrame(this);
    captureBar->setObjectName(u"captureBar"_qs);
    captureBar->setStyleSheet(u"QFrame#captureBar { background: %1; border-top: 1px solid %2; }"_qs.arg(
        cssColor(s.surfaceContainer), cssColor(s.outlineVariant)));
    auto *barColumn = new QVBoxLayout(captureBar);
    barColumn->setContentsMargins(12, 8, 12, 10);
    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(settingsIcon(MaterialIcon("photo_library"), s.onSurfaceVariant, 18, captureBar));
    m_status = new QLabel(captureBar);
    m_status->setObjectName(u"captureStatus"_qs);
    statusRow->addWidget(m_status, 1);
    m_session = settingsNote(u"Session "_qs + m_sessionId, captureBar, s.onSurfaceVariant);
    m_session->setObjectName(u"captureSession"_qs);
    m_session->setWordWrap(false);
    statusRow->addWidget(m_session);
    barColumn->addLayout(statusRow);
    auto *buttons = new QHBoxLayout;
    m_shoot = new QPushButton(materialQIcon(MaterialIcon("photo_camera"), s.onPrimary, 18), u"Screenshot"_qs, captureBar);
    m_shoot->setObjectName(u"captureScreenshot"_qs);
    m_shoot->setMinimumHeight(40);
    m_shoot->setStyleSheet(u"QPushButton { background: %1; color: %2; border: none; border-radius: 20px; padding: 8px 16px; }"
                           u"QPushButton:disabled { background: %3; }"_qs.arg(cssColor(s.primary), cssColor(s.onPrimary),
                                                                            cssColor(s.outline)));
    connect(m_shoot, &QPushButton::clicked, this, [this] { halvo_log::runDetached(capture(m_current)); });
    buttons->addWidget(m_shoot, 2);
    const QString outlined = u"QPushButton { border: 1px solid %1; border-radius: 20px; padding: 8px 12px; color: %2; }"
                             u"QPushButton:disabled { color: %3; border-color: %4; }"_qs.arg(
                                 cssColor(s.outline), cssColor(s.primary), cssColor(s.outline), cssColor(s.outlineVariant));
    m_newPost = new QPushButton(materialQIcon(MaterialIcon("add"), s.primary, 18), u"Neuer Post"_qs, captureBar);
    m_newPost->setObjectName(u"captureNewPost"_qs);
    m_newPost->setMinimumHeight(40);
    m_newPost->setStyleSheet(outlined);
    connect(m_newPost, &QPushButton::clicked, this, &WebviewCaptureScreen::startNewPost);
    buttons->addWidget(m_newPost, 1);
    m_previous = new QPushButton(materialQIcon(MaterialIcon("keyboard_return"), s.primary, 18), QString(), captureBar);
    m_previous->setObjectName(u"capturePrevious"_qs);
    m_previous->setMinimumHeight(40);
    m_previous->setStyleSheet(outlined);
    // Adds a shot to the post before the current one without switching to it: with m_current at 2
    // this captures into position 1, and m_current stays 2.
    connect(m_previous, &QPushButton::clicked, this, [this] {
        if (m_current > 0)
            halvo_log::runDetached(capture(m_current - 1));
    });
    buttons->addWidget(m_previous, 1);
    barColumn->addLayout(buttons);
    column->addWidget(captureBar);
    // Must come last, since it writes to the status label and all three buttons created above.
    refreshBar();
}

WebviewCaptureScreen::~WebviewCaptureScreen() = default;

CapturePost WebviewCaptureScreen::newPost(int index) const
{
    return CapturePost::make(index, m_clock.now().toLocalTime());
}

// Post numbers start at 1 and positions at 0: with one post in the list, the new one gets number 2
// and m_current becomes 1. Posts are only ever appended, so a position that capture() holds across
// its waits keeps meaning the same post.
void WebviewCaptureScreen::startNewPost()
{
    m_posts.append(newPost(int(m_posts.size()) + 1));
    m_current = int(m_posts.size()) - 1;
    refreshBar();
    message(u"Post %1 gestartet — nächster Screenshot landet hier."_qs.arg(m_posts.last().index));
}

// Blank input is ignored. An address that the check refuses shows its error and leaves the current
// page loaded.
void WebviewCaptureScreen::loadAddress(const QString &text)
{
    if (text.trimmed().isEmpty())
        return;
    const halvo_base::TypedAddress address = halvo_base::checkTypedAddress(text, halvo_base::TypedAddressKind::Page);
    if (!address.address) {
        message(address.error);
        return;
    }
    if (m_webView)
        m_webView->load(QUrl(*address.address));
}

// With m_current at 1, the third button reads "→ Post #1" and is enabled if a web view exists and
// no capture is running. At 0 it shows its neutral text and stays disabled.
void WebviewCaptureScreen::refreshBar()
{
    const CapturePost &post = m_posts[m_current];
    m_status->setText(web_capture::statusText(post));
    const bool hasPrevious = m_current > 0;
    m_previous->setText(hasPrevious ? u"→ Post #%1"_qs.arg(m_posts[m_current - 1].index) : u"Vorheriger"_qs);
    // Without a web view there is nothing to take a picture of.
    const bool canShoot = m_webView && !m_busy;
    m_shoot->setEnabled(canShoot);
    m_newPost->setEnabled(!m_busy);
    m_previous->setEnabled(canShoot && hasPrevious);
    m_shoot->setText(m_busy ? u"…"_qs : u"Screenshot"_qs);
}

// An upload can end after the user has moved to another page, so the text is dropped unless this
// screen is on the open one.
void WebviewCaptureScreen::message(const QString &text, bool failure)
{
    if (!halvo_pluggable_ui::isOnOpenPage(this))
        return;
    if (failure)
        MessageBar::showFailure(this, text);
    else
        MessageBar::show(this, text, std::chrono::seconds(2));
}

QCoro::Task<void> WebviewCaptureScreen::capture(int postIndex)
{
    // A call refused here returns without emitting captureFinished, so a caller must not wait for
    // the signal after it.
    if (!m_webView || m_busy || postIndex < 0 || postIndex >= m_posts.size())
        co_return;
    // The screen can be destroyed while the coroutine is suspended. After each wait, self has to
    // be tested before any member is touched.
    QPointer self(this);
    m_busy = true;
    refreshBar();
    const QByteArray png = co_await m_webView->screenshotPng();
    if (!self)
        co_return;
    if (png.isEmpty()) {
        message(u"Screenshot fehlgeschlagen (leer)."_qs, true);
        m_busy = false;
        refreshBar();
        emit captureFinished();
        co_return;
    }
    const QDateTime now = m_clock.now().toLocalTime();
    // The number is one more than the shots recorded: after two shots the next is 3. A name left
    // by an upload with unknown outcome takes precedence, and it is then recorded with the time of
    // this new shot.
    const QString fileName = m_unknownShots.value(
        postIndex, web_capture::shotFileName(int(m_posts[postIndex].shots.size()) + 1, now));
    const QString subpath = web_capture::postSubpath(m_sessionId, m_posts[postIndex]);
    const KavraApiService *api = m_services.api;
    QString failure;
    bool uploaded = false;
    try {
        // Throwing sends a missing service through the same reporting and clean-up as a failed
        // upload.
        if (!api)
            throw std::runtime_error("the coordinator is not configured");
        co_await api->uploadExchangeFile(QString::fromLatin1(KavraApiService::kCoordinator), png, fileName, subpath,
                                         true);
        if (!self)
            co_return;
        // From here on the picture has arrived. If the manifest upload then fails, the name must
        // not go into m_unknownShots, or the next shot would reuse the name of one already
        // recorded.
        uploaded = true;
        m_unknownShots.remove(postIndex);
        m_posts[postIndex].shots.append(CaptureShot{fileName, now, m_sourceUrl});
        // Copied after the append so that the manifest includes the new shot. writeManifest()
        // takes a reference, and this copy stays valid during the wait even if m_posts grows or
        // the screen goes away.
        const CapturePost post = m_posts[postIndex];
        co_await writeManifest(post);
        if (!self)
            co_return;
        refreshBar();
        const qsizetype count = m_posts[postIndex].shots.size();
        message(u"📸 → Post %1 (%2 Screenshot%3)"_qs.arg(post.index).arg(count).arg(count == 1 ? u""_qs : u"s"_qs));
    } catch (...) {
        // std::current_exception() yields the error only inside the handler, so it is classified
        // here, while the message waits until self has been tested.
        const bool unknown = platform::outcomeUnknown(std::current_exception());
        failure = halvo_log::reportedFailure(u"kavra_app.webview_capture"_qs);
        if (self && unknown && !uploaded)
            m_unknownShots.insert(postIndex, fileName);
    }
    if (!self)
        co_return;
    // failure stays null unless the handler ran, so null rather than empty marks success.
    if (!failure.isNull())
        message(u"Upload fehlgeschlagen: "_qs + failure, true);
    // Cleared before refreshBar(), which reads it, and before the signal, so that a slot can start
    // the next capture at once.
    m_busy = false;
    refreshBar();
    emit captureFinished();
}

// Rebuilds the whole manifest from the post and uploads it under one fixed name per post. It needs
// a non-null api, which capture() has checked, and its exceptions end in capture()'s handler.
// Members are read only before the single wait, so no test for a destroyed screen is needed here.
QCoro::Task<void> WebviewCaptureScreen::writeManifest(const CapturePost &post)
{
    const halvo_base::Json manifest = web_capture::manifest(m_sessionId, post, m_sourceUrl);
    const QByteArray bytes = QByteArray::fromStdString(manifest.dump(2));
    co_await m_services.api->uploadExchangeFile(QString::fromLatin1(KavraApiService::kCoordinator), bytes,
                                                u"manifest.json"_qs, web_capture::postSubpath(m_sessionId, post), true);
}

} // namespace halvo_ai_kavra_app
