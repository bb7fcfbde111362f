#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_log/models/caught_error.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace platform {
class Clipboard;
}

namespace halvo_log_views {

class ErrorCodeRow;

// Takes the place of content that failed to load: an error icon, the
// message followed by the error's words, the error code, "Erneut versuchen" when a retry operation is
// given, and the support details behind a toggle; its own texts in the
// language of the page it is on. When first shown it makes
// its error code and logs the error once; new inputs keep the code and log
// nothing more.
class InlineErrorView final : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        QString message;
        halvo_log::CaughtError error;
        // Dotted source of the log entry ("screen_agent.agents_load").
        QString tag;
        halvo_base::Json extra;
        std::function<void()> onRetry;
        std::optional<QString> stack;
    };

    InlineErrorView(Inputs inputs, std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent = nullptr);
    ~InlineErrorView() override;

    void setInputs(Inputs inputs);

    // Empty until the view is first shown.
    const QString &errorCode() const { return m_code; }
    bool detailsExpanded() const { return m_expanded; }
    // The details as shown and copied, with the current time.
    QString detailsBlock() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    // The message and the error's words, and its own button texts, in the
    // language of the page.
    void showMessage();
    void setExpanded(bool expanded);

    Inputs m_inputs;
    std::shared_ptr<platform::Clipboard> m_clipboard;
    QString m_code;
    bool m_reported = false;
    bool m_expanded = false;

    QLabel *m_message = nullptr;
    ErrorCodeRow *m_codeRow = nullptr;
    QVBoxLayout *m_column = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_toggle = nullptr;
    QFrame *m_detailsPanel = nullptr;
    QLabel *m_details = nullptr;
};

} // namespace halvo_log_views
