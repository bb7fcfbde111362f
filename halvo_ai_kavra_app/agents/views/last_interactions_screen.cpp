/*
 * Shows the operator's recorded interactions as a filterable list and opens a detail sheet from
 * which an entry can be handed to the concierge. A load fetches and deduplicates the entries,
 * keeps them in the screen's state and has the body built anew from it; a filter click changes
 * only the hidden sources and rebuilds. Pictures in rows and sheets fetch themselves. Hand-offs
 * run as detached coroutines that may outlive their sheet, so what they have under way is kept in
 * one shared object, keyed by the hand-off text, which each open sheet watches.
 */
#include "halvo_ai_kavra_app/agents/views/last_interactions_screen.h"
#include "halvo_log/services/error_reporter.h"

#include "halvo_base/text/count_text.h"
#include "halvo_pluggable_ui/views/chat/chat_attachment_views.h"

#include "halvo_ai_kavra_app/agents/models/operator_activity.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/coordinator/state/send_again.h"
#include "halvo_ai_kavra_app/preferences/services/chat_history_service.h"
#include "halvo_ai_kavra_app/voice/views/media_preview_screen.h"
#include "halvo_base/time/local_zone.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/global_error_handlers.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/chat/chat_image_loader.h"
#include "halvo_pluggable_ui/views/kit/chip_strip.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/flow_layout.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/pull_to_refresh.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>

#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_base::readString;
using halvo_pluggable_ui::MaterialIcon;
namespace activity = operator_activity;

namespace {

// Written as 0xAARRGGBB. They are read with QColor::fromRgba, which takes the alpha byte too, so
// the leading FF is needed for an opaque colour: 0xFF4CAF50 is red 76, green 175, blue 80.
constexpr QRgb kChipGreen = 0xFF4CAF50;
constexpr QRgb kChipRed = 0xFFF44336;
constexpr QRgb kChipIndigo = 0xFF3F51B5;

// A picture fetched through the fleet's image loader, cropped to fill its
// box with rounded corners: a progress circle while it loads, a box with a
// broken-image icon when it fails. A click opens the media preview.
class RemoteImage final : public QWidget
{
public:
    // How a failed fetch is told: in words under the icon where the box has
    // room for them, else (a thumbnail in a row, whose sheet says it) as the
    // icon's tooltip.
    enum class Failure { inWords, asTooltip };

    // Creating the widget starts the one fetch it ever makes; there is no reload, and a rebuilt
    // list makes new widgets. The services are copied, so the picture does not depend on the
    // screen's own copy. The object name set here is a default that the rows and the sheet
    // replace.
    RemoteImage(QString url, const LastInteractionsServices &services, int brokenIconSize, Failure failure,
                QWidget *parent)
        : QWidget(parent)
        , m_url(std::move(url))
        , m_services(services)
        , m_brokenIconSize(brokenIconSize)
        , m_failure(failure)
    {
        setObjectName(u"remoteImage"_qs);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(activity::attachmentFileName(m_url));
        // Has to exist before fetch() is called: the coroutine starts at once, and without an
        // image loader it never suspends and hides the ring while still inside this constructor.
        m_spinner = new halvo_pluggable_ui::ProgressRing(20, 2.0, this);
        halvo_log::runDetached(fetch());
    }

    bool failed() const { return m_failed; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 6, 6);
        painter.setClipPath(clip);
        const auto &scheme = halvo_pluggable_ui::shellScheme();
        if (!m_image.isNull()) {
            // The picture is scaled until it covers the box and then centred, so the surplus falls
            // outside the clip. A 200x100 picture in a 72x72 box becomes 144x72 and is drawn from
            // x = -36, which cuts 36 pixels off either side.
            const QSize scaled = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRect target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                               scaled.height());
            painter.drawImage(target, m_image);
            return;
        }
        painter.fillRect(rect(), scheme.surfaceContainerHighest);
        // The icon is painted only in the tooltip variant. Once sayFailure() has made the labels,
        // the icon is one of them, and painting it here as well would show it twice.
        if (m_failed && !m_words) {
            painter.setFont(halvo_pluggable_ui::materialIconFont(m_brokenIconSize));
            painter.setPen(scheme.onSurfaceVariant);
            painter.drawText(rect(), Qt::AlignCenter,
                             halvo_pluggable_ui::materialIconText(MaterialIcon("broken_image")));
        }
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press that is dragged off the picture before the release does not count as a click,
        // and neither does a button other than the left.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
        // Accepted even without an image loader. Qt hands an ignored mouse event on to the parent,
        // so a click on a thumbnail would otherwise also reach the row around it and open the
        // detail sheet.
        event->accept();
        if (m_services.images)
            halvo_log::runDetached(openMediaPreview(window(), m_services.images, m_services.fileDialogs, m_url));
    }
    // Taken here for the same reason as the release: an ignored press would travel on to the row.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

