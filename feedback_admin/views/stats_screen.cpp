#include "feedback_admin/views/stats_screen.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "feedback_admin/services/feedback_api_client.h"
#include "feedback_admin/services/feedback_api_exception.h"
#include "feedback_admin/views/report_status_badge.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "kavra_admin/views/fleet_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace feedback_admin {

using halvo_pluggable_ui::ColorScheme;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::bubbleScheme;

namespace {

// Cards of one width, wrapped onto as many lines as the width needs, each
// line centred.
class CentredCards : public QWidget
{
public:
    static constexpr int kGap = 12;

    CentredCards(const QList<QWidget *> &cards, QWidget *parent)
        : QWidget(parent)
        , m_cards(cards)
    {
        for (QWidget *card : m_cards)
            card->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override
    {
        const int count = int(m_cards.size());
        const int width = count * cardSize().width() + std::max(0, count - 1) * kGap;
        return {width, arrange(width, false)};
    }
    QSize minimumSizeHint() const override { return {cardSize().width(), arrange(cardSize().width(), false)}; }

protected:
    void resizeEvent(QResizeEvent *) override { arrange(width(), true); }

private:
    QSize cardSize() const
    {
        QSize size(180, 0);
        for (QWidget *card : m_cards)
            size.setHeight(std::max(size.height(), card->sizeHint().height()));
        return size;
    }

    int arrange(int width, bool apply) const
    {
        if (m_cards.isEmpty())
            return 0;
        const QSize card = cardSize();
        const int perLine = std::max(1, (width + kGap) / (card.width() + kGap));
        const int count = int(m_cards.size());
        int y = 0;
        for (int first = 0; first < count; first += perLine) {
            const int inLine = std::min(perLine, count - first);
            const int lineWidth = inLine * card.width() + (inLine - 1) * kGap;
            int x = std::max(0, (width - lineWidth) / 2);
            for (int i = first; i < first + inLine; ++i) {
                if (apply)
                    m_cards.at(i)->setGeometry(QRect(QPoint(x, y), card));
                x += card.width() + kGap;
            }
            y += card.height() + kGap;
        }
        return y - kGap;
    }

    QList<QWidget *> m_cards;
};

QWidget *centredCards(const QList<QWidget *> &cards, QWidget *parent)
{
    return new CentredCards(cards, parent);
}

} // namespace

StatCard::StatCard(MaterialIcon icon, const QString &label, qint64 value, const QColor &color, QWidget *parent)
    : QFrame(parent)
    , m_label(label)
{
    setObjectName(u"statCard"_qs);
    setFixedWidth(180);
    const ColorScheme &scheme = bubbleScheme();
    halvo_pluggable_ui::setBubbleBoxColors(this, scheme.surfaceContainerLow, scheme.outlineVariant, 12);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 16, 12, 16);
    column->setSpacing(6);
    column->addWidget(halvo_pluggable_ui::makeIconLabel(icon, color, 36, this), 0, Qt::AlignHCenter);
    m_value = new QLabel(QString::number(value), this);
    m_value->setObjectName(u"statValue"_qs);
    QFont big = m_value->font();
    big.setPixelSize(30);
    big.setBold(true);
    m_value->setFont(big);
    halvo_pluggable_ui::setTextColor(m_value, color);
    column->addWidget(m_value, 0, Qt::AlignHCenter);
    auto *caption = new QLabel(label, this);
    caption->setObjectName(u"statLabel"_qs);
    column->addWidget(caption, 0, Qt::AlignHCenter);
}

QString StatCard::valueText() const
{
    return m_value->text();
}

