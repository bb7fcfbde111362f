/*
 * Shows one entity with its relationships, fields, feedback and the names of its sub-collections,
 * and opens related entities as further pages of the same kind. Relationships, record and operator
 * feedback load independently; each load stores its result in members and then redraws its own
 * area, or the whole body in the record's case. showBody() decides between spinner, error and
 * sections, and buildSections() creates the columns that showRelationships() and
 * showOperatorFeedback() fill. Those column pointers are null while the body has no sections,
 * which is why the loads test them before drawing. drillTo() passes empty data to the next page,
 * and that makes the page fetch its own record.
 */
#include "halvo_ai_kavra_app/studio/views/entity_detail_screen.h"

#include "halvo_ai_kavra_app/preferences/services/recent_entities_service.h"
#include "halvo_ai_kavra_app/studio/views/feedback_units_section.h"
#include "halvo_ai_kavra_app/studio/views/rollup_view_screen.h"
#include "halvo_ai_kavra_app/studio/views/strategy_studio_chat_scope.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/flow_layout.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "kavra_admin/services/kavra_api_client.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app::studio {

using halvo_pluggable_ui::shellScheme;

namespace {

// Italic is set on a copy of the label's own font, so the size and family chosen by
// studioSmallLabel() stay.
QLabel *studioNote(const QString &text, QWidget *parent)
{
    auto *note = studioSmallLabel(text, shellScheme().outline, parent);
    note->setWordWrap(true);
    QFont italic = note->font();
    italic.setItalic(true);
    note->setFont(italic);
    return note;
}

} // namespace