private:
    // Runs once, from the constructor. The widget can be deleted during either wait, as happens
    // when the list is rebuilt, so members are touched after a co_await only once `self` has been
    // checked.
    QCoro::Task<void> fetch()
    {
        QPointer self(this);
        std::optional<QByteArray> bytes;
        // With no loader `bytes` stays empty and the code below ends in the failure display, just
        // as after a fetch that brought nothing.
        if (QPointer<halvo_pluggable_ui::ChatImageLoader> images = m_services.images) {
            const QUrl url(m_url);
            bytes = co_await images->fetch(url);
        }
        // Decoded off the UI thread, at full size: the picture covers the
        // tile and is cut, not fitted.
        QImage image;
        if (bytes && self)
            image = co_await halvo_pluggable_ui::decodeImage(*bytes);
        if (!self)
            co_return;
        m_spinner->hide();
        // A null image stands for all the ways to fail: no loader, no bytes, or bytes that could
        // not be decoded.
        m_failed = image.isNull();
        m_image = std::move(image);
        if (m_failed)
            sayFailure();
        update();
    }

    void sayFailure()
    {
        const QString words = halvo_pluggable_ui::inScreenLanguage(this, u"Das Bild konnte nicht geladen werden."_qs,
                                                                   u"The picture could not be loaded."_qs);
        if (m_failure == Failure::asTooltip) {
            setToolTip(words);
            return;
        }
        const auto &scheme = halvo_pluggable_ui::shellScheme();
        // The layout is installed on the widget itself, which can hold only one. That works
        // because fetch() runs a single time and calls this at most once.
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(4);
        column->addStretch(1);
        QLabel *icon = iconLabel(MaterialIcon("broken_image"), scheme.onSurfaceVariant, m_brokenIconSize, this);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        // Setting m_words also tells paintEvent() to leave out its own icon.
        m_words = sizedLabel(words, 13, scheme.onSurfaceVariant, this);
        m_words->setObjectName(u"imageLoadError"_qs);
        m_words->setWordWrap(true);
        m_words->setAlignment(Qt::AlignCenter);
        halvo_pluggable_ui::markAsFailureDisplay(m_words);
        column->addWidget(m_words);
        column->addStretch(1);
    }

    QString m_url;
    LastInteractionsServices m_services;
    int m_brokenIconSize;
    Failure m_failure;
    halvo_pluggable_ui::ProgressRing *m_spinner = nullptr;
    QLabel *m_words = nullptr;
    QImage m_image;
    bool m_failed = false;
};

// A widget that reports a click on itself.
class ClickableRow final : public QFrame
{
public:
    // `onClick` must hold a function, since it is called without a check. Strong focus lets the
    // row be reached with Tab, which the key handling below depends on.
    ClickableRow(std::function<void()> onClick, QWidget *parent)
        : QFrame(parent)
        , m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }
    // Return, Enter and Space act like a click. Other keys go to the base class, which ignores
    // them, so that they travel on to the parents, for example to a scroll area that moves on the
    // arrow keys.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
            m_onClick();
        else
            QFrame::keyPressEvent(event);
    }

private:
    std::function<void()> m_onClick;
};

// A horizontal line fixes only its height and takes the width its layout gives it. The vertical
// one is 1x24 pixels, shorter than the chip strip it divides.
QFrame *thinLine(QWidget *parent, bool vertical = false)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    if (vertical)
        line->setFixedSize(1, 24);
    else
        line->setFixedHeight(1);
    line->setStyleSheet(u"background: %1; border: none;"_qs.arg(halvo_pluggable_ui::shellScheme().outlineVariant.name()));
    return line;
}

// The check mark is chosen once, from `selected`, and does not follow later clicks. That suffices
// because a click ends in setHidden(), whose rebuild creates all chips anew from the changed
// state.
QToolButton *filterChipButton(const QString &objectName, const QString &text, bool selected, QWidget *parent)
{
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    auto *chip = new QToolButton(parent);
    chip->setObjectName(objectName);
    chip->setText(text);
    chip->setAccessibleName(text);
    chip->setCheckable(true);
    chip->setChecked(selected);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    chip->setIcon(selected ? halvo_pluggable_ui::materialQIcon(MaterialIcon("check"), scheme.onSecondaryContainer, 16)
                           : QIcon());
    chip->setIconSize(QSize(16, 16));
    chip->setStyleSheet(u"QToolButton { border: 1px solid %1; border-radius: 8px; padding: 4px 10px; color: %2; }"
                        "QToolButton:checked { background: %3; border-color: %3; color: %4; }"_qs.arg(
                            scheme.outline.name(), scheme.onSurfaceVariant.name(), scheme.secondaryContainer.name(),
                            scheme.onSecondaryContainer.name()));
    return chip;
}

