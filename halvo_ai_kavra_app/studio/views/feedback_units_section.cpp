/*
 * Draws the feedback given on one entity as a card that can be filtered by status and author and
 * is grouped by revision. Only reload() sends a request; the filters work on the answer already
 * loaded. Control runs in a circle: showOutcome() builds chip rows whose callbacks store the new
 * choice and call showOutcome() again. The section hides itself while loading and when the entity
 * has no feedback, and appears for records or an error. The badge, chip row and tile are built
 * from their arguments alone and hold no link to the section.
 */
#include "halvo_ai_kavra_app/studio/views/feedback_units_section.h"

#include "halvo_ai_kavra_app/studio/views/tenant_feedback_screen.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/flow_layout.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "kavra_admin/services/kavra_api_client.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app::studio {

using halvo_pluggable_ui::shellScheme;

// The status colour is a packed value with alpha in its top byte. fromRgba() keeps that alpha,
// whereas the plain QColor constructor would ignore it. The same colour serves the text in full
// and the background as a light tint.
QLabel *feedbackStatusBadge(const QString &status, QWidget *parent)
{
    const QColor color = QColor::fromRgba(feedbackStatusColor(status));
    auto *badge = studioChip(status, color, studioTint(color, 0.16), 6, parent);
    badge->setObjectName(u"feedbackStatusBadge"_qs);
    return badge;
}

// Builds one checkable chip per value, with the selected one checked. The selection is fixed at
// construction: a click only reports the new choice and leaves the other chips as they are, so the
// owner has to build a new row to show it.
FeedbackFilterChipRow::FeedbackFilterChipRow(const QString &label, const QStringList &values,
                                             const std::optional<QString> &selected,
                                             std::function<void(std::optional<QString>)> onChanged, ColorFor colorFor,
                                             QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"feedbackChipRow:"_qs + label);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    auto *title = studioSmallLabel(label, shellScheme().onSurfaceVariant, this);
    // Aligned to the top so that the title stays beside the first line of chips when they wrap
    // onto several.
    row->addWidget(title, 0, Qt::AlignTop);
    auto *chips = new QWidget(this);
    auto *flow = new halvo_pluggable_ui::FlowLayout(chips, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString &value : values) {
        auto *chip = new QPushButton(value, chips);
        chip->setObjectName(u"feedbackChip:"_qs + value);
        chip->setCheckable(true);
        const bool isSelected = selected && *selected == value;
        chip->setChecked(isSelected);
        chip->setCursor(Qt::PointingHandCursor);
        // Without a colour function, the chips all take the primary colour.
        const QColor fill = colorFor ? colorFor(value) : shellScheme().primary;
        // The tint is written with its alpha (HexArgb); the short form of name() would drop it and
        // fill the checked chip with the solid colour.
        chip->setStyleSheet(
            u"QPushButton { border: 1px solid %1; border-radius: 8px; padding: 3px 10px; background: transparent; color: %2; }"
            "QPushButton:checked { background: %3; border-color: %4; }"_qs.arg(
                shellScheme().outlineVariant.name(), shellScheme().onSurface.name(),
                studioTint(fill, 0.18).name(QColor::HexArgb), fill.name()));
        // Clicking the selected chip clears the filter, any other chip selects its value. With
        // "open" selected, a click on "open" reports no value and a click on "done" reports
        // "done".
        connect(chip, &QPushButton::clicked, this, [onChanged, value, isSelected] {
            if (onChanged)
                onChanged(isSelected ? std::nullopt : std::optional<QString>(value));
        });
        flow->addWidget(chip);
    }
    row->addWidget(chips, 1);
}