// Data that is not a JSON object is replaced by an empty one, so later code can look up keys in
// m_data without checking its kind. Empty data is also the sign that the record has to be fetched.
EntityDetailScreen::EntityDetailScreen(StudioServices services, StudioTenantRef tenant, QString entityType,
                                       QString slug, QString title, Json data, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_tenant(std::move(tenant))
    , m_entityType(std::move(entityType))
    , m_slug(std::move(slug))
    , m_title(std::move(title))
    , m_data(data.is_object() ? std::move(data) : Json::object())
{
    setObjectName(u"entityDetailScreen"_qs);
    new StrategyStudioChatScope(tenantChatKey(m_tenant.tenant), m_services.chat, this);
    auto *bar = setUpStudioPage(this, m_title);
    auto *rollup = halvo_pluggable_ui::makeIconButton(u"entityRollupAction"_qs, MaterialIcon("article"),
                                                      u"Rollup-Markdown ansehen + teilen"_qs, {}, 22, bar);
    halvo_pluggable_ui::styleShellIconButton(rollup);
    connect(rollup, &QToolButton::clicked, this, [this] { openRollup(); });
    bar->addAction(rollup);

    auto *host = new QWidget(this);
    m_bodyColumn = new QVBoxLayout(host);
    m_bodyColumn->setContentsMargins(0, 0, 0, 0);
    layout()->addWidget(host);

    if (hasSubCollections(m_entityType)) {
        // Types with sub-collections get this section, the others the operator feedback loaded
        // below; a page never has both. It starts hidden because it is a child of the page that no
        // layout places yet.
        m_units = new FeedbackUnitsSection(m_services, entityKey(), m_tenant, this);
        m_units->hide();
    }
    // Decided once, from what the caller gave. With {} the page knows only key and title and reads
    // m_record later; with any field present it shows m_data and never asks for the record.
    m_loadsRecord = m_data.empty();
    // A QCoro task runs at once up to its first suspension, so the loads have already set their
    // state to running when showBody() is reached, and the first drawing shows spinners.
    // m_relColumn is still null here, hence the test for it inside loadRelationships().
    halvo_log::runDetached(loadRelationships());
    if (m_loadsRecord)
        halvo_log::runDetached(loadRecord());
    if (!hasSubCollections(m_entityType))
        halvo_log::runDetached(loadOperatorFeedback());
    showBody();
}

// Asks for the relationships in both directions and treats them as one result. Members are written
// only after the ticket has been tested, so a run whose ticket no longer holds drops its answers
// and emits nothing.
QCoro::Task<void> EntityDetailScreen::loadRelationships()
{
    const halvo_pluggable_ui::LoadTicket load = m_relLoads.start(this);
    m_relState = LoadState::running;
    // On a retry the area exists already and changes from the error to the spinner; on the first
    // run there is no area yet.
    if (m_relColumn)
        showRelationships();
    auto client = m_services.client;
    const std::optional<QString> key = entityKey();
    // The empty optional leaves one end of the relationship open: the key as source gives the
    // outgoing ones, the key as target the incoming ones.
    const std::optional<QString> none;
    QList<Json> outgoing;
    QList<Json> incoming;
    bool failed = false;
    halvo_log::CaughtError error;
    // Both at once; the area waits for both answers.
    auto asSource = client->listRelationships(key, none);
    auto asTarget = client->listRelationships(none, key);
    try {
        outgoing = co_await std::move(asSource);
    } catch (...) {
        failed = true;
        error = halvo_log::CaughtError::current();
    }
    // Awaited even if the first request has failed, so both have ended before the state changes.
    try {
        incoming = co_await std::move(asTarget);
    } catch (...) {
        // If both requests fail, the first error is the one shown.
        if (!failed)
            error = halvo_log::CaughtError::current();
        failed = true;
    }
    if (!load)
        co_return;
    m_relState = failed ? LoadState::failed : LoadState::done;
    // One failure empties both lists. If three outgoing relationships arrive and the incoming
    // request fails, the area shows the error and not three rows that would pass for the full
    // picture.
    m_outgoing = failed ? QList<Json>{} : outgoing;
    m_incoming = failed ? QList<Json>{} : incoming;
    m_relError = error;
    // Without a column the body is showing the record's spinner or error. The result then waits in
    // the members, and buildSections() draws it once the sections are built.
    if (m_relColumn)
        showRelationships();
    emit relationshipsSettled();
}

// Fetches the record for a page that was opened without data. Unlike the other two loads it
// redraws the entire body, because header and fields depend on the record and the sections don't
// exist before it has arrived.
QCoro::Task<void> EntityDetailScreen::loadRecord()
{
    const halvo_pluggable_ui::LoadTicket load = m_docLoads.start(this);
    m_docState = LoadState::running;
    auto client = m_services.client;
    const QString key = entityKey();
    Json record;
    bool failed = false;
    halvo_log::CaughtError error;
    try {
        record = entityRecordFromAnswer(co_await client->getEntity(key));
    } catch (...) {
        failed = true;
        error = halvo_log::CaughtError::current();
    }
    if (!load)
        co_return;
    m_docState = failed ? LoadState::failed : LoadState::done;
    // A failure leaves an empty object, so m_record is an object that can be searched by key even
    // then.
    m_record = failed ? Json::object() : record;
    m_docError = error;
    showBody();
    emit recordSettled();
}

// Keeps no running state: the area stays as it was until the answer is there. On a retry the old
// error therefore remains visible until this run settles.
QCoro::Task<void> EntityDetailScreen::loadOperatorFeedback()
{
    const halvo_pluggable_ui::LoadTicket load = m_opLoads.start(this);
    auto client = m_services.client;
    // By slug alone: the activity route names no tenant or type.
    const QString slug = m_slug;
    QList<Json> records;
    std::optional<halvo_log::CaughtError> error;
    try {
        records = co_await client->getArtifactFeedback(slug);
    } catch (...) {
        error = halvo_log::CaughtError::current();
    }
    if (!load)
        co_return;
    m_operatorFeedback = records;
    // Empty after a success, which also removes the error of an earlier attempt.
    m_opError = error;
    if (m_opColumn)
        showOperatorFeedback();
    emit operatorFeedbackSettled();
}

// Rebuilds everything below the page bar from the members, so it may be called again at any time
// after the constructor has set m_bodyColumn. The loads running meanwhile are not disturbed.
void EntityDetailScreen::showBody()
{
    // The feedback units section outlives the rebuilds of the body.
    if (m_units) {
        // This must happen before the body is cleared: the section's parent is the old content,
        // and it would be removed along with it. It is hidden because, back on the page itself, it
        // belongs to no layout.
        m_units->hide();
        m_units->setParent(this);
    }
    // Both columns belong to the content about to be cleared. With null pointers a load that
    // settles while a spinner or an error is shown stores its result without drawing into a
    // removed layout.
    m_relColumn = nullptr;
    m_opColumn = nullptr;
    clearStudioLayout(m_bodyColumn);
    // Only a page that fetches its record waits here; one that was given data goes straight to the
    // sections, whatever m_docState says.
    if (m_loadsRecord && m_docState == LoadState::running) {
        m_bodyColumn->addStretch(1);
        m_bodyColumn->addWidget(studioSpinner(this));
        m_bodyColumn->addStretch(1);
        return;
    }
    if (m_loadsRecord && m_docState == LoadState::failed) {
        // The retry starts the load first, which sets the state to running, and then calls
        // showBody() to turn the error into a spinner. The other way round the error would be
        // drawn again.
        m_bodyColumn->addWidget(studioInlineError(u"Entity konnte nicht geladen werden."_qs, m_docError,
                                                  u"entity_detail.load_doc"_qs,
                                                  Json{{"entity_key", halvo_base::toStdString(entityKey())}},
                                                  [this] { halvo_log::runDetached(loadRecord()); showBody(); },
                                                  m_services.clipboard, this));
        return;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"entityDetailScroll"_qs);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(halvo_pluggable_ui::readableMeasure(buildSections(scroll)));
    m_bodyColumn->addWidget(scroll);
}

// Builds the sections from top to bottom and sets m_relColumn and m_opColumn on the way. What has
// not been loaded yet appears as the state of its own area, so relationships and feedback may
// arrive before or after this call.
QWidget *EntityDetailScreen::buildSections(QWidget *parent)
{
    const Json &record = m_loadsRecord ? m_record : m_data;
    QString shownTitle = m_title;
    if (m_loadsRecord) {
        // A fetched record may carry a newer title than the one the page was opened with. If it
        // has none, or one that isn't a string, the given title stays; the page bar keeps the
        // given one in each case.
        if (const auto it = record.find("title"); it != record.end() && it->is_string())
            shownTitle = halvo_base::toQString(it->get<std::string>());
    }
    auto *content = new QWidget(parent);
    content->setObjectName(u"entityDetailSections"_qs);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    // Header card.
    QVBoxLayout *header = nullptr;
    // studioCard() hands back the card's inner layout through its second argument, which is why
    // `header` starts as null and is usable only after this call.
    auto *headerCard = studioCard(content, header, shellScheme().surfaceContainerLow, 16);
    auto *chip = studioChip(m_entityType + u" · "_qs + m_tenant.tenant, m_tenant.tenantColor,
                            studioTint(m_tenant.tenantColor, 0.15), 8, headerCard);
    chip->setObjectName(u"entityTypeChip"_qs);
    header->addWidget(chip, 0, Qt::AlignLeft);
    header->addSpacing(12);
    auto *title = new QLabel(shownTitle, headerCard);
    title->setObjectName(u"entityTitle"_qs);
    // Plain text, so a title such as "<b>A</b>" appears as typed; by default QLabel would guess at
    // rich text.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont large = title->font();
    // Relative to the label's own font, so it follows the base size: 10 pt becomes 14.5 pt.
    large.setPointSizeF(large.pointSizeF() * 1.45);
    large.setWeight(QFont::Medium);
    title->setFont(large);
    header->addWidget(title);
    header->addSpacing(4);
    auto *slug = studioSmallLabel(u"slug: "_qs + m_slug, shellScheme().outline, headerCard);
    slug->setObjectName(u"entitySlug"_qs);
    slug->setFont(studioMonoFont(9.5));
    slug->setTextInteractionFlags(Qt::TextSelectableByMouse);
    header->addWidget(slug);
    column->addWidget(headerCard);
    column->addSpacing(16);

    // Relationships.
    auto *relations = new QWidget(content);
    relations->setObjectName(u"entityRelationships"_qs);
    m_relColumn = new QVBoxLayout(relations);
    m_relColumn->setContentsMargins(0, 0, 0, 0);
    m_relColumn->setSpacing(0);
    column->addWidget(relations);
    // Draws whatever state the relationships have by now: spinner, error or rows.
    showRelationships();
    column->addSpacing(16);

    // Fields.
    const QList<EntityField> fields = visibleFields(record);
    if (!fields.isEmpty()) {
        auto *fieldsBox = new QWidget(content);
        fieldsBox->setObjectName(u"entityFields"_qs);
        auto *fieldColumn = new QVBoxLayout(fieldsBox);
        fieldColumn->setContentsMargins(0, 0, 0, 0);
        fieldColumn->setSpacing(10);
        auto *heading = studioSectionHeader(u"FELDER"_qs, fieldsBox);
        heading->setObjectName(u"entityFieldsHeading"_qs);
        fieldColumn->addWidget(heading);
        for (const EntityField &field : fields) {
            if (field.text.isEmpty())
                continue;
            auto *row = new QWidget(fieldsBox);
            row->setObjectName(u"entityField:"_qs + field.key);
            auto *rowColumn = new QVBoxLayout(row);
            rowColumn->setContentsMargins(0, 0, 0, 0);
            rowColumn->setSpacing(2);
            rowColumn->addWidget(studioSectionHeader(field.key.toUpper(), row, 0.8));
            auto *value = new QLabel(field.text, row);
            value->setObjectName(u"entityFieldValue"_qs);
            // Field texts come from the record, so they too are shown literally and not
            // interpreted as rich text.
            value->setTextFormat(Qt::PlainText);
            value->setWordWrap(true);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            rowColumn->addWidget(value);
            fieldColumn->addWidget(row);
        }
        column->addWidget(fieldsBox);
    }

    // Feedback.
    if (m_units) {
        // QWidget::setParent() hides the widget, so the visibility has to be set after this and
        // not before.
        m_units->setParent(content);
        column->addWidget(m_units);
        // Visible again as its own state says.
        m_units->setVisible(m_units->hasContent());
    } else {
        auto *op = new QWidget(content);
        op->setObjectName(u"operatorFeedback"_qs);
        // Exists only on pages without m_units, the same split the constructor makes when it
        // starts the load. On the others it stays null.
        m_opColumn = new QVBoxLayout(op);
        m_opColumn->setContentsMargins(0, 0, 0, 0);
        column->addWidget(op);
        showOperatorFeedback();
    }

    // Sub-collections.
    const QStringList collections = subCollections(m_entityType);
    if (!collections.isEmpty()) {
        column->addSpacing(16);
        QVBoxLayout *card = nullptr;
        auto *frame = studioCard(content, card, shellScheme().surfaceContainerHighest);
        frame->setObjectName(u"subCollectionsCard"_qs);
        // The selector names this one frame. QLabel derives from QFrame, so a bare QFrame rule
        // would give the labels inside the card its background and rounded corners as well.
        frame->setStyleSheet(u"QFrame#subCollectionsCard { background: %1; border-radius: 12px; }"_qs.arg(
            shellScheme().surfaceContainerHighest.name()));
        auto *head = new QHBoxLayout;
        head->setSpacing(6);
        head->addWidget(studioIcon(MaterialIcon("folder_open"), shellScheme().outline, 16, frame));
        head->addWidget(studioSectionHeader(u"UNTER-SAMMLUNGEN"_qs, frame, 0.8));
        head->addStretch(1);
        card->addLayout(head);
        card->addSpacing(8);
        auto *chips = new QWidget(frame);
        auto *flow = new halvo_pluggable_ui::FlowLayout(chips, 6, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const QString &name : collections) {
            // The feedback section above already stands for this collection: ["feedbacks",
            // "notes"] gives a single chip, "notes".
            if (name == u"feedbacks")
                continue;
            auto *chipLabel = new QLabel(name, chips);
            chipLabel->setObjectName(u"subCollection:"_qs + name);
            chipLabel->setStyleSheet(u"QLabel { border: 1px solid %1; border-radius: 8px; padding: 2px 8px; }"_qs.arg(
                shellScheme().outlineVariant.name()));
            flow->addWidget(chipLabel);
        }
        card->addWidget(chips);
        card->addSpacing(8);
        auto *note = studioNote(u"Navigation in diese Sammlungen kommt in der nächsten Iteration."_qs, frame);
        halvo_pluggable_ui::setTextColor(note, shellScheme().onSurfaceVariant);
        card->addWidget(note);
        column->addWidget(frame);
    }
    // Takes up the spare height, so on a tall window the sections stay together at the top.
    column->addStretch(1);
    return content;
}

// Fills the relationship area from m_relState and the two lists. It needs m_relColumn; the loads
// test for it, and buildSections() sets it just before the call.
void EntityDetailScreen::showRelationships()
{
    clearStudioLayout(m_relColumn);
    QWidget *area = m_relColumn->parentWidget();
    switch (m_relState) {
    case LoadState::running:
        m_relColumn->addWidget(studioSpinner(area));
        return;
    case LoadState::failed:
        // The retry needs no redraw of its own, since loadRelationships() sets the running state
        // and calls this method itself.
        m_relColumn->addWidget(studioInlineError(u"Beziehungen konnten nicht geladen werden."_qs, m_relError,
                                                 u"entity_detail.load_relationships"_qs,
                                                 Json{{"entity_key", halvo_base::toStdString(entityKey())}},
                                                 [this] { halvo_log::runDetached(loadRelationships()); },
                                                 m_services.clipboard, area));
        return;
    case LoadState::done:
        break;
    }
    // The note appears only if both directions are empty; with just one of them empty, that
    // direction's heading is left out.
    if (m_outgoing.isEmpty() && m_incoming.isEmpty()) {
        m_relColumn->addSpacing(8);
        auto *note = studioNote(u"Keine Beziehungen (V2). Hinweis: Datenmigration H2 lief am 2026-05-25 — falls erwartet, "
                                "prüfe relationships/ im Tenant-Repo."_qs,
                                area);
        note->setObjectName(u"relationshipsNone"_qs);
        m_relColumn->addWidget(note);
        m_relColumn->addSpacing(8);
        return;
    }
    if (!m_incoming.isEmpty()) {
        auto *heading = studioSectionHeader(u"↑ EINGEHEND ("_qs + QString::number(m_incoming.size()) + u")"_qs, area);
        heading->setObjectName(u"incomingHeading"_qs);
        m_relColumn->addWidget(heading);
        m_relColumn->addSpacing(8);
        // Incoming rows form one flat list, while the outgoing ones below are grouped by type. The
        // flag `true` ends up as the arrow icon and the "incomingRow:" name in
        // relationRowWidget().
        for (const Json &record : m_incoming)
            m_relColumn->addWidget(relationRowWidget(relationRow(record, true), area));
        m_relColumn->addSpacing(12);
    }
    if (!m_outgoing.isEmpty()) {
        auto *heading = studioSectionHeader(u"↓ KINDER ("_qs + QString::number(m_outgoing.size()) + u")"_qs, area);
        heading->setObjectName(u"childrenHeading"_qs);
        m_relColumn->addWidget(heading);
        m_relColumn->addSpacing(8);
        for (const ChildGroup &group : groupChildren(m_outgoing)) {
            // A type that is not in the table still gets its group, with the raw type as label,
            // the outline colour and a question mark icon, so none of its rows goes missing.
            const EntityTypeInfo *info = findEntityType(group.type);
            const QColor color = info ? QColor::fromRgba(info->color) : shellScheme().outline;
            auto *leading = new QLabel;
            leading->setFixedSize(36, 36);
            leading->setAlignment(Qt::AlignCenter);
            leading->setFont(halvo_pluggable_ui::materialIconFont(20));
            leading->setText(halvo_pluggable_ui::materialIconText(info ? info->icon : MaterialIcon("help_outline")));
            // HexArgb is needed for the tint: QColor::name() without it writes only red, green and
            // blue, and the background would lose its alpha.
            leading->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 8px; }"_qs.arg(
                color.name(), studioTint(color, 0.15).name(QColor::HexArgb)));
            // The number counts the records of this group alone, so three children of a type read
            // as its label followed by "(3)".
            const QString label = (info ? info->label : group.type) + u"  ("_qs + QString::number(group.records.size())
                                  + u")"_qs;
            auto *card = new StudioExpandable(leading, label, {}, true, area);
            card->setObjectName(u"childGroup:"_qs + group.type);
            for (const Json &record : group.records)
                card->body()->addWidget(relationRowWidget(relationRow(record, false), card));
            card->body()->addSpacing(6);
            m_relColumn->addWidget(card);
            m_relColumn->addSpacing(8);
        }
    }
}

