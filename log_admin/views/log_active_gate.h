#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace log_admin {

class LogApiClient;
class LogConnectionManager;
class LogServerView;

// Stands in front of a view of the active server's data: while a server is
// active it shows the view built for that server's client (made anew only
// when the server's address changes), else a placeholder that says what to
// do in "Log Servers".
class LogActiveGate final : public QWidget
{
    Q_OBJECT
public:
    using ViewBuilder = std::function<LogServerView *(std::shared_ptr<LogApiClient>, QWidget *parent)>;

    LogActiveGate(LogConnectionManager *manager, ViewBuilder builder, QWidget *parent = nullptr);

    // The view shown, or null while the placeholder is.
    LogServerView *view() const { return m_view; }

private:
    void rebuild();

    QPointer<LogConnectionManager> m_manager;
    ViewBuilder m_builder;
    QPointer<LogServerView> m_view;
    QPointer<QWidget> m_placeholder;
    QString m_viewUrl;
    int m_placeholderKind = -1;
};

} // namespace log_admin