// The message is taken by value because this runs detached and the caller has returned by the time
// the append ends. `history` is a plain pointer and has to stay alive until then.
QCoro::Task<void> appendHandoffQuietly(ChatHistoryService *history, halvo_pluggable_ui::ChatMessage message)
{
    try {
        co_await history->append(QString::fromLatin1(activity::kConciergeSession), std::move(message));
    } catch (...) {
        // The hand-off went through; a history line that did not is not
        // worth a message.
    }
}

// One label and value line of the detail sheet.
// Selectable text of the sheet that wraps to its width, inside a word too
// (an id, a path, a word without spaces), in a label's size and colour.
halvo_pluggable_ui::WrappingText *sizedText(const QString &text, int pixelSize, const QColor &color, QWidget *parent)
{
    auto *view = new halvo_pluggable_ui::WrappingText(text, parent);
    QFont font = view->font();
    font.setPixelSize(pixelSize);
    view->setFont(font);
    QPalette palette = view->palette();
    // Both roles get the colour, so the text has it whichever of the two the widget draws with.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    view->setPalette(palette);
    return view;
}

// The values share one object name; the accessible name, taken from the label, tells them apart.
QWidget *keyValueRow(const QString &label, const QString &value, QWidget *parent)
{
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(0);
    QLabel *key = sizedLabel(label, 12, scheme.onSurfaceVariant, row);
    QFont font = key->font();
    font.setWeight(QFont::Medium);
    key->setFont(font);
    // The fixed width lines up the values of all rows in one column. Top alignment keeps the label
    // beside the first line of a value that wraps.
    key->setFixedWidth(110);
    key->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(key);
    auto *text = sizedText(value, 12, scheme.onSurface, row);
    text->setObjectName(u"detailValue"_qs);
    text->setAccessibleName(label);
    layout->addWidget(text, 1);
    return row;
}

QLabel *sheetHeading(const QString &text, QWidget *parent)
{
    QLabel *heading = sizedLabel(text, 14, halvo_pluggable_ui::shellScheme().onSurface, parent);
    QFont font = heading->font();
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    return heading;
}

} // namespace

// start() comes last because it builds the first body and begins a load through the virtual
// methods of this class. By then the services, the time zone and the list's name have to be set.
LastInteractionsScreen::LastInteractionsScreen(LastInteractionsServices services, HeaderActions headerActions,
                                               QWidget *parent, std::chrono::milliseconds interval)
    : CoordinatorListScreen(u"lastInteractionsScreen"_qs, u"Last Interactions"_qs, u"lastInteractionsRefresh"_qs,
                   headerActions, interval, parent)
    , m_services(std::move(services))
{
    // The rows format their times with this zone, so a caller that gives none gets the local one.
    if (!m_services.zone.isValid())
        m_services.zone = halvo_base::localZone();
    // Must equal the object name given to pullableColumn() in buildBody(); by this name rebuild()
    // finds the list whose scroll place it keeps.
    setListName(u"interactionList"_qs);
    start();
}

LastInteractionsScreen::~LastInteractionsScreen() = default;

// Fetches first and changes members only after the wait, once `load` is known to be still current.
// The outcome is then one of four: nothing to redraw, a new list, a notice beside the old list, or
// the error panel when there has never been a list.
QCoro::Task<void> LastInteractionsScreen::load(const halvo_pluggable_ui::LoadTicket &load)
{
    const KavraApiService *api = m_services.api;
    std::optional<QList<Json>> loaded;
    QString failure;
    try {
        // A missing coordinator is thrown as an error so that it takes the same way as a failed
        // request and is shown with the same panel or notice.
        if (!api)
            throw std::runtime_error("the coordinator is not configured");
        const QList<Json> answer = co_await api->listOperatorActivity();
        loaded = activity::dedup(answer);
    } catch (...) {
        failure = halvo_log::reportedFailure(u"screen_agent.last_interactions"_qs);
    }
    // A newer load has taken over. Its answer counts, and this one leaves no trace, not even in
    // m_loaded or m_error.
    if (!load)
        co_return;
    // Set after a failure too: from here on buildBody() shows a result or an error instead of the
    // progress ring.
    const bool wasLoaded = std::exchange(m_loaded, true);
    if (loaded) {
        // The same answer again changes nothing on screen (and keeps the
        // reader's place and the loaded pictures).
        const bool same = wasLoaded && m_entries == loaded && !m_error;
        m_entries = std::move(loaded);
        m_error.reset();
        if (same)
            co_return;
    } else {
        m_error = failure;
        // Entries already shown stay, said to be maybe out of date.
        if (m_entries) {
            // Only the notice changes. A rebuild would make every thumbnail fetch its picture
            // again, although the rows are the same.
            showRefreshFailure();
            co_return;
        }
    }
    rebuild();
}

