#pragma once

#include "kavra_admin/models/preview_ports_snapshot.h"
#include "kavra_admin/models/preview_texts.h"
#include "kavra_admin/views/preview_services.h"

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QStackedLayout;

namespace kavra_admin {

class PreviewEventStream;

// The content of one preview: a web view for pages, or the host's raw
// content shown here (markdown, text, SVG, images), fetched again whenever
// the host's event stream signals a change. The event stream is opened once,
// for the host the body first showed, and only when it renders natively; it
// is never reopened after it ends.
class PreviewBody : public QWidget
{
    Q_OBJECT
public:
    PreviewBody(const PreviewScreenServices &services, PreviewPortListener listener, QString keyPrefix,
                QWidget *parent = nullptr);
    ~PreviewBody() override;

    // Shows the listener; the same view fetches its text again, a new key
    // (another host or kind, or a change signal) builds a fresh view.
    void setListener(PreviewPortListener listener);

    const PreviewPortListener &listener() const { return m_listener; }
    int reloadCounter() const { return m_counter; }
    // The key of the view shown now ("txt:<host>:<counter>", "wv:<host>").
    QString viewKey() const { return m_key; }
    QWidget *view() const { return m_view; }
    bool hasEventStream() const;

signals:
    // A fetch of the raw content finished (shown or failed).
    void contentShown();

private:
    void rebuild();
    void onChange();
    QWidget *makeView(PreviewRenderer renderer);
    void fetchInto(QWidget *view, PreviewRenderer renderer);

    PreviewScreenServices m_services;
    PreviewPortListener m_listener;
    QString m_prefix;
    int m_counter = 0;
    QString m_key;
    QPointer<QWidget> m_view;
    PreviewRenderer m_renderer = PreviewRenderer::web;
    QString m_viewHost;
    QStackedLayout *m_stack = nullptr;
    PreviewEventStream *m_events = nullptr;
    bool m_rebuildQueued = false;
};

// "auto-close m:ss" until the listener's expiry, then "expired"; updated
// every second while shown by a timer of its own.
class PreviewExpiresChip : public QLabel
{
    Q_OBJECT
public:
    PreviewExpiresChip(const QString &expiresAt, const halvo_base::Clock &clock, QWidget *parent = nullptr);
    void refresh();
    const QTimer &timer() const { return m_timer; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QDateTime m_expires;
    const halvo_base::Clock &m_clock;
    QTimer m_timer;
};

} // namespace kavra_admin
