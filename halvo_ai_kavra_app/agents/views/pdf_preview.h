#pragma once

#include "halvo_pluggable_ui/core/latest_load.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;

namespace platform {
class Clipboard;
}

namespace halvo_ai_kavra_app {

// One PDF document in the documents tab: its bytes from the loader, a
// private copy "pdfpreview_<name>" in the user's 0700 temporary folder
// (replaced by a later preview of the same name), and its pages drawn by
// the document module. Empty, damaged and unreachable documents end in the
// error view with "Erneut versuchen".
class PdfPreview final : public QWidget
{
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<QByteArray>()>;
    // Where the view of the pages comes and goes (screenshot feedback
    // registers the visible view through it).
    struct ViewHooks
    {
        std::function<void(QWidget *view)> created;
        std::function<void(QWidget *view)> removed;
    };

    PdfPreview(QString path, Loader loader, std::shared_ptr<platform::Clipboard> clipboard, ViewHooks hooks = {},
               QWidget *parent = nullptr);
    ~PdfPreview() override;

    QCoro::Task<void> load();

    const QString &path() const { return m_path; }
    bool isLoading() const { return m_loading; }
    // The private copy once written.
    const std::optional<QString> &file() const { return m_file; }
    const std::optional<QString> &errorText() const { return m_error; }
    QWidget *pageView() const { return m_view; }

signals:
    // After every load, successful or not.
    void loadFinished();

private:
    void showLoading();
    void showError();
    void showFile();
    void dropView();

    QString m_path;
    Loader m_loader;
    std::shared_ptr<platform::Clipboard> m_clipboard;
    ViewHooks m_hooks;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_fileHolder = nullptr;
    QPointer<QWidget> m_view;
    std::optional<QString> m_file;
    std::optional<QString> m_error;
    bool m_loading = true;
    halvo_pluggable_ui::LatestLoad m_loads;
};

} // namespace halvo_ai_kavra_app
