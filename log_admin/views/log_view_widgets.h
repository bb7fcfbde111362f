#pragma once

#include "halvo_pluggable_ui/core/material_icons.h"

#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace log_admin {

class LogApiClient;

// A view of the active server's data: it queries through the client it is
// given, which the gate replaces when the server's client is made anew (same
// address, new key or a reload).
class LogServerView : public QWidget
{
    Q_OBJECT
public:
    LogServerView(std::shared_ptr<LogApiClient> client, QWidget *parent);
    void setClient(std::shared_ptr<LogApiClient> client) { m_client = std::move(client); }
    const std::shared_ptr<LogApiClient> &client() const { return m_client; }

private:
    std::shared_ptr<LogApiClient> m_client;
};

// The message colours of the servers page.
struct LogMessageColor
{
    static QColor success() { return QColor(0x2E, 0x7D, 0x32); }
    static QColor failure() { return QColor(0xC6, 0x28, 0x28); }
};

// A short message bar in the window of `anchor`, on `background` (none: the
// default bar).
void showLogMessage(QWidget *anchor, const QString &text, const QColor &background = {});

// Red, orange, blue and grey for "error", "warn", "info", "debug"; grey for
// any other level.
QColor logLevelColor(const QString &level);

// A centred column: a large icon, a title and a muted hint (either may be
// empty), with room above and below.
QWidget *makeLogPlaceholder(halvo_pluggable_ui::MaterialIcon icon, const QString &title, const QString &hint,
                            QWidget *parent);

// A small rounded chip with plain text, monospaced on request.
QLabel *makeLogChip(const QString &text, bool monospace, const QColor &background, QWidget *parent);
// A heading over a section of a detail.
QLabel *makeLogHeading(const QString &text, QWidget *parent);
// Selectable plain text wrapping to its column, monospaced on request, in a
// rounded box.
QFrame *makeLogTextBox(const QString &text, bool monospace, QWidget *parent);
// A card with a leading icon, a title and a muted subtitle.
QFrame *makeLogSpanCard(const QString &title, const QString &subtitle, QWidget *parent);

} // namespace log_admin
