#pragma once

#include <QFrame>
#include <QTimer>

#include <chrono>
#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

namespace kavra_admin {

// A one-line confirmation or failure under a terminal pane or an overlay
// page, with an optional action. It hides after its duration, or stays until
// closed when it has none.
class TmuxStatusLine : public QFrame
{
    Q_OBJECT
public:
    explicit TmuxStatusLine(QWidget *parent = nullptr);

    struct Action
    {
        QString label;
        std::function<void()> run;
    };

    void showMessage(const QString &text, std::chrono::milliseconds duration = std::chrono::seconds(4),
                     bool error = false, Action action = {});
    void dismiss();
    QString text() const;
    bool isError() const { return m_error; }
    // Shown until closed or replaced, not for a while.
    bool staysUntilClosed() const { return isVisible() && !m_timer.isActive(); }
    QPushButton *actionButton() const { return m_action; }

private:
    QLabel *m_text = nullptr;
    QPushButton *m_action = nullptr;
    QToolButton *m_close = nullptr;
    QTimer m_timer;
    std::function<void()> m_run;
    bool m_error = false;
};

} // namespace kavra_admin
