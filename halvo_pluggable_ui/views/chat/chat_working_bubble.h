#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_base/time/clock.h"

#include <QDateTime>
#include <QTimer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace halvo_pluggable_ui {

// Shows that the agents are busy: a spinning ring, the latest progress text
// and how long the work has been running, recomputed from the clock every
// second while the bubble exists.
class ChatWorkingBubble : public QWidget
{
    Q_OBJECT
public:
    ChatWorkingBubble(const QString &content, const QDateTime &timestamp, const halvo_base::Json &metadata,
                      const halvo_base::Clock &clock = halvo_base::SystemClock::instance(),
                      QWidget *parent = nullptr);

    // A newer version of the progress message: new text and start time.
    void setWorking(const QString &content, const QDateTime &timestamp, const halvo_base::Json &metadata);
    // The running-time line as shown.
    QString elapsedText() const;
    const QTimer &ticker() const { return m_ticker; }

private:
    void refresh();

    const halvo_base::Clock &m_clock;
    QDateTime m_startedAt;
    QString m_content;
    QVBoxLayout *m_textColumn = nullptr;
    QWidget *m_body = nullptr;
    QLabel *m_elapsed = nullptr;
    QTimer m_ticker;
};

} // namespace halvo_pluggable_ui
