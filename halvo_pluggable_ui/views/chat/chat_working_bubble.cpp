/*
 * Shows running work as a ring beside a column that holds the progress text and a line with the
 * elapsed time. The constructor builds the frame once and then calls setWorking, which later
 * versions of the message use too. The text body is replaced when the text changes, while the
 * elapsed label lives as long as the bubble and is only restyled and moved. Both setWorking and
 * the one-second timer end in refresh, which writes the time line.
 */
#include "halvo_pluggable_ui/views/chat/chat_working_bubble.h"

#include "halvo_pluggable_ui/chat/bubble_text.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/chat/collapsible_bubble_content.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/markdown_view.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace halvo_pluggable_ui {

ChatWorkingBubble::ChatWorkingBubble(const QString &content, const QDateTime &timestamp,
                                     const halvo_base::Json &metadata, const halvo_base::Clock &clock,
                                     QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
{
    setObjectName(u"workingBubble"_qs);
    const ColorScheme &scheme = bubbleScheme();
    // A scheme may come without a tertiary colour; the ring and the border then take secondary.
    const QColor accent = scheme.tertiary.isValid() ? scheme.tertiary : scheme.secondary;

    QFrame *box = makeAgentBubbleRow(this, MaterialIcon("smart_toy"), scheme.tertiaryContainer,
                                     scheme.onTertiaryContainer, withAlpha(scheme.tertiaryContainer, 0.45),
                                     withAlpha(accent, 0.5));
    auto *inner = new QHBoxLayout(box);
    inner->setContentsMargins(12, 10, 12, 10);
    inner->setSpacing(10);
    auto *ring = new ProgressRing(16, 2.5, box);
    ring->setColor(accent);
    inner->addWidget(ring, 0, Qt::AlignTop);
    m_textColumn = new QVBoxLayout;
    m_textColumn->setSpacing(2);
    inner->addLayout(m_textColumn, 1);
    // Has to exist before setWorking runs, which styles it, adds it to the column and finds the
    // box through its parent.
    m_elapsed = new PlainLabel(box);
    m_elapsed->setObjectName(u"elapsed"_qs);

    setWorking(content, timestamp, metadata);
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &ChatWorkingBubble::refresh);
    m_ticker.start();
}

void ChatWorkingBubble::setWorking(const QString &content, const QDateTime &timestamp,
                                   const halvo_base::Json &metadata)
{
    m_startedAt = workingStartedAt(metadata, timestamp);
    const QString text = content.trimmed();
    // The test for a missing body lets the first call through even when the text is empty and so
    // equals the initial m_content; otherwise the elapsed label would not get into the layout. An
    // unchanged text keeps its body, and with it the folded or unfolded state.
    if (text != m_content || !m_body) {
        m_content = text;
        delete m_body;
        m_body = nullptr;
        const ColorScheme &scheme = bubbleScheme();
        if (!text.isEmpty()) {
            m_body = new CollapsibleBubbleContent(
                text,
                [color = scheme.onTertiaryContainer](QWidget *parent, const QString &shown) -> QWidget * {
                    // The colour is captured by value because the body calls this builder again
                    // each time it is folded or unfolded.
                    return makeBubbleMarkdown(shown, color, QApplication::font(), false, parent);
                },
                scheme.onTertiaryContainer, m_elapsed->parentWidget());
            m_body->setObjectName(u"workingText"_qs);
            m_textColumn->insertWidget(0, m_body);
            m_elapsed->setFont(smallBodyFont());
            m_elapsed->setStyleSheet(u"color: rgba(%1,%2,%3,0.8);"_qs.arg(scheme.onTertiaryContainer.red())
                                         .arg(scheme.onTertiaryContainer.green())
                                         .arg(scheme.onTertiaryContainer.blue()));
        } else {
            m_elapsed->setFont(QApplication::font());
            // Drops the tint that an earlier version with text may have left on the label.
            m_elapsed->setStyleSheet({});
        }
        // Adding the label again moves it to the end of the column, below a new body.
        m_textColumn->addWidget(m_elapsed);
    }
    refresh();
}

QString ChatWorkingBubble::elapsedText() const
{
    return m_elapsed->text();
}

void ChatWorkingBubble::refresh()
{
    // Taking the difference from the clock keeps late or missed ticks from adding up. A start at
    // 12:00:00 read at 12:01:05 passes 65 seconds on to formatElapsed.
    const QString elapsed = formatElapsed(m_startedAt.secsTo(m_clock.now()));
    m_elapsed->setText(m_content.isEmpty() ? u"Verarbeite… · läuft seit "_qs + elapsed
                                           : u"läuft seit "_qs + elapsed);
}

} // namespace halvo_pluggable_ui