// Makes one clickable row that leads to the entity at the other end. Its object name joins the
// direction and the other entity's key, which keeps an incoming and an outgoing row for the same
// entity apart.
QWidget *EntityDetailScreen::relationRowWidget(const RelationRow &row, QWidget *parent)
{
    const EntityTypeInfo *info = findEntityType(row.type);
    const QColor color = info ? QColor::fromRgba(info->color) : shellScheme().outline;
    auto *button = new StudioTapArea(parent, StudioTapArea::Look::hover, 8, shellScheme().surfaceContainerHigh);
    button->setObjectName((row.incoming ? u"incomingRow:"_qs : u"childRow:"_qs) + row.otherKey);
    button->setAccessibleName(row.otherTitle);
    auto *line = new QHBoxLayout(button);
    line->setContentsMargins(8, 5, 8, 5);
    line->setSpacing(12);
    // For incoming rows the arrow replaces the type's icon, so their type shows only in the colour
    // and the subtitle. Outgoing rows use the type's icon, or the question mark if the type is
    // unknown.
    const MaterialIcon icon =
        row.incoming ? MaterialIcon("arrow_upward") : (info ? info->icon : MaterialIcon("help_outline"));
    auto *iconLabel = studioIcon(icon, color, 18, button);
    iconLabel->setObjectName(u"relationIcon"_qs);
    line->addWidget(iconLabel);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *title = new StudioElidedLabel(row.otherTitle, button);
    title->setObjectName(u"relationTitle"_qs);
    texts->addWidget(title);
    auto *subtitle = new StudioElidedLabel(row.subtitle(), button);
    subtitle->setObjectName(u"relationSubtitle"_qs);
    subtitle->setFont(studioMonoFont(8.5));
    halvo_pluggable_ui::setTextColor(subtitle, shellScheme().outline);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    line->addWidget(studioIcon(MaterialIcon("chevron_right"), shellScheme().outline, 18, button));
    button->passClicksThrough();
    // The row is captured by value because the callers pass a temporary; a captured reference
    // would dangle by the time of the click.
    connect(button, &QAbstractButton::clicked, this, [this, row] { drillTo(row.type, row.tenant, row.slug, row.otherTitle); });
    return button;
}