// Builds one feedback record from top to bottom: author, status and time, then revision, quoted
// anchor and body as far as they have text, and a closing divider. The caller decides through
// showRevision whether the revision is named here or already stands above the tile.
QWidget *feedbackUnitTile(const Json &record, const QColor &tenantColor, bool showRevision, QWidget *parent)
{
    auto *tile = new QWidget(parent);
    tile->setObjectName(u"feedbackUnit"_qs);
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(studioChip(feedbackAuthor(record), shellScheme().onPrimaryContainer, shellScheme().primaryContainer,
                               6, tile, false));
    head->addWidget(feedbackStatusBadge(feedbackStatus(record), tile));
    head->addStretch(1);
    // A missing or null date is passed on as no value, and the time label is added either way.
    const auto created = record.find("created_at");
    const std::optional<QString> createdText =
        created == record.end() || created->is_null() ? std::nullopt : std::optional<QString>(jsonTextForm(*created));
    auto *time = studioSmallLabel(feedbackFormatDate(createdText), shellScheme().outline, tile);
    time->setObjectName(u"feedbackUnitTime"_qs);
    head->addWidget(time);
    column->addLayout(head);
    // Reads a missing field and a null one alike as an empty text, so both lead to the part being
    // left out. It refers to record and is used only within this function.
    const auto textOf = [&record](const char *key) {
        const auto it = record.find(key);
        return it == record.end() || it->is_null() ? QString() : jsonTextForm(*it);
    };
    if (showRevision) {
        const QString revision = textOf("target_revision");
        if (!revision.isEmpty()) {
            auto *label = studioSmallLabel(revision, shellScheme().outline, tile);
            label->setFont(studioMonoFont(10));
            column->addWidget(label);
        }
    }
    const QString anchor = textOf("anchor");
    if (!anchor.isEmpty()) {
        auto *quote = new QFrame(tile);
        quote->setObjectName(u"feedbackQuote"_qs);
        // The rule names the frame's object name on purpose: QLabel derives from QFrame, so a rule
        // for QFrame alone would give the labels inside the quote the border and background too.
        quote->setStyleSheet(u"QFrame#feedbackQuote { background: %1; border-left: 3px solid %2; }"_qs.arg(
            shellScheme().surfaceContainerHigh.name(), tenantColor.name()));
        auto *row = new QHBoxLayout(quote);
        row->setContentsMargins(10, 6, 10, 6);
        row->addWidget(studioIcon(MaterialIcon("format_quote"), shellScheme().outline, 16, quote), 0, Qt::AlignTop);
        auto *text = new QLabel(anchor, quote);
        // Keeps text such as "<b>" visible as typed; by default QLabel guesses the format and
        // could render it as markup. The body below is set the same way.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        QFont italic = text->font();
        italic.setItalic(true);
        text->setFont(italic);
        row->addWidget(text, 1);
        column->addWidget(quote);
    }
    const QString body = textOf("body");
    if (!body.isEmpty()) {
        auto *text = new QLabel(body, tile);
        text->setObjectName(u"feedbackUnitBody"_qs);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(text);
    }
    column->addWidget(studioDivider(tile));
    return tile;
}

// ---- FeedbackUnitsSection ---------------------------------------------------

FeedbackUnitsSection::FeedbackUnitsSection(StudioServices services, QString entityKey, StudioTenantRef tenant,
                                           QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_entityKey(std::move(entityKey))
    , m_tenant(std::move(tenant))
{
    setObjectName(u"feedbackUnitsSection"_qs);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 16, 0, 0);
    m_column->setSpacing(0);
    // Hidden explicitly, so that showing the parent does not bring up an empty section before a
    // load has something to show.
    setVisible(false);
    reload();
}

// Requests the feedback again with copies of the client and the key. The chosen author and status
// are kept, so they apply to the new answer as well.
void FeedbackUnitsSection::reload()
{
    auto client = m_services.client;
    const QString key = m_entityKey;
    m_load.start(
        this,
        [client, key]() -> QCoro::Task<FeedbackAnswer> {
            co_return readFeedbackAnswer(co_await client->getEntityFeedback(key));
        },
        [this] {
            showOutcome();
            emit settled();
        });
    showOutcome();
}

// Stores the author to show, or none to lift the filter, and redraws from the loaded answer
// without a request. The redraw also rebuilds the chip rows, which is how the checked chip follows
// the choice.
void FeedbackUnitsSection::selectAuthor(std::optional<QString> author)
{
    m_author = std::move(author);
    showOutcome();
}

// Leaves the author as it is, so both filters can be in force together.
void FeedbackUnitsSection::selectStatus(std::optional<QString> status)
{
    m_status = std::move(status);
    showOutcome();
}

// Counts the items in the column instead of asking for visibility, which would also be false while
// a parent is hidden. An error message counts as content too.
bool FeedbackUnitsSection::hasContent() const
{
    return m_column->count() > 0;
}

// Empties the column only; the loaded answer and the filters stay, so showOutcome() can draw again
// from them.
void FeedbackUnitsSection::clear()
{
    clearStudioLayout(m_column);
}

