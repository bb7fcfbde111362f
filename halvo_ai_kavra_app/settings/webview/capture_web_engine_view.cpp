// The web engine side of the capture's browser; built into the program's
// web view module (runner/), never into the application library.

#include "halvo_ai_kavra_app/settings/models/web_capture.h"
#include "halvo_ai_kavra_app/settings/views/capture_web_view.h"

#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace halvo_ai_kavra_app {

namespace {

// A page that opens http and https only.
class CapturePage final : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        const QString scheme = url.scheme();
        return scheme == u"http" || scheme == u"https" || scheme == u"about" || scheme == u"data";
    }
};

class CaptureWebEngineView final : public CaptureWebView
{
public:
    CaptureWebEngineView(const QUrl &start, QWidget *parent)
        : CaptureWebView(parent)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        // A profile of its own, kept in memory only: the fixed user agent
        // goes with every request of this view and nothing else's.
        m_profile = new QWebEngineProfile(this);
        m_profile->setHttpUserAgent(QString::fromLatin1(web_capture::kUserAgent));
        m_view = new QWebEngineView(this);
        m_view->setObjectName(u"captureWebEngineView"_qs);
        auto *page = new CapturePage(m_profile, m_view);
        page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        m_view->setPage(page);
        column->addWidget(m_view);
        connect(m_view, &QWebEngineView::loadProgress, this, &CaptureWebView::loadProgressed);
        connect(m_view, &QWebEngineView::loadFinished, this, [this](bool) { emit loadStopped(m_view->url()); });
        connect(m_view, &QWebEngineView::urlChanged, this, &CaptureWebView::historyUpdated);
        if (start.isValid())
            m_view->load(start);
    }

    ~CaptureWebEngineView() override
    {
        // The page goes before its profile.
        delete m_view;
    }

    void load(const QUrl &url) override { m_view->load(url); }
    void reload() override { m_view->reload(); }
    bool canGoBack() const override { return m_view->history()->canGoBack(); }
    void goBack() override { m_view->back(); }

    QCoro::Task<QByteArray> screenshotPng() override
    {
        // What the view shows now; the encoding runs on a worker.
        co_return co_await encodePngOffThread(m_view->grab().toImage());
    }

private:
    QWebEngineProfile *m_profile = nullptr;
    QWebEngineView *m_view = nullptr;
};

} // namespace

} // namespace halvo_ai_kavra_app

// The entry of the loadable web view module (see capture_web_view.h).
extern "C" Q_DECL_EXPORT halvo_ai_kavra_app::CaptureWebView *halvo_create_capture_web_view(const QUrl &start,
                                                                                           QWidget *parent)
{
    return new halvo_ai_kavra_app::CaptureWebEngineView(start, parent);
}
