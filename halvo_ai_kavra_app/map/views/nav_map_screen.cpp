/*
 * Builds the map page and the artifact search that covers it. NavMapState holds the data, the
 * chosen view and the zoom level; its changed signal runs rebuild, which lays out the map again
 * and gives the canvas a new painter. In the other direction the canvas reports transforms, which
 * set the zoom level, and taps, which are tested against the same layout and open a detail drawer
 * or another page. Fitting the map to the window is put off to the event loop and tracked by the
 * state's fitted flag together with m_showsFit.
 */
#include "halvo_ai_kavra_app/map/views/nav_map_screen.h"

#include "halvo_ai_kavra_app/map/views/nav_map_canvas.h"
#include "halvo_ai_kavra_app/map/views/nav_map_detail_drawer.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/fitting_combo_box.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/lazy_column.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app::map {

namespace {

using halvo_pluggable_ui::MaterialIcon;

QLabel *glyphLabel(MaterialIcon icon, int size, const QColor &color, QWidget *parent)
{
    auto *label = new halvo_pluggable_ui::PlainLabel(halvo_pluggable_ui::materialIconText(icon), parent);
    label->setFont(halvo_pluggable_ui::materialIconFont(size));
    // name() gives #rrggbb, so an alpha part is dropped: 0x80FF0000 would show as solid red.
    label->setStyleSheet(u"color: %1; background: transparent;"_qs.arg(color.name()));
    return label;
}

QLabel *styledText(const QString &text, const QColor &color, int pixelSize, int weight, QWidget *parent)
{
    auto *label = new halvo_pluggable_ui::PlainLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    label->setStyleSheet(u"color: %1; background: transparent;"_qs.arg(color.name()));
    return label;
}

} // namespace

ArtifactSearchOverlay::ArtifactSearchOverlay(QList<MapArtifact> artifacts, QWidget *parent)
    : QWidget(parent)
    , m_artifacts(std::move(artifacts))
{
    setObjectName(u"artifactSearch"_qs);
    // The overlay is a child lying over the map, so it has to paint its own background or the map
    // would show through.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    auto *back = halvo_pluggable_ui::makeIconButton(u"searchBack"_qs, "arrow_back", u"Zurück"_qs, QColor(), 22, bar);
    connect(back, &QToolButton::clicked, this, &ArtifactSearchOverlay::dismissed);
    row->addWidget(back);
    m_field = new QLineEdit(bar);
    m_field->setObjectName(u"searchField"_qs);
    m_field->setPlaceholderText(u"Suchen"_qs);
    m_field->setFrame(false);
    // What is searched is no typed input; Escape closes the whole search
    // (the overlay's step) rather than clearing the field first.
    halvo_pluggable_ui::markAsSearchField(m_field);
    halvo_pluggable_ui::setBackStep(m_field, {});
    QFont font = m_field->font();
    font.setPixelSize(16);
    m_field->setFont(font);
    row->addWidget(m_field, 1);
    m_clear = halvo_pluggable_ui::makeIconButton(u"searchClear"_qs, "clear", u"Leeren"_qs, QColor(), 22, bar);
    connect(m_clear, &QToolButton::clicked, m_field, &QLineEdit::clear);
    row->addWidget(m_clear);
    column->addWidget(bar);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(u"color: rgba(0,0,0,0.12);"_qs);
    column->addWidget(line);
    m_list = new halvo_pluggable_ui::LazyColumn(this);
    m_list->setObjectName(u"searchResults"_qs);
    column->addWidget(m_list, 1);
    m_empty = new halvo_pluggable_ui::PlainLabel(u"Keine Artifacts gefunden."_qs, this);
    m_empty->setObjectName(u"searchEmpty"_qs);
    m_empty->setAlignment(Qt::AlignCenter);
    column->addWidget(m_empty, 1);
    // Connected only once the clear button, the list and the empty label exist, because refresh
    // touches all three. The direct call after it fills the list for the still empty query.
    connect(m_field, &QLineEdit::textChanged, this, &ArtifactSearchOverlay::refresh);
    refresh();
    m_field->setFocus();
    // Escape closes the search before anything closes the map.
    halvo_pluggable_ui::setBackStep(this, [this] {
        // Hiding comes before the signal, so a second Escape that arrives before the overlay is
        // deleted finds it hidden, reports false and does not emit dismissed again. The view's
        // handler clears its pointer on the first signal and could not take a second one.
        if (isHidden())
            return false;
        hide();
        emit dismissed();
        return true;
    });
}

