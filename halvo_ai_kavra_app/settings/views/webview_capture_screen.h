#pragma once

#include "halvo_ai_kavra_app/settings/models/web_capture.h"
#include "halvo_ai_kavra_app/settings/views/capture_web_view.h"
#include "halvo_ai_kavra_app/settings/views/vault_picker_sheet.h"
#include "halvo_base/time/clock.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace halvo_pwd_manager {
class VaultConnectionManager;
}

namespace halvo_ai_kavra_app {

class KavraApiService;

// What the capture screen works with.
struct WebCaptureServices
{
    // Where the screenshots and manifests go (the coordinator's exchange area).
    const KavraApiService *api = nullptr;
    QPointer<halvo_pwd_manager::VaultConnectionManager> vaults;
    VaultPickerClipboard clipboard;
    CaptureWebViewFactory webView;
    QString startUrl;
    const halvo_base::Clock *clock = nullptr; // the system clock when none
    // The home button; by default the shell goes to "/".
    std::function<void()> goHome;
};

// An in-app browser that collects screenshots of posts on a web site: each
// screenshot goes at once to "webview-capture/<session>/post-NN" in the
// coordinator's exchange area, next to the post's rewritten manifest. One
// capture at a time; the session ends with the screen.
class WebviewCaptureScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit WebviewCaptureScreen(WebCaptureServices services, QWidget *parent = nullptr);
    ~WebviewCaptureScreen() override;

    const QString &sessionId() const { return m_sessionId; }
    const QList<CapturePost> &posts() const { return m_posts; }
    int currentPost() const { return m_current; }
    bool isBusy() const { return m_busy; }
    const QString &sourceUrl() const { return m_sourceUrl; }
    double loadProgress() const { return m_progress; }
    CaptureWebView *webView() const { return m_webView; }

    QCoro::Task<void> capture(int postIndex);
    void startNewPost();
    void loadAddress(const QString &text);

signals:
    void captureFinished();

private:
    CapturePost newPost(int index) const;
    QCoro::Task<void> writeManifest(const CapturePost &post);
    void refreshBar();
    void message(const QString &text, bool failure = false);

    WebCaptureServices m_services;
    const halvo_base::Clock &m_clock;
    QString m_sessionId;
    QList<CapturePost> m_posts;
    // By post, the file name of a shot whose upload ended without telling
    // whether it arrived: the next shot of that post goes to the same name,
    // so that it replaces what may have arrived instead of adding a file.
    QHash<int, QString> m_unknownShots;
    int m_current = 0;
    bool m_busy = false;
    QString m_sourceUrl;
    double m_progress = 0;

    QLineEdit *m_address = nullptr;
    QProgressBar *m_progressBar = nullptr;
    CaptureWebView *m_webView = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_session = nullptr;
    QPushButton *m_shoot = nullptr;
    QPushButton *m_newPost = nullptr;
    QPushButton *m_previous = nullptr;
};

} // namespace halvo_ai_kavra_app