// Feedback units are kept on outputs (and business problems): from an entity,
// one of its outputs, then the sweep under its units.
HALVO_PAGE_WAY({"tenantFeedbackScreen", "page:entityDetailScreen", "childRow:output/* / feedbackSweepButton"});
// Rebuilds the section from the load and the two filters. Running and failure are ruled out before
// value() is dereferenced, and each way out sets the visibility to match what was drawn.
void FeedbackUnitsSection::showOutcome()
{
    clear();
    if (m_load.isRunning()) {
        setVisible(false);
        return;
    }
    if (const auto *error = m_load.failure()) {
        m_column->addWidget(studioInlineError(u"Rückmeldungen konnten nicht geladen werden."_qs, *error,
                                              u"entity_detail.load_feedback_units"_qs,
                                              Json{{"entity_key", halvo_base::toStdString(m_entityKey)}},
                                              [this] { reload(); }, m_services.clipboard, this));
        setVisible(true);
        return;
    }
    const FeedbackAnswer &answer = *m_load.value();
    // Tests the unfiltered records. A filter that matches nothing must not hide the section, or
    // its chips could no longer be used to lift it.
    if (answer.records.isEmpty()) {
        setVisible(false);
        return;
    }
    // Set by studioCard() to the column inside the frame, which takes the contents from here on.
    QVBoxLayout *card = nullptr;
    auto *frame = studioCard(this, card, shellScheme().surfaceContainerHighest);
    frame->setObjectName(u"feedbackUnitsCard"_qs);
    frame->setStyleSheet(u"QFrame#feedbackUnitsCard { background: %1; border-radius: 12px; }"_qs.arg(
        shellScheme().surfaceContainerHighest.name()));
    card->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(studioIcon(MaterialIcon("forum"), shellScheme().outline, 16, frame));
    // Counts all records whatever the filter: with five records of which two match, the heading
    // still says 5, while the groups below count the matches.
    auto *heading = studioSectionHeader(u"RÜCKMELDUNGEN ("_qs + QString::number(answer.records.size()) + u")"_qs, frame, 0.8);
    heading->setObjectName(u"feedbackUnitsHeading"_qs);
    head->addWidget(heading);
    head->addStretch(1);
    card->addLayout(head);
    // A single status offers no choice, so the row appears from two on. The values come from the
    // whole answer, so choosing one does not remove the others.
    if (answer.statuses.size() >= 2) {
        card->addWidget(new FeedbackFilterChipRow(
            u"Status"_qs, answer.statuses, m_status, [this](std::optional<QString> v) { selectStatus(std::move(v)); },
            [](const QString &s) { return QColor::fromRgba(feedbackStatusColor(s)); }, frame));
    }
    if (answer.authors.size() >= 2) {
        card->addWidget(new FeedbackFilterChipRow(u"Autor"_qs, answer.authors, m_author,
                                                  [this](std::optional<QString> v) { selectAuthor(std::move(v)); }, {},
                                                  frame));
    }
    const QList<Json> filtered = filterFeedback(answer.records, m_author, m_status);
    if (filtered.isEmpty()) {
        auto *none = new QLabel(u"Keine Rückmeldung passt zu diesem Filter."_qs, frame);
        none->setObjectName(u"feedbackNoMatch"_qs);
        QFont italic = none->font();
        italic.setItalic(true);
        none->setFont(italic);
        card->addWidget(none);
    } else {
        // Groups only what the filters let through, so a revision without a match gets no group.
        const QList<FeedbackGroup> groups = revisionGroups(filtered);
        for (const FeedbackGroup &group : groups) {
            const QFont mono = studioMonoFont(12.5);
            // The icon is created without a parent because the expandable that receives it does
            // not exist yet. The font lives for this pass of the loop only, so its pointer is good
            // just for the constructor call.
            auto *expandable = new StudioExpandable(studioIcon(MaterialIcon("history"), m_tenant.tenantColor, 20, nullptr),
                                                    group.title, feedbackCountText(group.records.size()),
                                                    groups.size() == 1, frame, &mono);
            expandable->setObjectName(u"feedbackRevision:"_qs + group.key);
            // The tiles leave out their revision, since they already stand under the group for it.
            for (const Json &record : group.records)
                expandable->body()->addWidget(feedbackUnitTile(record, m_tenant.tenantColor, false, expandable));
            card->addWidget(expandable);
        }
    }
    // Stands after both branches, so the way to the tenant's feedback is offered even when the
    // filter matches nothing.
    card->addSpacing(8);
    card->addWidget(studioDivider(frame));
    auto *sweep = new QPushButton(halvo_pluggable_ui::materialQIcon(MaterialIcon("explore"), shellScheme().primary, 18),
                                  u"Alle Rückmeldungen im Tenant"_qs, frame);
    sweep->setObjectName(u"feedbackSweepButton"_qs);
    sweep->setFlat(true);
    sweep->setCursor(Qt::PointingHandCursor);
    halvo_pluggable_ui::setTextColor(sweep, shellScheme().primary);
    // Opens the feedback of the whole tenant; neither the entity nor the chosen filters are passed
    // on. The page is pushed before the signal announces it.
    connect(sweep, &QPushButton::clicked, this, [this] {
        auto *page = new TenantFeedbackScreen(m_services, m_tenant);
        pushStudioPage(this, page);
        emit sweepOpened(page);
    });
    // Aligned left so that the button keeps its own width instead of stretching across the card.
    card->addWidget(sweep, 0, Qt::AlignLeft);
    m_column->addWidget(frame);
    setVisible(true);
}

} // namespace halvo_ai_kavra_app::studio