// Keeps the artifacts whose title, slug or tenant contains the query, ignoring case and outer
// blanks, in their original order. " Plan " becomes "plan" and finds the title "Floor plan". A
// query of blanks only returns the whole list.
QList<MapArtifact> ArtifactSearchOverlay::filtered(const QList<MapArtifact> &artifacts, const QString &query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return artifacts;
    QList<MapArtifact> out;
    for (const MapArtifact &artifact : artifacts) {
        if (artifact.title.toLower().contains(q) || artifact.slug.toLower().contains(q)
            || artifact.tenant.toLower().contains(q))
            out.append(artifact);
    }
    return out;
}

void ArtifactSearchOverlay::refresh()
{
    // The row builder below looks artifacts up in m_matches by index, so the list must be replaced
    // before reset is given the new count.
    m_matches = filtered(m_artifacts, m_field->text());
    // Tests the raw text, not the trimmed query: a field holding only blanks lists everything but
    // can still be cleared.
    m_clear->setVisible(!m_field->text().isEmpty());
    m_empty->setVisible(m_matches.isEmpty());
    m_list->setVisible(!m_matches.isEmpty());
    QPointer self(this);
    m_list->reset(
        int(m_matches.size()),
        [self](int index, QWidget *parent) -> QWidget * {
            // A copy, because the click handler keeps it and a later refresh replaces m_matches.
            const MapArtifact artifact = self->m_matches.at(index);
            auto *tile = new QWidget(parent);
            tile->setObjectName(u"searchTile"_qs);
            tile->setCursor(Qt::PointingHandCursor);
            auto *row = new QHBoxLayout(tile);
            row->setContentsMargins(16, 8, 16, 8);
            row->setSpacing(16);
            row->addWidget(glyphLabel("now_widgets", 24, QColor::fromRgba(0xFF7B1FA2u), tile));
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(new halvo_pluggable_ui::PlainLabel(artifact.title, tile));
            auto *sub = new halvo_pluggable_ui::PlainLabel(artifact.tenant + u" \u00b7 "_qs + artifact.slug, tile);
            QPalette palette = sub->palette();
            palette.setColor(QPalette::WindowText, sub->palette().color(QPalette::PlaceholderText));
            sub->setPalette(palette);
            texts->addWidget(sub);
            row->addLayout(texts, 1);
            // Emits through the guarded pointer, so a click handler that outlives the overlay does
            // nothing.
            onMapClick(tile, [self, artifact] {
                if (self)
                    Q_EMIT self->chosen(artifact);
            });
            return tile;
        },
        [](int, int) { return 56; });
}