// The only way the filter changes after construction. It filters entries already in memory, so no
// load is started.
void LastInteractionsScreen::setHidden(QSet<QString> hidden)
{
    m_hidden = std::move(hidden);
    rebuild();
}

// Needs m_entries to hold a list, which buildBody() checks first. The counts come from all
// entries, not only the visible ones, so a source that is switched off keeps its chip and can be
// switched on again.
QWidget *LastInteractionsScreen::filterBar(QWidget *parent)
{
    const QList<activity::SourceCount> counts = activity::countSources(*m_entries);
    auto *scroll = new halvo_pluggable_ui::ChipStrip(parent);
    scroll->setObjectName(u"interactionFilterBar"_qs);
    scroll->setFixedHeight(46);
    QWidget *strip = scroll->content();
    QHBoxLayout *row = scroll->row();
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(6);
    QPointer self(this);
    // The shortcut chip and its divider appear only when some background source occurs in the
    // list; without one there would be nothing for it to hide.
    if (!activity::occurringBackgroundSources(counts).isEmpty()) {
        const bool selected = activity::importantOnlySelected(counts, m_hidden);
        QToolButton *important = filterChipButton(u"importantOnlyChip"_qs, u"Nur wichtige"_qs, selected, strip);
        if (!selected)
            important->setIcon(halvo_pluggable_ui::materialQIcon(MaterialIcon("filter_alt"),
                                                                 halvo_pluggable_ui::shellScheme().onSurfaceVariant, 16));
        // The chips are checkable, so `on` is the state after the click. The counts are captured
        // by value because they have to outlive this function.
        connect(important, &QToolButton::clicked, this, [self, counts](bool on) {
            if (self)
                self->setHidden(activity::withImportantOnly(self->m_hidden, counts, on));
        });
        scroll->addChip(important);
        scroll->addChip(thinLine(strip, true));
    }
    for (const activity::SourceCount &count : counts) {
        const QString source = count.source;
        QToolButton *chip = filterChipButton(u"sourceChip"_qs,
                                             activity::sourceLabel(source) + u' ' + QString::number(count.count),
                                             !m_hidden.contains(source), strip);
        chip->setProperty("source", source);
        connect(chip, &QToolButton::clicked, this, [self, source](bool on) {
            if (!self)
                return;
            // Works on a copy, since setHidden() replaces the set as a whole. A chip that is on
            // means its source is shown, so switching on removes the source from the hidden ones.
            QSet<QString> hidden = self->m_hidden;
            if (on)
                hidden.remove(source);
            else
                hidden.insert(source);
            self->setHidden(std::move(hidden));
        });
        scroll->addChip(chip);
    }
    return scroll;
}

