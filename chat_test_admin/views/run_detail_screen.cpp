#include "chat_test_admin/views/run_detail_screen.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "chat_test_admin/models/chat_test_texts.h"
#include "chat_test_admin/services/captured_outcome.h"
#include "chat_test_admin/services/chat_test_api_client.h"
#include "chat_test_admin/views/chat_test_widgets.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "kavra_admin/views/fleet_widgets.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace chat_test_admin {

using namespace halvo_pluggable_ui;

namespace {

// Texts inside the light event bubbles stay dark in either theme.
const QColor kBubbleText(0x1F, 0x1F, 0x1F);
const QColor kBubbleMuted(0x60, 0x60, 0x60);

QLabel *detailLabel(const QString &text, int pixelSize, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    if (color.isValid())
        setTextColor(label, color);
    return label;
}

QLabel *panelCaption(const QString &text, QWidget *parent)
{
    QLabel *label = detailLabel(text, 15, {}, parent);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// A filled circle of the direction's colour.
class EventDot final : public QWidget
{
public:
    EventDot(const QColor &color, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
    {
        setObjectName(u"eventDot"_qs);
        setProperty("dotColor", color.name(QColor::HexRgb).toUpper());
        setFixedSize(8, 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

QWidget *eventRow(const RunEvent &event, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(u"eventRow"_qs);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 4, 12, 4);
    line->setSpacing(8);

    QLabel *offset = detailLabel(event.offsetDisplay(), 11, chatTestOutlineColor(), row);
    offset->setObjectName(u"eventOffset"_qs);
    offset->setFont(kavra_admin::fleetMonospaceFont(11));
    offset->setFixedWidth(60);
    offset->setAlignment(Qt::AlignRight | Qt::AlignTop);
    offset->setContentsMargins(0, 8, 0, 0);
    line->addWidget(offset, 0, Qt::AlignTop);
    auto *dotColumn = new QVBoxLayout;
    dotColumn->setContentsMargins(0, 12, 0, 0);
    dotColumn->addWidget(new EventDot(chatTestColor(eventDotColorName(event.direction)), row));
    dotColumn->addStretch(1);
    line->addLayout(dotColumn);

    const QColor background = chatTestColor(eventBubbleColorName(event.direction));
    auto *bubble = new QFrame(row);
    bubble->setObjectName(u"eventBubble"_qs);
    bubble->setStyleSheet(u"QFrame#eventBubble { background-color: %1; border-radius: 8px; }"_qs.arg(background.name()));
    bubble->setProperty("bubbleColor", background.name(QColor::HexRgb).toUpper());
    auto *content = new QVBoxLayout(bubble);
    content->setContentsMargins(10, 8, 10, 8);
    content->setSpacing(4);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    QLabel *direction = detailLabel(directionLabel(event.direction), 12, kBubbleText, bubble);
    direction->setObjectName(u"eventDirection"_qs);
    QFont bold = direction->font();
    bold.setBold(true);
    direction->setFont(bold);
    header->addWidget(direction);
    QLabel *type = detailLabel(event.eventTypeLabel(), 12, kBubbleMuted, bubble);
    type->setObjectName(u"eventType"_qs);
    header->addWidget(type);
    if (event.fileName) {
        header->addWidget(makeIconLabel(MaterialIcon("attach_file"), kBubbleMuted, 14, bubble));
        QLabel *file = detailLabel(*event.fileName, 11, kBubbleMuted, bubble);
        file->setObjectName(u"eventFile"_qs);
        header->addWidget(file);
    }
    header->addStretch(1);
    content->addLayout(header);
    if (event.text && !event.text->isEmpty()) {
        QLabel *text = detailLabel(cutWithDots(*event.text, 200), 13, kBubbleText, bubble);
        text->setObjectName(u"eventText"_qs);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        content->addWidget(text);
    }
    if (event.transcript) {
        QLabel *transcript = detailLabel(u"Transcript: "_qs + *event.transcript, 12, kBubbleMuted, bubble);
        transcript->setObjectName(u"eventTranscript"_qs);
        QFont italic = transcript->font();
        italic.setItalic(true);
        transcript->setFont(italic);
        transcript->setWordWrap(true);
        transcript->setTextInteractionFlags(Qt::TextSelectableByMouse);
        content->addWidget(transcript);
    }
    line->addWidget(bubble, 1);
    return row;
}

QScrollArea *detailScroll(const QString &name, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

QWidget *centredPage(QWidget *inner, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    column->addWidget(inner, 0, halvo_pluggable_ui::centringOf(inner));
    column->addStretch(1);
    return page;
}

} // namespace

ScoreBar::ScoreBar(const QString &label, double score, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_score(score)
{
    setObjectName(u"scoreBar_"_qs + label);
    setAccessibleName(label + u' ' + scoreValueText(score));
    setFixedHeight(32);
    setMinimumWidth(120);
}

QColor ScoreBar::barColor() const
{
    return chatTestColor(scoreColorName(m_score));
}

void ScoreBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = this->font();
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect textRect(0, 0, width(), 18);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, m_label);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.drawText(textRect, Qt::AlignRight | Qt::AlignVCenter, scoreValueText(m_score));

    const QRectF track(0, 22, width(), 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(bubbleScheme().surfaceContainerHighest);
    painter.drawRoundedRect(track, 3, 3);
    const double share = std::clamp(m_score, 0.0, 1.0);
    if (share > 0) {
        QRectF filled = track;
        filled.setWidth(track.width() * share);
        painter.setBrush(barColor());
        painter.drawRoundedRect(filled, 3, 3);
    }
}

RunDetailScreen::RunDetailScreen(std::shared_ptr<const ChatTestApiClient> client, QWidget *parent)
    : QWidget(parent)
    , m_client(std::move(client))
{
    setObjectName(u"runDetailScreen"_qs);
    const ColorScheme &scheme = bubbleScheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *toolbar = new ChatTestToolbar(u"Run Detail"_qs, this);
    m_runId = new QLineEdit(toolbar);
    m_runId->setObjectName(u"runIdField"_qs);
    m_runId->setPlaceholderText(u"Enter Run ID"_qs);
    m_runId->setAccessibleName(u"Run ID"_qs);
    m_runId->setFixedWidth(300);
    halvo_pluggable_ui::markAsSearchField(m_runId);
    QAction *search = m_runId->addAction(materialQIcon(MaterialIcon("search"), scheme.onSurfaceVariant, 20),
                                         QLineEdit::TrailingPosition);
    search->setObjectName(u"searchRun"_qs);
    search->setToolTip(u"Search"_qs);
    connect(search, &QAction::triggered, this, [this] { halvo_log::runDetached(submit()); });
    connect(m_runId, &QLineEdit::returnPressed, this, [this] { halvo_log::runDetached(submit()); });
    toolbar->row()->addWidget(m_runId);
    toolbar->row()->addStretch(1);
    column->addWidget(toolbar);
    column->addWidget(kavra_admin::fleetDivider(Qt::Horizontal, this));

    m_body = new QStackedWidget(this);
    auto *ring = new ProgressRing(32, 3.0, this);
    ring->setColor(scheme.primary);
    m_loadingPage = centredPage(ring, m_body);
    m_loadingPage->setObjectName(u"loadingState"_qs);
    m_body->addWidget(m_loadingPage);

    m_errorText = detailLabel({}, 14, scheme.error, this);
    m_errorText->setObjectName(u"errorText"_qs);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QWidget *errorPage = centredPage(m_errorText, m_body);
    errorPage->setObjectName(u"errorState"_qs);
    halvo_pluggable_ui::markAsFailureDisplay(errorPage);
    m_body->addWidget(errorPage);

    QLabel *hint = detailLabel(u"Enter a Run ID to view details"_qs, 14, scheme.outline, this);
    hint->setObjectName(u"hintText"_qs);
    m_hintPage = centredPage(hint, m_body);
    m_hintPage->setObjectName(u"hintState"_qs);
    m_body->addWidget(m_hintPage);

    m_content = new QWidget(m_body);
    m_content->setObjectName(u"runContent"_qs);
    auto *split = new QHBoxLayout(m_content);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);
    m_timeline = detailScroll(u"timeline"_qs, m_content);
    // Its rows' height follows their width: near the height that needs the
    // scroll bar, a bar shown as needed kept the rows at the width without
    // it, under the bar. Always shown, it leaves the rows one width.
    m_timeline->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    split->addWidget(m_timeline, 1);
    split->addWidget(kavra_admin::fleetDivider(Qt::Vertical, m_content));
    m_panel = detailScroll(u"evaluationPanel"_qs, m_content);
    m_panel->setFixedWidth(300);
    split->addWidget(m_panel);
    m_body->addWidget(m_content);
    column->addWidget(m_body, 1);

    refresh();
}

QCoro::Task<void> RunDetailScreen::open(QString runId)
{
    m_runId->setText(runId);
    co_await submit();
}

QCoro::Task<void> RunDetailScreen::submit()
{
    const QString runId = m_runId->text().trimmed();
    if (runId.isEmpty())
        co_return;
    const halvo_pluggable_ui::LoadTicket load = m_loads.start(this);
    m_loading = true;
    m_error.reset();
    refresh();
    // The events, then the evaluation: either failing fails the load.
    const auto both = [](std::shared_ptr<const ChatTestApiClient> client,
                         QString id) -> QCoro::Task<std::pair<QList<RunEvent>, std::optional<RunEvaluation>>> {
        QList<RunEvent> events = co_await client->listEvents(id);
        std::optional<RunEvaluation> evaluation = co_await client->getEvaluation(id);
        co_return std::pair{std::move(events), std::move(evaluation)};
    };
    auto outcome = co_await captureOutcome(both(m_client, runId));
    // Dropped when the screen is gone or a newer load has started.
    if (!load)
        co_return;
    m_loading = false;
    m_error = outcome.error;
    if (outcome.value) {
        m_events = std::move(outcome.value->first);
        m_evaluation = std::move(outcome.value->second);
    }
    refresh();
}

void RunDetailScreen::fillTimeline()
{
    auto *rows = new QWidget;
    rows->setObjectName(u"timelineRows"_qs);
    auto *list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 8, 0, 8);
    list->setSpacing(2);
    for (const RunEvent &event : *m_events)
        list->addWidget(eventRow(event, rows));
    list->addStretch(1);
    m_timeline->setWidget(rows);
}

void RunDetailScreen::fillEvaluation()
{
    auto *panel = new QWidget;
    panel->setObjectName(u"evaluationContent"_qs);
    auto *list = new QVBoxLayout(panel);
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(8);
    list->addWidget(panelCaption(u"Evaluation"_qs, panel));
    if (!m_evaluation) {
        QLabel *none = detailLabel(u"No evaluation yet"_qs, 13, chatTestOutlineColor(), panel);
        none->setObjectName(u"noEvaluation"_qs);
        list->addWidget(none);
    } else {
        const RunEvaluation &evaluation = *m_evaluation;
        if (evaluation.technicalScore)
            list->addWidget(new ScoreBar(u"Technical"_qs, *evaluation.technicalScore, panel));
        if (evaluation.conversationScore)
            list->addWidget(new ScoreBar(u"Conversation"_qs, *evaluation.conversationScore, panel));
        if (evaluation.uxScore)
            list->addWidget(new ScoreBar(u"UX"_qs, *evaluation.uxScore, panel));
        if (const auto composite = evaluation.compositeScore()) {
            list->addWidget(kavra_admin::fleetDivider(Qt::Horizontal, panel));
            list->addWidget(new ScoreBar(u"Composite"_qs, *composite, panel));
        }
        if (evaluation.summary) {
            list->addSpacing(8);
            list->addWidget(panelCaption(u"Summary"_qs, panel));
            QLabel *summary = detailLabel(*evaluation.summary, 13, {}, panel);
            summary->setObjectName(u"evaluationSummary"_qs);
            summary->setWordWrap(true);
            summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
            list->addWidget(summary);
        }
        if (!evaluation.findings.isEmpty()) {
            list->addSpacing(8);
            list->addWidget(panelCaption(u"Findings"_qs, panel));
            for (const QString &finding : evaluation.findings) {
                QLabel *line = detailLabel(u"• "_qs + finding, 12, {}, panel);
                line->setObjectName(u"finding"_qs);
                line->setWordWrap(true);
                list->addWidget(line);
            }
        }
    }
    list->addStretch(1);
    m_panel->setWidget(panel);
}

void RunDetailScreen::refresh()
{
    if (m_loading) {
        m_body->setCurrentWidget(m_loadingPage);
    } else if (m_error) {
        m_errorText->setText(*m_error);
        m_body->setCurrentWidget(m_errorText->parentWidget());
    } else if (!m_events) {
        m_body->setCurrentWidget(m_hintPage);
    } else {
        fillTimeline();
        fillEvaluation();
        m_body->setCurrentWidget(m_content);
    }
    emit stateChanged();
}

} // namespace chat_test_admin