// The client is copied into m_client and then moved into the state. Members are initialised in the
// order of their declaration, so m_client has to stay declared before m_state; the other way round
// it would be copied from an emptied pointer.
NavMapView::NavMapView(std::shared_ptr<const kavra_admin::KavraApiClient> client, QString machine,
                       std::shared_ptr<platform::UrlOpener> urlOpener, QWidget *parent, QString snapshotPath)
    : QWidget(parent)
    , m_client(client)
    , m_machine(std::move(machine))
    , m_urlOpener(std::move(urlOpener))
    , m_state(new NavMapState(std::move(client), std::move(snapshotPath), this))
    , m_cache(std::make_shared<MapPaintCache>())
{
    setObjectName(u"navMapView"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Toolbar.
    auto *toolbar = new QWidget(this);
    toolbar->setObjectName(u"navMapToolbar"_qs);
    toolbar->setAttribute(Qt::WA_StyledBackground);
    toolbar->setStyleSheet(u"#navMapToolbar { background: #003366; }"_qs);
    auto *row = new QHBoxLayout(toolbar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(0);
    row->addWidget(glyphLabel("map", 18, QColor::fromRgba(0xFF87B9E1u), toolbar));
    row->addSpacing(8);
    row->addWidget(styledText(u"Nav Map"_qs, Qt::white, 14, 600, toolbar));
    row->addSpacing(16);
    row->addWidget(styledText(u"Ansicht"_qs, QColor::fromRgba(0xFFA0C4E0u), 12, 400, toolbar));
    row->addSpacing(8);
    m_viewSelector = new halvo_pluggable_ui::FittingComboBox(toolbar);
    m_viewSelector->setObjectName(u"viewSelector"_qs);
    // The id goes in as item data: rebuild finds the entry by it and the handler below reads it
    // back, so the labels can change freely.
    for (const ViewOption &option : viewOptions())
        m_viewSelector->addItem(option.label, option.id);
    m_viewSelector->setStyleSheet(
        u"QComboBox { color: white; background: transparent; border: none; border-bottom: 1px solid #87B9E1;"
        " font-size: 12px; padding: 2px 4px; }"
        " QComboBox QAbstractItemView { background: #003366; color: white; font-size: 12px;"
        " selection-background-color: #0D4577; }"_qs);
    // activated is emitted for the user's choice only. The setCurrentIndex in rebuild therefore
    // does not come back here as a new selection.
    connect(m_viewSelector, &QComboBox::activated, this,
            [this](int index) { m_state->selectView(m_viewSelector->itemData(index).toString()); });
    row->addWidget(m_viewSelector);
    row->addStretch(1);
    auto *search = halvo_pluggable_ui::makeIconButton(u"artifactSearchButton"_qs, "search", u"Artifact suchen"_qs,
                                                      Qt::white, 20, toolbar);
    connect(search, &QToolButton::clicked, this, &NavMapView::openSearch);
    row->addWidget(search);
    row->addSpacing(6);
    m_zoomChip = styledText(u"Karten"_qs, QColor::fromRgba(0xFF9FD0F0u), 11, 400, toolbar);
    m_zoomChip->setObjectName(u"zoomChip"_qs);
    // Replaces the whole style sheet set by styledText, which is why the colour is given again.
    m_zoomChip->setStyleSheet(u"color: #9FD0F0; background: #0D4577; border-radius: 10px; padding: 3px 8px;"_qs);
    row->addWidget(m_zoomChip);
    row->addSpacing(10);
    auto *reset = halvo_pluggable_ui::makeIconButton(u"resetZoomButton"_qs, "center_focus_strong", u"Zoom zurücksetzen"_qs,
                                                     Qt::white, 20, toolbar);
    connect(reset, &QToolButton::clicked, this, &NavMapView::resetZoom);
    row->addWidget(reset);
    column->addWidget(toolbar);

    // Info bar of the current view.
    m_infoBar = new QWidget(this);
    m_infoBar->setObjectName(u"navMapInfoBar"_qs);
    m_infoBar->setAttribute(Qt::WA_StyledBackground);
    m_infoBar->setStyleSheet(u"#navMapInfoBar { background: #0D4577; }"_qs);
    auto *info = new QHBoxLayout(m_infoBar);
    info->setContentsMargins(14, 6, 14, 6);
    info->setSpacing(8);
    m_infoIcon = glyphLabel("flag", 15, Qt::white, m_infoBar);
    info->addWidget(m_infoIcon);
    m_infoText = styledText(QString(), Qt::white, 12, 400, m_infoBar);
    m_infoText->setObjectName(u"infoText"_qs);
    m_infoText->setMinimumWidth(10);
    // With its size hint ignored, a long artifact title is cut off at the bar's edge and does not
    // force the page wider.
    m_infoText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    info->addWidget(m_infoText, 1);
    auto *spinner = new halvo_pluggable_ui::ProgressRing(13, 2.0, m_infoBar);
    spinner->setColor(QColor::fromRgba(0xFF9FD0F0u));
    spinner->setValue(std::nullopt);
    m_infoSpinner = spinner;
    info->addWidget(m_infoSpinner);
    m_infoTrail = styledText(u"\u00e4ndern \u2315"_qs, QColor::fromRgba(0xFF9FD0F0u), 11, 400, m_infoBar);
    info->addWidget(m_infoTrail);
    // The handler stays connected in all views, so it checks for the one in which the bar acts as
    // a button; updateInfoBar shows the hand cursor for that same view.
    onMapClick(m_infoBar, [this] {
        if (m_state->viewId() == u"artifacts-first")
            openSearch();
    });
    column->addWidget(m_infoBar);
    // What failed of the index and the workstreams, over the map it leaves
    // short.
    m_failures = new halvo_pluggable_ui::LoadStateView(new QWidget(this), {}, this);
    m_failures->setObjectName(u"navMapFailures"_qs);
    m_failures->showContent();
    connect(m_failures, &halvo_pluggable_ui::LoadStateView::retryRequested, m_state, &NavMapState::reloadFailed);
    column->addWidget(m_failures);

    // The order of the pages matters: message 0, progress 1, canvas 2. Progress is selected by its
    // index here and in rebuild, while the other two are selected by widget.
    m_stack = new QStackedWidget(this);
    m_message = new halvo_pluggable_ui::PlainLabel(m_stack);
    m_message->setObjectName(u"navMapMessage"_qs);
    halvo_pluggable_ui::markAsFailureDisplay(m_message);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_stack->addWidget(m_message);
    auto *progress = new QWidget(m_stack);
    auto *progressLayout = new QVBoxLayout(progress);
    auto *ring = new halvo_pluggable_ui::ProgressRing(36, 3.0, progress);
    ring->setValue(std::nullopt);
    progressLayout->addWidget(ring, 0, Qt::AlignCenter);
    m_stack->addWidget(progress);
    m_canvas = new NavMapCanvas(m_stack);
    m_stack->addWidget(m_canvas);
    m_stack->setCurrentIndex(1);
    column->addWidget(m_stack, 1);

    connect(m_canvas, &NavMapCanvas::transformChanged, this, &NavMapView::onTransform);
    connect(m_canvas, &NavMapCanvas::tapped, this, &NavMapView::tapAt);
    connect(m_state, &NavMapState::changed, this, &NavMapView::rebuild);
    // Shows the state as it stands before loading begins. start comes last, when the signals are
    // connected, so that no change it reports is missed.
    rebuild();
    m_state->start();
}

NavMapView::~NavMapView() = default;

// Brings every part of the page in line with the state and can be run at any time. A load error
// wins over a missing snapshot, and a missing snapshot over the map; the first two return early
// with the info bar hidden and leave the previous layout and painter in place.
void NavMapView::rebuild()
{
    const QString view = m_state->viewId();
    m_viewSelector->setCurrentIndex(m_viewSelector->findData(view));
    const int level = m_state->zoomLevel();
    m_zoomChip->setText(level == 1 ? u"Cluster"_qs : level == 2 ? u"Karten"_qs : u"Details"_qs);
    QStringList failures;
    // These two errors do not stop the map from being drawn. If both are set, they appear
    // together, one per line.
    for (const std::optional<QString> &failure : {m_state->indexError(), m_state->workstreamsError()}) {
        if (failure)
            failures << *failure;
    }
    if (failures.isEmpty())
        m_failures->showContent();
    else
        m_failures->showError(failures.join(u'\n'));
    if (m_state->loadError()) {
        m_message->setText(*m_state->loadError());
        m_stack->setCurrentWidget(m_message);
        m_infoBar->hide();
        return;
    }
    if (!m_state->assetSnapshot()) {
        m_stack->setCurrentIndex(1);
        m_infoBar->hide();
        return;
    }
    // The view keeps the layout that the painter draws, so taps and fitting work on what is on
    // screen. The cache goes from painter to painter, so text laid out for one rebuild can be used
    // again by the next.
    m_layout = std::make_shared<const NavMapLayout>(m_state->currentLayout());
    updateInfoBar();
    m_canvas->setPainter(std::make_shared<NavMapPainter>(m_layout, level, m_state->data().wsInfo, m_cache));
    m_stack->setCurrentWidget(m_canvas);
    if (!m_state->fitted())
        scheduleFit();
}

// Fills the one bar shared by all views. What a branch may switch on (spinner, trailing hint, hand
// cursor) is reset first, so nothing is left over from the view before. A view id without a branch
// hides the bar.
void NavMapView::updateInfoBar()
{
    const QString view = m_state->viewId();
    const NavMapData &data = m_state->data();
    const auto setIcon = [this](MaterialIcon icon, Argb color) {
        m_infoIcon->setText(halvo_pluggable_ui::materialIconText(icon));
        m_infoIcon->setStyleSheet(u"color: %1; background: transparent;"_qs.arg(QColor::fromRgba(color).name()));
    };
    // The size is set on each call because the heatmap legend uses 11 and the other texts 12.
    const auto setText = [this](const QString &text, int size) {
        QFont font = m_infoText->font();
        font.setPixelSize(size);
        m_infoText->setFont(font);
        m_infoText->setText(text);
    };
    m_infoSpinner->hide();
    m_infoTrail->hide();
    m_infoBar->setCursor(Qt::ArrowCursor);
    if (view == u"artifacts-first") {
        setIcon("center_focus_weak", 0xFF9FD0F0u);
        setText(data.centre ? u"Zentrum: "_qs + data.centre->title : u"Kein Artifact gew\u00e4hlt"_qs, 12);
        m_infoSpinner->setVisible(m_state->relationshipsLoading());
        m_infoTrail->setVisible(!m_state->relationshipsLoading());
        m_infoBar->setCursor(Qt::PointingHandCursor);
    } else if (view == u"active-workstream") {
        setIcon("whatshot", 0xFFFFAB66u);
        const qsizetype n = data.workstreams.size();
        // The order of the tests matters: a failed or unfinished read also has n == 0 and must not
        // be reported as "none". After that, 12 workstreams give "12 aktive Workstreams" and 13
        // give "Top 12 von 13".
        setText(m_state->workstreamsError()   ? u"Aktive Workstreams nicht geladen"_qs
                : !m_state->workstreamsRead() ? u"Lade aktive Workstreams\u2026"_qs
                : n == 0                      ? u"Keine aktiven Workstreams"_qs
                : n <= 12 ? QString::number(n) + u" aktive Workstreams \u2014 was jetzt heiss ist"_qs
                          : u"Top 12 von "_qs + QString::number(n) + u" aktiven Workstreams \u2014 was jetzt heiss ist"_qs,
                12);
    } else if (view == u"goal-cluster") {
        setIcon("flag", 0xFF9FD0F0u);
        const qsizetype total = data.goals.size();
        // The count comes from the same selection function by name, not from a fixed limit: 8
        // chosen out of 20 would read "Top 8 von 20 Goals".
        const qsizetype shown = goalClusterGoals(data.goals).size();
        setText(m_state->indexError()   ? u"Goals nicht geladen"_qs
                : !m_state->indexRead() ? u"Lade Goals\u2026"_qs
                : total == 0            ? u"Keine Goals"_qs
                : shown < total ? u"Top "_qs + QString::number(shown) + u" von "_qs + QString::number(total)
                                      + u" Goals \u2014 Artifacts die darauf einzahlen"_qs
                                : QString::number(total) + u" Goals \u2014 Artifacts die darauf einzahlen"_qs,
                12);
    } else if (view == u"risk-hotspots") {
        setIcon("local_fire_department", 0xFFFF7043u);
        setText(m_state->workstreamsError() ? u"Risk-Daten nicht geladen"_qs
                : !m_state->workstreamsRead()
                    ? u"Lade Risk-Daten\u2026"_qs
                    : u"Heatmap: rot = offene P1 \u00b7 orange/gelb = offene Last \u00b7 gr\u00fcn = clean"_qs,
                11);
    } else {
        m_infoBar->hide();
        return;
    }
    m_infoBar->show();
}

// Runs fit on the next pass of the event loop, when pending layout work has had a chance to give
// the canvas its size. Requests made until then fall together into one.
void NavMapView::scheduleFit()
{
    if (m_fitScheduled)
        return;
    m_fitScheduled = true;
    QPointer self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before fit runs, so that a request made from within it is not lost.
        self->m_fitScheduled = false;
        self->fit();
    });
}

