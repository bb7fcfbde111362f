#pragma once

#include "halvo_ai_kavra_app/artifacts/models/project_files.h"
#include "halvo_pluggable_ui/core/latest_load.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QScrollArea;
class QStackedWidget;
class QToolButton;
class QLabel;

namespace kavra_admin {
class KavraApiClient;
}
namespace platform {
class Clipboard;
class Share;
}
namespace halvo_pluggable_ui {
class ChatNotifier;
class CurrentContextNotifier;
class DiagramRenderer;
}

namespace halvo_ai_kavra_app::artifacts {

struct ProjectFileServices
{
    std::shared_ptr<const kavra_admin::KavraApiClient> client;
    QPointer<halvo_pluggable_ui::CurrentContextNotifier> currentContext;
    QPointer<halvo_pluggable_ui::ChatNotifier> chat;
    std::shared_ptr<platform::Share> share;
    std::shared_ptr<platform::Clipboard> clipboard;
    // The document's diagrams; none shows a diagram's failure.
    halvo_pluggable_ui::DiagramRenderer *diagrams = nullptr;
};

class ProjectFileDetailScreen;

// Browses one of the operator's document folders one level at a time:
// folders first, then files; a folder opens below, a file as a markdown
// document. The concepts browser also shares a file's text or a folder as a
// ZIP archive.
class ProjectFileBrowser final : public QWidget
{
    Q_OBJECT
public:
    ProjectFileBrowser(ProjectFolder folder, ProjectFileServices services, QString machine,
                       QWidget *parent = nullptr);

    const ProjectFolderSpec &spec() const { return m_spec; }
    const QString &subPath() const { return m_subPath; }
    const std::optional<QList<halvo_base::Json>> &entries() const { return m_entries; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loads.isRunning(); }
    // The path of the folder shown.
    QString absPath() const { return absolutePath(m_spec.root, m_subPath); }

    QCoro::Task<void> loadDir();
    void enter(const QString &name);
    void goUp();
    QCoro::Task<void> openFile(QString name);
    QCoro::Task<void> shareFile(QString name, QWidget *anchor);
    QCoro::Task<void> shareFolder(QString name, QWidget *anchor);

signals:
    // After every listing that changed what is shown.
    void listed();
    void detailOpened(ProjectFileDetailScreen *detail);
    // After a share was handed on or failed.
    void shareFinished();

private:
    void showHeader();
    void showBody();

    ProjectFolderSpec m_spec;
    ProjectFileServices m_services;
    QString m_machine;
    QString m_subPath;
    std::optional<QList<halvo_base::Json>> m_entries;
    std::optional<QString> m_error;
    halvo_pluggable_ui::LatestLoad m_loads;
    QToolButton *m_back = nullptr;
    QLabel *m_pathLabel = nullptr;
    QToolButton *m_reload = nullptr;
    QWidget *m_reloadSpinner = nullptr;
    QStackedWidget *m_body = nullptr;
};

// One document of a folder with its table of contents. While it is open the
// current context names it, so that chat messages carry it along.
class ProjectFileDetailScreen final : public QWidget
{
    Q_OBJECT
public:
    // `path`: the full path, or for the to-do folder the path below its root.
    ProjectFileDetailScreen(ProjectFolder folder, ProjectFileServices services, QString title, QString content,
                            QString path, QWidget *parent = nullptr);
    ~ProjectFileDetailScreen() override;

    const QString &fullPath() const { return m_fullPath; }
    const QString &content() const { return m_content; }

signals:
    void contextPatched();

private:
    void patchContext();

    ProjectFolderSpec m_spec;
    ProjectFileServices m_services;
    QString m_title;
    QString m_content;
    QString m_fullPath;
    bool m_patched = false;
};

} // namespace halvo_ai_kavra_app::artifacts