FeedbackStatsScreen::FeedbackStatsScreen(std::shared_ptr<const FeedbackApiClient> client, QWidget *parent)
    : QWidget(parent)
    , m_client(std::move(client))
{
    setObjectName(u"feedbackStats"_qs);
    const ColorScheme &scheme = bubbleScheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 8, 8, 8);
    auto *title = new QLabel(u"Overview"_qs, this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    QToolButton *reload = halvo_pluggable_ui::makeIconButton(u"refreshStats"_qs, MaterialIcon("refresh"),
                                                            u"Refresh"_qs, QColor(), 22, this);
    connect(reload, &QToolButton::clicked, this, [this] { halvo_log::runDetached(load()); });
    header->addWidget(reload);
    column->addLayout(header);
    column->addWidget(kavra_admin::fleetDivider(Qt::Horizontal, this));

    m_body = new QStackedWidget(this);
    m_progress = new QWidget(m_body);
    auto *progress = new QVBoxLayout(m_progress);
    progress->addWidget(new halvo_pluggable_ui::ProgressRing(32, 3.0, m_progress), 0, Qt::AlignCenter);
    m_body->addWidget(m_progress);

    m_failure = new QWidget(m_body);
    halvo_pluggable_ui::markAsFailureDisplay(m_failure);
    auto *failure = new QVBoxLayout(m_failure);
    failure->addStretch(1);
    failure->addWidget(halvo_pluggable_ui::makeIconLabel(MaterialIcon("error_outline"), scheme.error, 48, m_failure),
                       0, Qt::AlignHCenter);
    m_errorText = new halvo_pluggable_ui::PlainLabel(m_failure);
    m_errorText->setObjectName(u"statsError"_qs);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    halvo_pluggable_ui::setTextColor(m_errorText, scheme.error);
    failure->addWidget(m_errorText);
    QPushButton *retry = halvo_pluggable_ui::makeOutlinedButton(u"retryStats"_qs, MaterialIcon("refresh"),
                                                               u"Retry"_qs, m_failure);
    connect(retry, &QPushButton::clicked, this, [this] { halvo_log::runDetached(load()); });
    failure->addWidget(retry, 0, Qt::AlignHCenter);
    failure->addStretch(1);
    m_body->addWidget(m_failure);
    column->addWidget(m_body, 1);
    refresh();
    halvo_log::runDetached(load());
}

QCoro::Task<void> FeedbackStatsScreen::load()
{
    const halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    m_loading = true;
    m_error.reset();
    refresh();
    const std::shared_ptr<const FeedbackApiClient> client = m_client;
    std::optional<FeedbackStats> stats;
    std::optional<QString> failure;
    try {
        stats = co_await client->getStats();
    } catch (...) {
        failure = feedbackErrorText(std::current_exception());
    }
    if (!ticket)
        co_return;
    if (stats)
        m_stats = stats;
    m_error = failure;
    m_loading = false;
    refresh();
}

void FeedbackStatsScreen::refresh()
{
    if (m_loading) {
        m_body->setCurrentWidget(m_progress);
    } else if (m_error) {
        m_errorText->setText(*m_error);
        m_body->setCurrentWidget(m_failure);
    } else if (m_stats) {
        if (m_content)
            m_content->deleteLater();
        m_content = buildStats(*m_stats);
        m_body->addWidget(m_content);
        m_body->setCurrentWidget(m_content);
    }
    emit stateChanged();
}

QWidget *FeedbackStatsScreen::buildStats(const FeedbackStats &stats)
{
    auto *scroll = new QScrollArea(m_body);
    scroll->setObjectName(u"statsContent"_qs);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget(scroll);
    auto *outer = new QHBoxLayout(page);
    outer->addStretch(1);
    auto *inner = new QWidget(page);
    inner->setMaximumWidth(kMaxColumnWidth);
    inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    outer->addWidget(inner, 100);
    outer->addStretch(1);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(8, 16, 8, 16);
    column->setSpacing(16);

    const QList<QWidget *> totals{
        new StatCard(MaterialIcon("description"), u"Total Reports"_qs, stats.totalReports, QColor(0x21, 0x96, 0xF3)),
        new StatCard(MaterialIcon("check_circle"), u"Submitted"_qs, stats.submittedReports, QColor(0x43, 0xA0, 0x47)),
        new StatCard(MaterialIcon("radio_button_unchecked"), u"Drafts"_qs, stats.drafts(), QColor(0x9E, 0x9E, 0x9E)),
        new StatCard(MaterialIcon("photo_library"), u"Screenshots"_qs, stats.totalScreenshots,
                     QColor(0x8E, 0x24, 0xAA))};
    QWidget *totalCards = centredCards(totals, inner);
    totalCards->setObjectName(u"totalCards"_qs);
    column->addWidget(totalCards);

    if (!stats.byStatus.isEmpty()) {
        auto *heading = new QLabel(u"By Status"_qs, inner);
        heading->setObjectName(u"byStatusHeading"_qs);
        QFont font = heading->font();
        font.setPixelSize(16);
        font.setWeight(QFont::DemiBold);
        heading->setFont(font);
        column->addWidget(heading);
        QList<QWidget *> cards;
        for (ReportStatus status : reviewStatuses()) {
            const QString wire = reportStatusWire(status);
            if (!stats.byStatus.contains(wire))
                continue;
            cards.append(new StatCard(reportStatusInfo(status).icon, reportStatusLabel(status),
                                      stats.byStatus.value(wire), reportStatusColor(status)));
        }
        QWidget *statusCards = centredCards(cards, inner);
        statusCards->setObjectName(u"statusCards"_qs);
        column->addWidget(statusCards);
    }
    column->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

} // namespace feedback_admin