void NavMapView::fit()
{
    if (m_state->fitted() || !m_layout)
        return;
    // Without a result the fitted flag stays false, and the next rebuild or resize tries again.
    const auto result = fitToContent(QSizeF(m_canvas->size()), *m_layout);
    if (!result)
        return;
    // Set before the zoom level, so that a rebuild caused by the new level finds the fit done and
    // does not schedule another.
    m_state->setFitted(true);
    // Points are scaled first and then moved: with scale 0.5 and dx 40, canvas x 200 lands at 0.5
    // * 200 + 40 = 140.
    QTransform transform = QTransform::fromTranslate(result->dx, result->dy);
    transform.scale(result->scale, result->scale);
    // Without the block, transformChanged would reach onTransform, which treats the transform as
    // the user's and works out the level from the scale. Here the level comes from the fit result.
    QSignalBlocker block(m_canvas);
    m_canvas->setTransform(transform);
    m_state->setZoomLevel(result->zoomLevel);
    m_showsFit = true;
}

void NavMapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The overlay is in no layout, so it has to follow the page size by hand.
    if (m_search)
        m_search->setGeometry(rect());
    // A fit made before the page had its size (the rail or a panel still
    // opening) is made again for the size it has.
    if (m_showsFit)
        m_state->setFitted(false);
    if (!m_state->fitted())
        scheduleFit();
}