// Draws an error, a card with one tile per record, or nothing. It needs m_opColumn, so it is
// called only where the operator area exists.
void EntityDetailScreen::showOperatorFeedback()
{
    clearStudioLayout(m_opColumn);
    QWidget *area = m_opColumn->parentWidget();
    // Tested before the list: a failed load leaves the list empty too, and without this order a
    // failure would look like an entity without feedback.
    if (m_opError) {
        m_opColumn->addSpacing(16);
        m_opColumn->addWidget(studioInlineError(
            u"Operator-Feedback konnte nicht geladen werden."_qs, *m_opError, u"entity_detail.operator_feedback"_qs,
            Json{{"slug", halvo_base::toStdString(m_slug)}}, [this] { halvo_log::runDetached(loadOperatorFeedback()); },
            m_services.clipboard, area));
        return;
    }
    // No heading, card or spacing for an empty list, which is also the state before the first
    // answer.
    if (m_operatorFeedback.isEmpty())
        return;
    m_opColumn->addSpacing(16);
    QVBoxLayout *card = nullptr;
    auto *frame = studioCard(area, card, shellScheme().surfaceContainerHighest);
    frame->setObjectName(u"operatorFeedbackCard"_qs);
    frame->setStyleSheet(u"QFrame#operatorFeedbackCard { background: %1; border-radius: 12px; }"_qs.arg(
        shellScheme().surfaceContainerHighest.name()));
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(studioIcon(MaterialIcon("forum"), shellScheme().outline, 16, frame));
    auto *heading = studioSectionHeader(
        u"OPERATOR-FEEDBACK ("_qs + QString::number(m_operatorFeedback.size()) + u")"_qs, frame, 0.8);
    heading->setObjectName(u"operatorFeedbackHeading"_qs);
    head->addWidget(heading);
    head->addStretch(1);
    card->addLayout(head);
    card->addSpacing(8);
    // A missing key and a JSON null both give the fallback; other values, numbers included, go
    // through jsonTextForm(). A record with "source": null therefore gets the chip "other".
    const auto textOf = [](const Json &record, const char *key, const QString &fallback) {
        const auto it = record.find(key);
        return it == record.end() || it->is_null() ? fallback : jsonTextForm(*it);
    };
    for (const Json &record : m_operatorFeedback) {
        auto *tile = new QWidget(frame);
        tile->setObjectName(u"operatorFeedbackTile"_qs);
        auto *tileColumn = new QVBoxLayout(tile);
        tileColumn->setContentsMargins(0, 4, 0, 4);
        tileColumn->setSpacing(2);
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(studioChip(textOf(record, "source", u"other"_qs), shellScheme().onPrimaryContainer,
                                   shellScheme().primaryContainer, 6, tile, false));
        line->addWidget(studioSmallLabel(textOf(record, "ts", {}), shellScheme().outline, tile));
        line->addStretch(1);
        tileColumn->addLayout(line);
        const QString summary = textOf(record, "summary", {});
        // The tile still shows source and time if there is no summary; only the text label is left
        // out.
        if (!summary.isEmpty()) {
            auto *text = studioSmallLines(summary, 4, shellScheme().onSurface, tile);
            text->setObjectName(u"operatorFeedbackSummary"_qs);
            tileColumn->addWidget(text);
        }
        tileColumn->addSpacing(6);
        tileColumn->addWidget(studioDivider(tile));
        tileColumn->addSpacing(5);
        card->addWidget(tile);
    }
    m_opColumn->addWidget(frame);
}

