#pragma once

#include "halvo_ai_kavra_app/agents/models/screen_agent_rules.h"
#include "halvo_pluggable_ui/core/latest_load.h"
#include "halvo_ai_kavra_app/agents/views/pdf_preview.h"
#include "halvo_pluggable_ui/views/documents/code_blocks.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace platform {
class Clipboard;
class FileDialogs;
class Share;
class TextToSpeech;
} // namespace platform
namespace halvo_pluggable_ui {
class DocumentTtsController;
class MarkdownWithToc;
class RowList;
} // namespace halvo_pluggable_ui

namespace kavra_admin {
class KavraApiClient;
}

namespace halvo_ai_kavra_app {

// A small dialog over `parent` with a title, a text and "OK" (the outcome
// of a share: its failure, the copy made instead); it goes when closed and
// never blocks the window.
void showDocumentNotice(QWidget *parent, const QString &objectName, const QString &title, const QString &text);

class CurrentDocumentViewNotifier;
class KavraApiService;
class TabLoadFrame;

// The knowledge packs of a machine, shown above the pinned documents; made
// with the tab's clipboard and share sheet. Null for none.
using KnowledgePacksSection = std::function<QWidget *(std::shared_ptr<platform::Clipboard> clipboard,
                                                      std::shared_ptr<platform::Share> share, const QString &machine,
                                                      QWidget *parent)>;

// What the documents tab works with.
struct DocumentsTabServices
{
    std::shared_ptr<const kavra_admin::KavraApiClient> client;
    // Downloads and links of the session's files.
    const KavraApiService *api = nullptr;
    QPointer<CurrentDocumentViewNotifier> documentView;
    std::shared_ptr<platform::Clipboard> clipboard;
    std::shared_ptr<platform::Share> share;
    std::shared_ptr<platform::FileDialogs> fileDialogs;
    std::shared_ptr<platform::TextToSpeech> textToSpeech;
    KnowledgePacksSection knowledgePacks;
    halvo_pluggable_ui::CodeBlockServices blocks;
    PdfPreview::ViewHooks pdfViewHooks;
};

// A picture of the chat session, downloaded with the coordinator's
// credentials and decoded here (HEIC through the document module); the
// inline error view where it cannot be shown. A click shows it full size.
class SessionImageView final : public QWidget
{
    Q_OBJECT
public:
    SessionImageView(const KavraApiService *api, QString path, std::shared_ptr<platform::Clipboard> clipboard,
                     QWidget *parent = nullptr);

    QCoro::Task<void> load();
    const QImage &image() const { return m_image; }
    bool isFailed() const { return m_failed; }

signals:
    void loadFinished();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();

    const KavraApiService *m_api;
    QString m_path;
    std::shared_ptr<platform::Clipboard> m_clipboard;
    QStackedLayout *m_stack = nullptr;
    QLabel *m_picture = nullptr;
    QWidget *m_errorHolder = nullptr;
    QImage m_image;
    bool m_failed = false;
    halvo_pluggable_ui::LatestLoad m_loads;
};

// The documents tab: the knowledge packs and the documents pinned to the
// chat session; a document opens in a viewer with read-aloud, copy, save-as
// and share. A markdown document becomes the workspace's open document.
class ScreenAgentDocumentsTab final : public QWidget
{
    Q_OBJECT
public:
    ScreenAgentDocumentsTab(DocumentsTabServices services, QString machine, QString sessionKey,
                            QWidget *parent = nullptr);
    ~ScreenAgentDocumentsTab() override;

    // The chat session the list is for. Another session's documents: the one open closes, and the list is read
    // anew (while it loads, no row of the session before shows). Hidden (the
    // workspace left, the chat talking in another page's session), it waits
    // until shown, when the session may be this one again.
    void setSessionKey(const QString &sessionKey);

    QCoro::Task<void> loadList();
    QCoro::Task<void> open(PinnedDocument document);
    void closeDocument();
    void copy();
    QCoro::Task<void> saveAs();
    QCoro::Task<void> share();

    TabLoadFrame *listFrame() const { return m_listFrame; }
    const QList<PinnedDocument> &documents() const { return m_documents; }
    QList<QWidget *> rows() const { return m_rows; }
    // The open document, when one is.
    const std::optional<PinnedDocument> &openDocument() const { return m_open; }
    const std::optional<QString> &markdown() const { return m_markdown; }
    bool isViewerShown() const;
    bool isReadingMarkdown() const { return m_readingMarkdown; }
    QWidget *viewerBody() const { return m_body; }
    QToolButton *readAloudButton() const { return m_readAloud; }
    QToolButton *copyButton() const { return m_copy; }
    QToolButton *shareButton() const { return m_share; }

signals:
    void listLoaded();
    // The viewer's body changed (loaded text, error, image, PDF).
    void viewerChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showSessionAnew();
    void showList();
    void showRows();
    void showViewer();
    void setBody(QWidget *body);
    void showMarkdownBody();
    QCoro::Task<QByteArray> documentBytes(PinnedDocument document);
    QCoro::Task<void> shareMarkdown(QString title, QString text, QRect anchor);

    DocumentsTabServices m_services;
    QString m_machine;
    QString m_sessionKey;
    QString m_listedFor; // the session whose list was read last
    QStackedLayout *m_pages = nullptr;
    // The list.
    QWidget *m_listPage = nullptr;
    TabLoadFrame *m_listFrame = nullptr;
    halvo_pluggable_ui::RowList *m_list = nullptr;
    QList<QWidget *> m_rows;
    QList<PinnedDocument> m_documents;
    halvo_pluggable_ui::LatestLoad m_listLoads;
    // The viewer.
    QWidget *m_viewerPage = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_readAloud = nullptr;
    QToolButton *m_copy = nullptr;
    QToolButton *m_save = nullptr;
    QToolButton *m_share = nullptr;
    QVBoxLayout *m_bodyColumn = nullptr;
    QWidget *m_body = nullptr;
    std::unique_ptr<halvo_pluggable_ui::DocumentTtsController> m_tts;
    std::optional<PinnedDocument> m_open;
    std::optional<QString> m_markdown;
    std::optional<halvo_log::CaughtError> m_readError;
    bool m_readingMarkdown = false;
    halvo_pluggable_ui::LatestLoad m_openLoads;
};

} // namespace halvo_ai_kavra_app