// Runs for transforms that were not set under a signal blocker. Dropping m_showsFit makes later
// resizes leave the user's position and scale alone.
void NavMapView::onTransform(const QTransform &transform)
{
    m_showsFit = false;
    m_state->setZoomLevel(zoomLevelForScale(transformScale(transform)));
}

// Goes back to the identity transform and clears the fitted flag; rebuild then schedules the
// actual fit. If rebuild stops at an error or a missing snapshot, the flag stays cleared and the
// fit follows once the map can be drawn.
void NavMapView::resetZoom()
{
    m_state->setFitted(false);
    {
        QSignalBlocker block(m_canvas);
        m_canvas->setTransform(QTransform());
    }
    rebuild();
}

void NavMapView::openSearch()
{
    // One overlay at a time, and none when there is nothing to search. The overlay gets its own
    // list, so artifacts loaded while it is open do not appear in it.
    if (m_state->data().artifacts.isEmpty() || m_search)
        return;
    m_search = new ArtifactSearchOverlay(m_state->data().artifacts, this);
    m_search->setGeometry(rect());
    // Needed because a child created after its parent is already visible stays hidden until shown.
    m_search->show();
    m_search->raise();
    // The overlay is still emitting when this runs, and the artifact reference comes from one of
    // its tiles. deleteLater keeps both alive until the handler is done; the cleared pointer lets
    // the search be opened again.
    connect(m_search, &ArtifactSearchOverlay::chosen, this, [this](const MapArtifact &artifact) {
        m_search->deleteLater();
        m_search = nullptr;
        m_state->selectCentre(artifact);
    });
    connect(m_search, &ArtifactSearchOverlay::dismissed, this, [this] {
        m_search->deleteLater();
        m_search = nullptr;
    });
}

