#include "log_admin/views/log_view_widgets.h"

#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "kavra_admin/views/fleet_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace log_admin {

using namespace halvo_pluggable_ui;

LogServerView::LogServerView(std::shared_ptr<LogApiClient> client, QWidget *parent)
    : QWidget(parent)
    , m_client(std::move(client))
{
}

void showLogMessage(QWidget *anchor, const QString &text, const QColor &background)
{
    MessageBar *bar = MessageBar::show(anchor, text);
    if (!bar || !background.isValid())
        return;
    bar->setStyleSheet(u"QWidget#messageBar { background-color: %1; border-radius: 4px; }"
                       " QWidget#messageBar QLabel { color: #ffffff; }"_qs.arg(cssColor(background)));
}

QColor logLevelColor(const QString &level)
{
    if (level == u"error")
        return kavra_admin::FleetColors::red();
    if (level == u"warn")
        return kavra_admin::FleetColors::orange();
    if (level == u"info")
        return kavra_admin::FleetColors::blue();
    return QColor(0x9E, 0x9E, 0x9E);
}

QWidget *makeLogPlaceholder(MaterialIcon icon, const QString &title, const QString &hint, QWidget *parent)
{
    const ColorScheme &scheme = bubbleScheme();
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    QLabel *mark = makeIconLabel(icon, scheme.outline, 64, page);
    mark->setAlignment(Qt::AlignCenter);
    column->addWidget(mark, 0, Qt::AlignHCenter);
    if (!title.isEmpty()) {
        auto *heading = new PlainLabel(title, page);
        heading->setObjectName(u"placeholderTitle"_qs);
        QFont font = heading->font();
        font.setPixelSize(18);
        font.setWeight(QFont::DemiBold);
        heading->setFont(font);
        heading->setAlignment(Qt::AlignCenter);
        heading->setWordWrap(true);
        column->addSpacing(12);
        column->addWidget(heading);
    }
    if (!hint.isEmpty()) {
        auto *text = new PlainLabel(hint, page);
        text->setObjectName(u"placeholderHint"_qs);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        setTextColor(text, scheme.onSurfaceVariant);
        column->addSpacing(6);
        column->addWidget(text);
    }
    column->addStretch(1);
    return page;
}

QLabel *makeLogChip(const QString &text, bool monospace, const QColor &background, QWidget *parent)
{
    const ColorScheme &scheme = bubbleScheme();
    // A chip longer than its line (a session id) is cut with "…", never past the column.
    auto *chip = new ElidedLabel(text, parent);
    chip->setObjectName(u"logChip"_qs);
    QFont font = monospace ? kavra_admin::fleetMonospaceFont(12) : smallBodyFont();
    chip->setFont(font);
    chip->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QColor fill = background.isValid() ? background : scheme.surfaceContainerHigh;
    chip->setStyleSheet(u"QLabel { background-color: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                        " padding: 3px 8px; }"_qs.arg(cssColor(fill), cssColor(scheme.onSurface),
                                                      cssColor(scheme.outlineVariant)));
    return chip;
}

QLabel *makeLogHeading(const QString &text, QWidget *parent)
{
    auto *heading = new PlainLabel(text, parent);
    QFont font = heading->font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    return heading;
}

QFrame *makeLogTextBox(const QString &text, bool monospace, QWidget *parent)
{
    const ColorScheme &scheme = bubbleScheme();
    auto *box = new QFrame(parent);
    box->setObjectName(u"logTextBox"_qs);
    box->setStyleSheet(u".QFrame { background-color: %1; border: 1px solid %2; border-radius: 8px; }"_qs.arg(
        cssColor(scheme.surfaceContainerLow), cssColor(scheme.outlineVariant)));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    // Long words (JSON values, paths) break inside where a line is too short for them.
    auto *label = new WrappingText(text, box);
    label->setObjectName(u"logText"_qs);
    if (monospace)
        label->setFont(kavra_admin::fleetMonospaceFont(12));
    column->addWidget(label);
    return box;
}

QFrame *makeLogSpanCard(const QString &title, const QString &subtitle, QWidget *parent)
{
    const ColorScheme &scheme = bubbleScheme();
    auto *card = new QFrame(parent);
    card->setObjectName(u"logSpanCard"_qs);
    card->setStyleSheet(u".QFrame { background-color: %1; border: 1px solid %2; border-radius: 10px; }"_qs.arg(
        cssColor(scheme.surfaceContainerLow), cssColor(scheme.outlineVariant)));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(14);
    row->addWidget(makeIconLabel(MaterialIcon("timer"), scheme.primary, 22, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new ElidedLabel(title, card);
    titleLabel->setObjectName(u"spanTitle"_qs);
    QFont titleFont = titleLabel->font();
    titleFont.setWeight(QFont::DemiBold);
    titleLabel->setFont(titleFont);
    texts->addWidget(titleLabel);
    auto *subtitleLabel = new ElidedLabel(subtitle, card);
    subtitleLabel->setObjectName(u"spanSubtitle"_qs);
    subtitleLabel->setFont(smallBodyFont());
    setTextColor(subtitleLabel, scheme.onSurfaceVariant);
    texts->addWidget(subtitleLabel);
    row->addLayout(texts, 1);
    return card;
}

} // namespace log_admin
