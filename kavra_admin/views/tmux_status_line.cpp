/*
 * Shows one message at a time in a coloured bar with an optional action button and a close button.
 * showMessage fills and colours the widgets and starts the timer; the timeout, the close button
 * and the action button all end in dismiss, which hides the bar. Nothing is queued: a new message
 * replaces the old one in place.
 */
#include "kavra_admin/views/tmux_status_line.h"

#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace kavra_admin {

using namespace halvo_pluggable_ui;

TmuxStatusLine::TmuxStatusLine(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(u"statusLine"_qs);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 4, 4);
    row->setSpacing(8);
    m_text = new QLabel(this);
    m_text->setObjectName(u"statusText"_qs);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_text, 1);
    m_action = new QPushButton(this);
    m_action->setObjectName(u"statusAction"_qs);
    m_action->setFlat(true);
    m_action->hide();
    row->addWidget(m_action);
    m_close = new QToolButton(this);
    m_close->setObjectName(u"statusClose"_qs);
    m_close->setToolTip(u"Schliessen"_qs);
    m_close->setAccessibleName(u"Schliessen"_qs);
    m_close->setAutoRaise(true);
    row->addWidget(m_close);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TmuxStatusLine::dismiss);
    connect(m_close, &QToolButton::clicked, this, &TmuxStatusLine::dismiss);
    // The callback is copied first because dismiss clears m_run. It runs after the bar is hidden,
    // so a message it shows itself stays up instead of being dismissed straight away.
    connect(m_action, &QPushButton::clicked, this, [this] {
        const auto run = m_run;
        dismiss();
        if (run)
            run();
    });
    // Hidden explicitly, so that showing the parent does not bring up an empty bar.
    hide();
}

void TmuxStatusLine::showMessage(const QString &text, std::chrono::milliseconds duration, bool error, Action action)
{
    const ColorScheme &scheme = bubbleScheme();
    m_error = error;
    m_text->setText(text);
    const QColor background = error ? scheme.error : scheme.inverseSurface;
    const QColor foreground = error ? scheme.onError : scheme.inverseOnSurface;
    fillBackground(this, background);
    setTextColor(m_text, foreground);
    m_close->setIcon(materialQIcon(MaterialIcon("close"), foreground, 18));
    m_run = std::move(action.run);
    m_action->setText(action.label);
    m_action->setVisible(!action.label.isEmpty());
    setTextColor(m_action, error ? scheme.onError : scheme.inversePrimary);
    // Stopped even when no new duration follows; otherwise the time left from the previous message
    // would hide this one. A duration of zero or less leaves the message up until it is closed or
    // replaced.
    m_timer.stop();
    if (duration.count() > 0)
        m_timer.start(duration);
    show();
}

void TmuxStatusLine::dismiss()
{
    m_timer.stop();
    m_run = nullptr;
    hide();
}

QString TmuxStatusLine::text() const
{
    // The label keeps its text after dismiss, so the hidden state decides. isHidden, unlike
    // isVisible, still reports the message while only a parent is not shown.
    return isHidden() ? QString() : m_text->text();
}

} // namespace kavra_admin