// Builds one entry as a clickable frame: avatar, title and chips on top, and below them a strip of
// thumbnails if the entry has pictures. Each rebuild makes the rows anew, so nothing in them is
// updated later.
QWidget *LastInteractionsScreen::row(const Json &entry, QWidget *parent)
{
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    const QString summary = readString(entry, "summary").trimmed();
    const QString source = activity::sourceOf(entry);
    const QString session = readString(entry, "chat_session");
    const qint64 status = activity::statusOf(entry);
    const QStringList attachments = activity::parseAttachments(entry);
    const activity::SourceBadge badge = activity::sourceBadge(source);
    const QColor badgeColor = QColor::fromRgba(badge.color);

    QPointer self(this);
    // The click handler owns a copy of the entry. The next load may replace m_entries, and a
    // reference into it would then dangle.
    auto *box = new ClickableRow(
        [self, entry] {
            if (self)
                self->openDetail(entry);
        },
        parent);
    box->setObjectName(u"interactionRow"_qs);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 10, 12, 10);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(16);
    auto *avatar = new QLabel(box);
    avatar->setObjectName(u"interactionAvatar"_qs);
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setPixmap(halvo_pluggable_ui::materialQIcon(badge.icon, badgeColor, 20).pixmap(20, 20));
    // The same colour as the icon at 15 % opacity. The alpha is written with two decimals, giving
    // for example rgba(76,175,80,0.15); the radius of 20 is half of the 40-pixel box and makes it
    // a circle.
    QColor tint = badgeColor;
    tint.setAlphaF(0.15f);
    avatar->setStyleSheet(u"QLabel { background: rgba(%1,%2,%3,%4); border-radius: 20px; }"_qs.arg(tint.red())
                              .arg(tint.green())
                              .arg(tint.blue())
                              .arg(tint.alphaF(), 0, 'f', 2));
    top->addWidget(avatar, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    const QString preview = activity::feedbackPreview(summary);
    // Up to three lines, the rest cut with "…" (the whole in the tooltip).
    auto *title = new halvo_pluggable_ui::ElidedLabel(preview.isEmpty() ? badge.label : preview, 3, box);
    title->setObjectName(u"interactionTitle"_qs);
    sizeLabel(title, 14, scheme.onSurface);
    texts->addWidget(title);
    auto *chips = new QWidget(box);
    chips->setObjectName(u"interactionChips"_qs);
    auto *flow = new halvo_pluggable_ui::FlowLayout(chips, 6, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(tintChip(badge.icon, badge.label, badgeColor, chips));
    if (!session.isEmpty())
        flow->addWidget(tintChip(MaterialIcon("forum"), session, scheme.primary, chips));
    // Any status outside 200 to 299 gets the red chip with its number: 204 shows "OK", while 302
    // shows "HTTP 302".
    if (status >= 200 && status < 300)
        flow->addWidget(tintChip(MaterialIcon("check_circle_outline"), u"OK"_qs, QColor::fromRgba(kChipGreen), chips));
    else
        flow->addWidget(tintChip(MaterialIcon("error_outline"), u"HTTP %1"_qs.arg(status), QColor::fromRgba(kChipRed),
                                 chips));
    if (!attachments.isEmpty()) {
        const QString files = halvo_base::countText(attachments.size(), u"file", u"files");
        flow->addWidget(tintChip(MaterialIcon("attach_file"), files, QColor::fromRgba(kChipIndigo), chips));
    }
    // An empty result leaves the time out instead of adding an empty label to the flow.
    const QString time = activity::shortTime(readString(entry, "created_at"), m_services.zone);
    if (!time.isEmpty()) {
        QLabel *when = sizedLabel(time, 11, scheme.onSurfaceVariant, chips);
        when->setObjectName(u"interactionTime"_qs);
        when->setContentsMargins(0, 3, 0, 0);
        flow->addWidget(when);
    }
    texts->addWidget(chips);
    top->addLayout(texts, 1);
    column->addLayout(top);

    // The file chip above counts all attachments, the strip only those that are images. Three
    // attachments with one picture give the count 3 and a single thumbnail.
    QStringList images;
    for (const QString &url : attachments) {
        if (activity::isImageUrl(url))
            images.append(url);
    }
    if (!images.isEmpty()) {
        auto *strip = new QScrollArea(box);
        strip->setObjectName(u"interactionThumbnails"_qs);
        strip->setFrameShape(QFrame::NoFrame);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Both scroll bars are hidden because the strip is exactly as high as its 72-pixel
        // thumbnails; a horizontal bar would cover part of them.
        strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setFixedHeight(72);
        strip->setWidgetResizable(true);
        auto *holder = new QWidget(strip);
        auto *thumbs = new QHBoxLayout(holder);
        thumbs->setContentsMargins(0, 0, 0, 0);
        thumbs->setSpacing(6);
        for (const QString &url : images) {
            auto *thumb = new RemoteImage(url, m_services, 20, RemoteImage::Failure::asTooltip, holder);
            thumb->setObjectName(u"interactionThumbnail"_qs);
            thumb->setFixedSize(72, 72);
            thumbs->addWidget(thumb);
        }
        thumbs->addStretch(1);
        strip->setWidget(holder);
        // The avatar's 40 pixels and the gap of 16 beside it make the indent of 56; the column's
        // own left margin of 16 brings it to 72.
        auto *indent = new QHBoxLayout;
        indent->setContentsMargins(56, 0, 0, 0); // under the title (72 from the row's edge)
        indent->addWidget(strip);
        column->addLayout(indent);
    }
    return box;
}

HALVO_DIALOG_WAY({"interactionDetailSheet", "last-interactions", "interactionRow"});
// The sheet gets its own copies of the entry, the attachments and the services, so a reload or a
// filter change behind it does not alter what it shows. The sheet itself is returned, not the host
// around it.
QWidget *LastInteractionsScreen::openDetail(const Json &entry)
{
    auto *sheet = new InteractionDetailSheet(entry, activity::parseAttachments(entry), m_services);
    halvo_pluggable_ui::BottomSheet::Size size;
    size.initial = 0.7;
    size.min = 0.4;
    size.max = 0.95;
    halvo_pluggable_ui::BottomSheet *host = halvo_pluggable_ui::BottomSheet::open(this, sheet, size);
    QPointer<halvo_pluggable_ui::BottomSheet> guard(host);
    // The sheet only asks to be closed; the host does it. The guard covers a host that is already
    // gone, and with the sheet as context the connection ends together with it.
    connect(sheet, &InteractionDetailSheet::closeRequested, sheet, [guard] {
        if (guard)
            guard->close();
    });
    return sheet;
}

// Picks one body from m_loaded, m_error, m_entries and m_hidden. The order of the checks matters:
// the error panel, the progress ring, the empty list, everything filtered out, then the rows.
// Handlers hold a QPointer to the screen, not a bare pointer.
QWidget *LastInteractionsScreen::buildBody(QWidget *parent)
{
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    QPointer self(this);
    const auto again = [self] {
        if (self)
            self->refresh();
    };
    // Only for a failure without any entries. If an earlier list exists it is drawn as usual, and
    // the failure is said in the notice instead.
    if (m_loaded && m_error && !m_entries)
        return loadErrorPanel(parent, u"interactionsError"_qs, u"Threads konnten nicht geladen werden."_qs, *m_error,
                              u"interactionsRetry"_qs, again);
    auto *content = new QWidget(parent);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The stretches above and below centre the label in whatever height is left, under the filter
    // bar when there is one.
    const auto centred = [&](const QString &text, const QString &name) {
        QLabel *label = sizedLabel(text, 14, scheme.onSurfaceVariant, content);
        label->setObjectName(name);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        column->addStretch(1);
        column->addWidget(label);
        column->addStretch(1);
    };
    if (!m_loaded) {
        column->addWidget(new halvo_pluggable_ui::ProgressRing(32, 3.0, content), 1, Qt::AlignCenter);
        return content;
    }
    // A finished load without a list always has an error and was dealt with above, so an empty
    // list is what gets here; the null check protects the uses of m_entries below.
    if (!m_entries || m_entries->isEmpty()) {
        centred(u"Noch keine Submissions im Backlog."_qs, u"interactionsEmpty"_qs);
        return content;
    }
    column->addWidget(filterBar(content));
    column->addWidget(thinLine(content));
    const QList<Json> visible = activity::visibleEntries(*m_entries, m_hidden);
    // The filter bar is already in the column at this point, so the user can switch sources on
    // again from the empty view.
    if (visible.isEmpty()) {
        centred(u"Alle %1 Einträge ausgefiltert."_qs.arg(m_entries->size()), u"interactionsFilteredOut"_qs);
        return content;
    }
    auto [scroll, list] = pullableColumn(content, u"interactionList"_qs, again);
    bool first = true;
    for (const Json &entry : visible) {
        // Puts a line before every row but the first: three rows get two lines and none at either
        // end.
        if (!std::exchange(first, false))
            list->addWidget(thinLine(scroll->widget()));
        list->addWidget(row(entry, scroll->widget()));
    }
    // Takes up the spare height, so that a few rows stay at the top instead of being spread out.
    list->addStretch(1);
    column->addWidget(scroll, 1);
    return content;
}

// Lays out the whole sheet once from the entry. Afterwards only the hand-off button changes,
// through setBusy(), and pictures fill in when their fetch ends.
InteractionDetailSheet::InteractionDetailSheet(Json entry, QStringList attachments, LastInteractionsServices services,
                                               QWidget *parent)
    : QWidget(parent)
    , m_entry(std::move(entry))
    , m_attachments(std::move(attachments))
    , m_services(std::move(services))
{
    setObjectName(u"interactionDetailSheet"_qs);
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    QLabel *title = sizedLabel(u"Interaktion im Detail"_qs, 18, scheme.onSurface, content);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    header->addWidget(title, 1);
    QToolButton *close = halvo_pluggable_ui::makeIconButton(u"interactionDetailClose"_qs, MaterialIcon("close"),
                                                            u"Schliessen"_qs, {}, 22, content);
    connect(close, &QToolButton::clicked, this, &InteractionDetailSheet::closeRequested);
    header->addWidget(close);
    column->addLayout(header);

    m_handoff = halvo_pluggable_ui::makeFilledButton(u"conciergeHandoff"_qs, MaterialIcon("assignment_ind"),
                                                     u"Concierge soll sich darum kümmern"_qs, content);
    m_handoff->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_handoff, &QPushButton::clicked, this, [this] { halvo_log::runDetached(dispatchToConcierge()); });
    // The same entry's hand-off on its way from a sheet opened before.
    const QString handoff = activity::handoffText(m_entry, m_attachments);
    // Compares before acting, because `changed` does not say whose hand-off it concerns: a sheet
    // whose own state is unaffected leaves its button and ring alone.
    const auto showUnderway = [this, handoff] {
        const bool underway = ConciergeHandoffs::instance().isUnderway(handoff);
        if (underway != m_busy)
            setBusy(underway);
    };
    // With the sheet as context the connection ends when the sheet is deleted, although the shared
    // object lives on. The direct call below catches a hand-off that began before this sheet was
    // opened, for which no signal will come.
    connect(&ConciergeHandoffs::instance(), &ConciergeHandoffs::changed, this, showUnderway);
    showUnderway();
    column->addWidget(m_handoff);
    column->addSpacing(8);

    column->addWidget(keyValueRow(u"Quelle"_qs, readString(m_entry, "source"), content));
    const QString session = readString(m_entry, "chat_session");
    if (!session.isEmpty())
        column->addWidget(keyValueRow(u"Chat-Session"_qs, session, content));
    column->addWidget(keyValueRow(
        u"Endpoint"_qs, readString(m_entry, "method") + u' ' + readString(m_entry, "path"), content));
    column->addWidget(keyValueRow(u"HTTP-Status"_qs, QString::number(activity::statusOf(m_entry)), content));
    column->addWidget(keyValueRow(u"Erstellt"_qs, readString(m_entry, "created_at"), content));

    if (!m_attachments.isEmpty()) {
        column->addSpacing(8);
        column->addWidget(sheetHeading(u"Files (%1)"_qs.arg(m_attachments.size()), content));
        for (const QString &url : m_attachments) {
            const QString name = activity::attachmentFileName(url);
            // Pictures are shown in the sheet with their name below; any other attachment becomes
            // a row that opens the preview on a click or a key.
            if (activity::isImageAttachment(url)) {
                auto *image = new RemoteImage(url, m_services, 32, RemoteImage::Failure::inWords, content);
                image->setObjectName(u"attachmentImage"_qs);
                image->setFixedHeight(160);
                column->addWidget(image);
                QLabel *caption = sizeLabel(new halvo_pluggable_ui::ElidedLabel(name, content), 11,
                                            scheme.onSurfaceVariant);
                column->addWidget(caption);
                continue;
            }
            QPointer<QWidget> selfWidget(this);
            // The services are copied into the handler, and the sheet is checked before its window
            // is asked for.
            auto *fileRow = new ClickableRow(
                [selfWidget, url, services = m_services] {
                    if (selfWidget && services.images)
                        halvo_log::runDetached(
                            openMediaPreview(selfWidget->window(), services.images, services.fileDialogs, url));
                },
                content);
            fileRow->setObjectName(u"attachmentFile"_qs);
            fileRow->setAccessibleName(name);
            auto *line = new QHBoxLayout(fileRow);
            line->setContentsMargins(0, 4, 0, 4);
            line->setSpacing(12);
            line->addWidget(iconLabel(MaterialIcon("attach_file"), scheme.onSurfaceVariant, 18, fileRow));
            auto *names = new QVBoxLayout;
            names->setSpacing(0);
            names->addWidget(sizeLabel(new halvo_pluggable_ui::ElidedLabel(name, fileRow), 12, scheme.onSurface));
            QLabel *full = sizedLabel(url, 10, scheme.outline, fileRow);
            // Without the Ignored policy the label would ask for the width of the whole address
            // and force the content wider than the sheet. The text is then cut to 480 pixels,
            // measured in the label's own font and therefore after sizedLabel() has set it.
            full->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            full->setText(halvo_pluggable_ui::elideLine(url, full->fontMetrics(), 480));
            names->addWidget(full);
            line->addLayout(names, 1);
            line->addWidget(iconLabel(MaterialIcon("open_in_new"), scheme.onSurfaceVariant, 16, fileRow));
            column->addWidget(fileRow);
        }
    }

    column->addSpacing(8);
    column->addWidget(sheetHeading(u"Inhalt"_qs, content));
    const QString summary = readString(m_entry, "summary");
    auto *body = sizedText(summary.isEmpty() ? u"(kein Text-Inhalt)"_qs : summary, 13, scheme.onSurface, content);
    body->setObjectName(u"interactionContent"_qs);
    column->addWidget(body);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
}

