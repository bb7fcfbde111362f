#include "chat_test_admin/views/tts_cache_view.h"

#include "chat_test_admin/models/chat_test_texts.h"
#include "chat_test_admin/services/captured_outcome.h"
#include "chat_test_admin/services/tts_cache_client.h"
#include "chat_test_admin/views/chat_test_widgets.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "kavra_admin/views/fleet_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace chat_test_admin {

using namespace halvo_pluggable_ui;
using kavra_admin::FleetLoadState;
using kavra_admin::FleetRowList;
using kavra_admin::FleetTile;

TtsCacheView::TtsCacheView(const QString &ttsBaseUrl, const QString &ttsApiKey, QWidget *parent)
    : QWidget(parent)
    , m_client(std::make_shared<TtsCacheClient>(ttsBaseUrl, ttsApiKey))
{
    setObjectName(u"ttsCacheView"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *toolbar = new ChatTestToolbar(u"TTS Cache"_qs, this);
    m_filter = new SegmentedControl(localeSegments(), m_locale, toolbar);
    m_filter->setObjectName(u"localeFilter"_qs);
    connect(m_filter, &SegmentedControl::valueChanged, this, [this](const QString &value) {
        m_locale = value;
        halvo_log::runDetached(load());
    });
    toolbar->row()->addWidget(m_filter);
    toolbar->row()->addStretch(1);
    m_count = new QLabel(toolbar);
    m_count->setObjectName(u"cachedCount"_qs);
    m_count->setFont(smallBodyFont());
    setTextColor(m_count, bubbleScheme().onSurfaceVariant);
    m_count->hide();
    toolbar->row()->addWidget(m_count);
    QToolButton *reload = makeIconButton(u"refreshButton"_qs, MaterialIcon("refresh"), u"Refresh"_qs, {}, 22, toolbar);
    connect(reload, &QToolButton::clicked, this, [this] { halvo_log::runDetached(load()); });
    toolbar->row()->addWidget(reload);
    column->addWidget(toolbar);
    column->addWidget(kavra_admin::fleetDivider(Qt::Horizontal, this));

    m_list = new FleetRowList(u"artifactList"_qs);
    m_state = makeChatTestLoadState(this, u"ttsState"_qs, m_list, u"No cached TTS artifacts"_qs,
                                    [this] { halvo_log::runDetached(load()); });
    column->addWidget(m_state, 1);

    refresh();
    halvo_log::runDetached(load());
}

TtsCacheView::~TtsCacheView() = default;

QCoro::Task<void> TtsCacheView::load()
{
    return runChatTestLoad(
        this, m_load, [this] { return m_client->load(m_locale); },
        [this](auto cache) {
            m_artifacts = std::move(cache.artifacts);
            m_stats = std::move(cache.stats);
        },
        [this] { refresh(); });
}

QWidget *TtsCacheView::makeCard(const halvo_base::Json &artifact, QWidget *parent)
{
    const ColorScheme &scheme = bubbleScheme();
    auto *card = new FleetTile(parent);
    card->setObjectName(u"artifactCard"_qs);
    card->setClickable(false);
    card->setLeading(makeIconLabel(MaterialIcon("audio_file"), scheme.primary, 24));
    const QString title = ttsArtifactTitle(artifact);
    card->setTitle(title, labelFont(QFont::Medium));
    card->title()->setMaximumLines(2);
    card->setSubtitle(ttsArtifactSubtitle(artifact), smallBodyFont(), scheme.onSurfaceVariant);
    QToolButton *play = makeIconButton(u"playButton"_qs, MaterialIcon("play_arrow"), u"Play"_qs, {}, 22, card);
    connect(play, &QToolButton::clicked, this,
            [this] { MessageBar::show(this, u"Audio playback coming soon"_qs, std::chrono::seconds(4)); });
    card->addTrailing(play);
    return card;
}

void TtsCacheView::refresh()
{
    fillChatTestList(m_state, m_list, m_load, m_artifacts,
                     [this](const halvo_base::Json &artifact, QWidget *parent) { return makeCard(artifact, parent); });
    m_count->setVisible(m_stats.has_value());
    if (m_stats)
        m_count->setText(ttsCachedCountText(*m_stats));
    emit stateChanged();
}

QWidget *makeTtsUnavailablePage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(u"ttsUnavailable"_qs);
    auto *column = new QVBoxLayout(page);
    auto *text = new QLabel(u"TTS cache unavailable — configure ttsBaseUrl + ttsApiKey."_qs, page);
    text->setObjectName(u"ttsUnavailableText"_qs);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addStretch(1);
    column->addWidget(text);
    column->addStretch(1);
    return page;
}

} // namespace chat_test_admin