// The strings repeat object names given elsewhere: "childRow:*" covers the rows named in
// relationRowWidget(). If a name changes there, it has to change here as well.
HALVO_PAGE_WAY({"entityDetailScreen", "page:entityDetailScreen", "childRow:*"});
// Opens the entity as a new page and returns it, or null if its type is unknown. The caller has no
// separate tenant name, so the key is used for both. The empty data makes the new page load its
// own record. Each call creates a page, so going from A to B and back to A opens a second page for
// A instead of returning to the first.
QWidget *EntityDetailScreen::drillTo(const QString &type, const QString &tenant, const QString &slug,
                                     const QString &title)
{
    if (!findEntityType(type)) {
        // The dialog runs detached, so this method returns without waiting for it. The qualified
        // studio::entityKey() is needed because the member function of the same name, which takes
        // no arguments, hides the free one.
        halvo_log::runDetached(halvo_log_views::logAndShowError(
            this, m_services.clipboard, u"Ziel-Entity hat einen unbekannten Typ. Schema-Update nötig?"_qs,
            halvo_log::CaughtError{u"std::invalid_argument"_qs, u"unknown entity type: "_qs + type},
            u"strategy_studio.drilldown.unknown_type"_qs, std::nullopt,
            Json{{"source_entity", halvo_base::toStdString(entityKey())},
                 {"target_key", halvo_base::toStdString(studio::entityKey(type, tenant, slug))},
                 {"target_type", halvo_base::toStdString(type)}}));
        return nullptr;
    }
    // The list of recent entities is optional. The visit is recorded before the page opens and
    // nothing waits for the write, so a slow one doesn't hold up the navigation.
    if (m_services.recent)
        halvo_log::runDetached(
            m_services.recent->record(RecentEntity{type, tenant, slug, title, QDateTime::currentDateTime()}));
    // The colour of the tenant the user started from stays.
    auto *page = new EntityDetailScreen(m_services, StudioTenantRef{tenant, tenant, m_tenant.tenantColor}, type, slug,
                                        title, Json::object());
    // Pushed before the signal, so that receivers of pageOpened() get a page that has already been
    // handed to the navigation.
    pushStudioPage(this, page);
    emit pageOpened(page);
    return page;
}

HALVO_PAGE_WAY({"rollupViewScreen", "page:entityDetailScreen", "entityRollupAction"});
// Limits the rollup to this entity by its key. The title is the one the page was opened with, even
// if the fetched record has shown another in the header.
QWidget *EntityDetailScreen::openRollup()
{
    RollupScope scope;
    scope.entityKey = entityKey();
    scope.entityTitle = m_title;
    auto *page = new RollupViewScreen(m_services, scope, 3);
    pushStudioPage(this, page);
    emit pageOpened(page);
    return page;
}

} // namespace halvo_ai_kavra_app::studio