// Each change the marks report is passed on as a signal, which brings all open sheets up to date,
// not just the one that was clicked.
ConciergeHandoffs::ConciergeHandoffs()
    : m_marks([this] { emit changed(); })
{
}

// Created on first use and shared by all sheets, so a hand-off under way is still known after its
// sheet was closed and the entry opened again.
ConciergeHandoffs &ConciergeHandoffs::instance()
{
    static ConciergeHandoffs handoffs;
    return handoffs;
}

// Keeps the earliest time for a text. If attempts at 10:00 and 10:05 both end without a known
// outcome, 10:00 stays, so the span to check still covers the first attempt.
void ConciergeHandoffs::noteMayHaveArrived(const QString &text, const QDateTime &since)
{
    if (!m_mayHaveArrived.contains(text))
        m_mayHaveArrived.insert(text, since);
}

// Switches the button between ready and sending. It may be called twice with the same value, once
// through the `changed` signal and once by dispatchToConcierge().
void InteractionDetailSheet::setBusy(bool busy)
{
    m_busy = busy;
    m_handoff->setEnabled(!busy);
    m_handoff->setText(busy ? u"Übergebe…"_qs : u"Concierge soll sich darum kümmern"_qs);
    m_handoff->setIcon(busy ? QIcon() : halvo_pluggable_ui::materialQIcon(MaterialIcon("assignment_ind"), {}, 18));
    // Removes the ring of an earlier call in either direction, so repeated calls with true do not
    // pile up rings on the button.
    if (auto *ring = m_handoff->findChild<halvo_pluggable_ui::ProgressRing *>())
        delete ring;
    if (busy) {
        auto *ring = new halvo_pluggable_ui::ProgressRing(16, 2.0, m_handoff);
        ring->move(12, (m_handoff->height() - 16) / 2);
        ring->show();
    }
}

