#pragma once

#include "kavra_admin/models/tmux_overlay.h"

#include <QFrame>
#include <QPointer>

#include <memory>

class QVBoxLayout;

namespace platform {
class Clipboard;
}

namespace kavra_admin {

class KavraApiClient;
class TmuxOverlayInteractiveSheet;
class TmuxOverlayStore;

// The banners of a pane's active question overlays, one per slot, between
// the pane's header and its snapshot. Takes no room when there is none.
class TmuxOverlayPanel : public QFrame
{
    Q_OBJECT
public:
    TmuxOverlayPanel(std::shared_ptr<TmuxOverlayStore> store, std::shared_ptr<const KavraApiClient> client,
                     std::shared_ptr<platform::Clipboard> clipboard, QString machine, QString session,
                     QString window, QWidget *parent = nullptr);

    void setPane(const QString &machine, const QString &session, const QString &window);
    QString paneKey() const;

    // Opens the page of a slot's current content.
    TmuxOverlayInteractiveSheet *openSheet(const TmuxOverlayContent &content);

private:
    void rebuild();
    QWidget *makeBanner(const TmuxOverlayContent &content);

    std::shared_ptr<TmuxOverlayStore> m_store;
    std::shared_ptr<const KavraApiClient> m_client;
    std::shared_ptr<platform::Clipboard> m_clipboard;
    QString m_machine;
    QString m_session;
    QString m_window;
    QVBoxLayout *m_column = nullptr;
    QList<QWidget *> m_banners;
};

} // namespace kavra_admin