// Handles a tap by what the hit feature carries. One with an entityType opens directly from its
// own properties. An "artefact" without it is looked up among the loaded artifacts by slug and
// label, and leads to the artifact list if nothing matches. Other hits do nothing.
void NavMapView::tapAt(QPointF canvasPos)
{
    if (!m_layout)
        return;
    const auto hit = hitTest(canvasPos, *m_layout);
    if (!hit)
        return;
    const Json &properties = *hit->properties;
    const auto text = [&](const char *key) { return textProperty(properties, key).value_or(QString()); };
    if (const auto type = textProperty(properties, "entityType")) {
        openEntity(text("accent"), text("slug"), text("tenant"), text("label"), *type);
        return;
    }
    if (text("kind") == u"artefact") {
        const auto match = matchEntity(m_state->data().artifacts, textProperty(properties, "slug"),
                                       textProperty(properties, "label"));
        if (match)
            openEntity(text("accent"), match->slug, match->tenant, match->title, u"artifact"_qs);
        else
            navigate(u"/artifacts"_qs);
    }
}

void NavMapView::openEntity(const QString &accent, const QString &slug, const QString &tenant, const QString &label,
                            const QString &type)
{
    // Both parts are needed for the drawer's path, for instance "artifact/t1/roadmap". If either
    // is empty, the artifact list opens instead.
    if (tenant.isEmpty() || slug.isEmpty()) {
        navigate(u"/artifacts"_qs);
        return;
    }
    // An empty accent is passed as no value, next to the accent of the entity type as the second
    // choice.
    const QColor colour = QColor::fromRgba(parseHex(accent.isEmpty() ? std::nullopt : std::optional(accent),
                                                    entityAccent(type)));
    showNavMapDetailDrawer(this, colour, m_client, m_urlOpener, type + u'/' + tenant + u'/' + slug, label);
}

// A handler in m_navigate takes precedence. Otherwise the nearest PluggableApp among the parents
// does the routing; a view placed outside of one ignores the request.
void NavMapView::navigate(const QString &location)
{
    if (m_navigate) {
        m_navigate(location);
        return;
    }
    for (QWidget *widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (auto *app = qobject_cast<halvo_pluggable_ui::PluggableApp *>(widget)) {
            app->router().go(location);
            return;
        }
    }
}

} // namespace halvo_ai_kavra_app::map