HALVO_SUBMISSION_WAY("hand-off");
// Sends the entry to the concierge at most once at a time. All that is needed after the wait is
// copied to locals first, because the sheet can be closed while the request runs. The work that
// must not get lost, the history line and the note of an unknown outcome, is done before `self` is
// checked; the rest concerns only the sheet's display.
QCoro::Task<void> InteractionDetailSheet::dispatchToConcierge()
{
    if (m_busy)
        co_return;
    QPointer self(this);
    const KavraApiService *api = m_services.api;
    ChatHistoryService *history = m_services.history ? m_services.history : &ChatHistoryService::instance();
    const QString text = activity::handoffText(m_entry, m_attachments);
    const std::optional<Json> context = activity::handoffContext(m_attachments);
    const QString machine = QString::fromLatin1(KavraApiService::kCoordinator);
    const QString target = QString::fromLatin1(activity::kConciergeTarget);
    const QString source = u"text"_qs;
    const QStringList attachments = m_attachments;
    ConciergeHandoffs &handoffs = ConciergeHandoffs::instance();
    // One hand-off of an entry at a time, from this sheet or another.
    SendingMarks::Claim underway = handoffs.markUnderway(text);
    if (!underway)
        co_return;
    setBusy(true);
    // Taken before the request, so that the noted time cannot lie after the hand-off's arrival.
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();
    const QDateTime mayHaveArrivedSince = handoffs.mayHaveArrivedSince(text);
    const bool mayHaveArrived = mayHaveArrivedSince.isValid();
    // Describes the attempt that may already have got through. Without a noted one the time is
    // that of the present attempt and the flag is false.
    const EarlierSend earlier{text, mayHaveArrived ? mayHaveArrivedSince : startedAt, mayHaveArrived, {machine},
                              chatSessionOf(context)};
    std::optional<halvo_log::CaughtError> failure;
    SendAgainResult result = SendAgainResult::sent;
    try {
        if (!api)
            throw std::runtime_error("the coordinator is not configured");
        // The submission is passed as a function, not started here, so that sendAgainOnce()
        // decides whether it runs. The result tells a hand-off sent now from one that had already
        // been taken.
        result = co_await sendAgainOnce(api, earlier, [api, machine, target, text, context, source]() -> QCoro::Task<void> {
            co_await api->submitTranscript(machine, target, text, context, source);
        });
    } catch (...) {
        failure = halvo_log::CaughtError::current();
    }
    // Ends the claim as soon as the outcome is known and ahead of every return below, so that
    // other sheets of this entry can be used again.
    underway = {};
    if (!failure && result == SendAgainResult::alreadyTaken) {
        if (!self)
            co_return;
        // The window is fetched before closeRequested is emitted, since closing may take the sheet
        // out of it or delete it. The message then belongs to the window and stays visible without
        // the sheet.
        QWidget *anchor = window();
        emit closeRequested();
        halvo_pluggable_ui::MessageBar::show(anchor, u"Schon an Concierge übergeben; nicht noch einmal gesendet."_qs,
                                             std::chrono::seconds(4));
        co_return;
    }
    if (!failure) {
        // Written to the concierge's chat, started and not awaited.
        std::optional<Json> metadata;
        if (!attachments.isEmpty())
            metadata = Json{{"attachments", halvo_base::toJsonArray(attachments)}};
        auto message = halvo_pluggable_ui::ChatMessage::user(
            text, QString::number(QDateTime::currentMSecsSinceEpoch()), metadata);
        // Comes before the check of `self`, so the concierge's chat gets its line even when the
        // sheet was closed in the meantime.
        halvo_log::runDetached(appendHandoffQuietly(history, std::move(message)));
        if (!self)
            co_return;
        QWidget *anchor = window();
        emit closeRequested();
        halvo_pluggable_ui::MessageBar::show(anchor, u"An Concierge übergeben ✓"_qs, std::chrono::seconds(4));
        co_return;
    }
    // Only a failure that leaves open whether the request arrived is noted; the next attempt with
    // the same text then starts from that time. This too has to happen when the sheet is gone.
    if (failure->outcomeUnknown)
        handoffs.noteMayHaveArrived(text, startedAt);
    if (!self)
        co_return;
    // Frees the button for another try; the successful ways out leave it as it is, since they
    // close the sheet.
    setBusy(false);
    halvo_log::runDetached(halvo_log_views::logAndShowError(this, m_services.clipboard,
                                                            u"Übergabe an Concierge fehlgeschlagen."_qs, *failure,
                                                            u"last_interactions.handoff"_qs,
                                                            halvo_log::stackForReport()));
}

} // namespace halvo_ai_kavra_app
