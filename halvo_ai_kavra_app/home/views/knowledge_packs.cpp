/*
 * Fetches knowledge packs through the API client and draws them as a list of rows and as a detail
 * page with actions. The section's reload() fills m_packs and showPacks() rebuilds the rows from
 * it; a clicked row pushes a detail page, whose destruction starts reload() again. The detail page
 * goes through showLoading() and showPack() on every load(). Its regenerate() and exportMarkdown()
 * both go through runAction(), which holds the busy flag while the server is asked. The coroutines
 * run detached, so after a wait they check that their widget still exists before they touch its
 * members.
 */
#include "halvo_ai_kavra_app/home/views/knowledge_packs.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "halvo_ai_kavra_app/home/models/workstream.h"
#include "halvo_ai_kavra_app/home/views/home_style.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/flow_layout.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "platform/interfaces/clipboard.h"
#include "platform/interfaces/share.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::MaterialIcon;

namespace {

// Asks the shell at each call instead of keeping a copy, so paintEvent and the labels built later
// use the scheme the shell reports at that time.
const halvo_pluggable_ui::ColorScheme &kpScheme()
{
    return halvo_pluggable_ui::shellScheme();
}

// The icon is text in the icon font, so `size` goes to the font and the colour goes to the
// palette's text role. No style sheet is involved.
QLabel *kpIconLabel(MaterialIcon icon, const QColor &color, int size, QWidget *parent)
{
    auto *label = new QLabel(halvo_pluggable_ui::materialIconText(icon), parent);
    label->setFont(halvo_pluggable_ui::materialIconFont(size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The row of one pack in the section.
class KnowledgePackRow final : public QAbstractButton
{
public:
    // Builds the whole row as a layout inside the button, so that the labels do the drawing and
    // the button only takes the click.
    KnowledgePackRow(const KnowledgePack &pack, const halvo_base::Clock &clock, QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(u"knowledgePackRow:"_qs + pack.slug);
        setAccessibleName(pack.title);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(4, 6, 4, 6);
        row->setSpacing(12);
        row->addWidget(kpIconLabel(MaterialIcon("workspaces"), QColor::fromRgba(knowledgePackScopeColor(pack.scope)), 22, this));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *title = new QLabel(this);
        title->setTextFormat(Qt::PlainText);
        // An ignored width keeps a long title from forcing the section wider; the label takes what
        // the layout gives it.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Shortened against a fixed 600, because the real width is not known before the row is
        // laid out. The accessible name above keeps the full title.
        title->setText(halvo_pluggable_ui::elideLine(pack.title, QFontMetrics(title->font()), 600));
        texts->addWidget(title);
        // The parts that are present are joined with a dot: scope "team" with version "7" and no
        // date reads "team · 7".
        QStringList details{pack.scope};
        if (pack.version)
            details << *pack.version;
        if (pack.generatedAt)
            details << humanizeAgo(pack.generatedAt, clock);
        auto *detail = homeSmallLabel(details.join(u" · "_qs), kpScheme().outline, this);
        detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(detail);
        row->addLayout(texts, 1);
        row->addWidget(kpIconLabel(MaterialIcon("chevron_right"), kpScheme().outline, 20, this));
        // Mouse events pass through the labels to the button, so a press anywhere on the row
        // counts as its click. This has to come after the last child is added, as findChildren
        // sees only those that exist.
        for (auto *child : findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // QAbstractButton leaves painting to its subclasses. Only the hover background is drawn here;
    // the child labels paint themselves on top of it.
    void paintEvent(QPaintEvent *) override
    {
        if (!underMouse())
            return;
        QPainter painter(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kpScheme().surfaceContainer);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

} // namespace

// Starts hidden, and the first reload() decides whether the section appears. The column must exist
// before that call, since reload() ends in showPacks(), which fills it. The machine is kept only
// to be handed to the detail pages.
ActiveKnowledgePacksSection::ActiveKnowledgePacksSection(KnowledgePackServices services, QString machine,
                                                         QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_machine(std::move(machine))
{
    setObjectName(u"activeKnowledgePacksSection"_qs);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(2);
    hide();
    halvo_log::runDetached(reload());
}

// Reads the list anew and redraws. Runs from the constructor and after a detail page is destroyed,
// so two runs can overlap; the ticket decides whose answer counts.
QCoro::Task<void> ActiveKnowledgePacksSection::reload()
{
    const halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    // A copy of the shared pointer keeps the client alive through the wait even if the section is
    // destroyed meanwhile.
    auto client = m_services.client;
    // Collected locally, so a list that breaks off at a bad entry never reaches m_packs: if the
    // third of five entries throws, the first two are dropped as well.
    QList<KnowledgePack> packs;
    bool ok = true;
    try {
        for (const auto &entry : co_await client->listKnowledgePacks())
            packs.append(KnowledgePack::fromJson(entry));
    } catch (...) {
        ok = false; // the section hides itself; nothing is reported
    }
    // A ticket that no longer holds ends the run before any member is touched: no redraw and no
    // loaded().
    if (!ticket)
        co_return;
    // A failed reload also empties a list that was showing before, so showPacks() hides the
    // section instead of leaving old rows.
    m_packs = ok ? packs : QList<KnowledgePack>{};
    showPacks();
    emit loaded();
}

// The pattern knowledgePackRow:* matches the object name that KnowledgePackRow builds from the
// slug, and the first name is the one the detail page sets; a rename has to be made in both
// places.
HALVO_PAGE_WAY({"knowledgePackDetailScreen", "screen-agent", "screenAgentTabs#3 / knowledgePackRow:*", false, "pinned documents listed"});
// Rebuilds the column from m_packs rather than comparing old rows with new ones, so pointers to
// earlier rows are not valid after this call.
void ActiveKnowledgePacksSection::showPacks()
{
    clearHomeLayout(m_column);
    setVisible(!m_packs.isEmpty());
    if (m_packs.isEmpty())
        return;
    auto *heading = new QLabel(u"Active Knowledge Packs"_qs, this);
    QFont font = heading->font();
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    QPalette palette = heading->palette();
    palette.setColor(QPalette::WindowText, kpScheme().primary);
    heading->setPalette(palette);
    m_column->addWidget(heading);
    for (const KnowledgePack &pack : m_packs) {
        auto *row = new KnowledgePackRow(pack, *m_services.clock, this);
        // The slug is copied into the handler because `pack` refers into m_packs, which the next
        // reload() replaces.
        connect(row, &QAbstractButton::clicked, this, [this, slug = pack.slug] {
            auto *detail = new KnowledgePackDetailScreen(m_services, m_machine, slug);
            // The list loads again when the detail closes, so that a new
            // version shows.
            connect(detail, &QObject::destroyed, this, [this] { halvo_log::runDetached(reload()); });
            halvo_pluggable_ui::pushPage(this, detail);
            emit detailOpened(detail);
        });
        m_column->addWidget(row);
    }
    // Reached only with at least one pack, so an empty section leaves no stray line behind.
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    m_column->addWidget(divider);
}

// Prepares the page and its scrolling column, then starts load(). The body has to come first,
// since load() puts the spinner into it before its first wait.
KnowledgePackDetailScreen::KnowledgePackDetailScreen(KnowledgePackServices services, QString machine, QString slug,
                                                     QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_machine(std::move(machine))
    , m_slug(std::move(slug))
{
    setObjectName(u"knowledgePackDetailScreen"_qs);
    // Closing the page destroys it, and that destruction is the signal on which the section reads
    // its list again.
    setAttribute(Qt::WA_DeleteOnClose);
    halvo_pluggable_ui::setUpPage(this, u"Knowledge Pack"_qs);
    // m_body is passed by reference and set by this call; the returned column is what the show
    // methods clear and refill.
    m_bodyLayout = addHomeScrollBody(this, m_body, QMargins(20, 16, 20, 20), true);
    m_bodyLayout->setSpacing(10);
    halvo_log::runDetached(load());
}

// Used for the first display and again after regenerate(). m_pack keeps the earlier pack until the
// new answer is in; a failure then replaces it with nothing, which showPack() draws as the load
// error.
QCoro::Task<void> KnowledgePackDetailScreen::load()
{
    QPointer self(this);
    showLoading();
    auto client = m_services.client;
    std::optional<KnowledgePack> pack;
    try {
        pack = KnowledgePack::fromJson(co_await client->getKnowledgePack(m_slug));
    } catch (...) {
        pack.reset(); // shown as the load error
    }
    // The page may have been closed during the wait; from here on members are used, so a destroyed
    // page must stop here.
    if (!self)
        co_return;
    m_pack = std::move(pack);
    showPack();
}

void KnowledgePackDetailScreen::showLoading()
{
    clearHomeLayout(m_bodyLayout);
    // The buttons were deleted with the layout. setBusy() and exportMarkdown() test these
    // pointers, so they must be null until showPack() makes new buttons, and they stay null when
    // the load fails.
    m_regenerate = m_export = m_shareLink = nullptr;
    addHomeCentered(m_bodyLayout, homeSpinner(m_body));
}

// Draws m_pack from top to bottom: title and scope, description, snapshot, composition, actions.
// Both ways out emit shown(), so a listener hears of the error display too.
void KnowledgePackDetailScreen::showPack()
{
    clearHomeLayout(m_bodyLayout);
    if (!m_pack) {
        auto *failed = homeSmallLabel(u"Pack konnte nicht geladen werden."_qs, kpScheme().outline, m_body);
        failed->setObjectName(u"packLoadError"_qs);
        halvo_pluggable_ui::markAsFailureDisplay(failed);
        addHomeCentered(m_bodyLayout, failed);
        emit shown();
        return;
    }
    const KnowledgePack &pack = *m_pack;
    const QColor scopeColor = QColor::fromRgba(knowledgePackScopeColor(pack.scope));

    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(pack.title, m_body);
    title->setObjectName(u"packTitle"_qs);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont titleFont = title->font();
    // Relative to the default font, so the title follows the application's text size: 10 points
    // become 16.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    title->setFont(titleFont);
    titleRow->addWidget(title, 1);
    auto *scope = new QLabel(pack.scope, m_body);
    scope->setObjectName(u"packScope"_qs);
    // The scope's colour is used twice: full for the text and at 14 percent opacity for the
    // background behind it.
    const QColor tint = homeTint(scopeColor, 0.14);
    scope->setStyleSheet(u"QLabel { color: %1; background: rgba(%2,%3,%4,%5); border-radius: 8px; padding: 4px 10px; }"_qs
                             .arg(scopeColor.name())
                             .arg(tint.red())
                             .arg(tint.green())
                             .arg(tint.blue())
                             .arg(tint.alphaF()));
    // Without this an empty scope would still show its padding as a small coloured patch.
    scope->setVisible(!pack.scope.isEmpty());
    titleRow->addWidget(scope, 0, Qt::AlignVCenter);
    // The row is wrapped in a widget so that the column holds it as one item. setLayout() makes
    // the box the parent of both labels, so they are deleted with it.
    auto *titleBox = new QWidget(m_body);
    titleBox->setLayout(titleRow);
    titleRow->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->addWidget(titleBox);

    if (pack.description) {
        auto *description = new QLabel(*pack.description, m_body);
        description->setTextFormat(Qt::PlainText);
        description->setWordWrap(true);
        m_bodyLayout->addWidget(description);
    }
    // Three results: no version keeps this text, a version alone gives "Snapshot 7", and a version
    // with a date adds the age after a dot. A date without a version is not shown.
    QString snapshot = u"Noch kein Snapshot erzeugt."_qs;
    if (pack.version) {
        snapshot = u"Snapshot "_qs + *pack.version;
        if (pack.generatedAt)
            snapshot += u" · "_qs + humanizeAgo(pack.generatedAt, *m_services.clock);
    }
    auto *snapshotLabel = homeSmallLabel(snapshot, kpScheme().outline, m_body);
    snapshotLabel->setObjectName(u"packSnapshot"_qs);
    m_bodyLayout->addWidget(snapshotLabel);

    auto *composition = new QLabel(u"Composition"_qs, m_body);
    QFont headingFont = composition->font();
    headingFont.setWeight(QFont::DemiBold);
    composition->setFont(headingFont);
    m_bodyLayout->addSpacing(6);
    m_bodyLayout->addWidget(composition);
    // The placeholder needs both lists to be empty; a pack with sources but no layers simply lists
    // its sources.
    if (pack.layers.isEmpty() && pack.sources.isEmpty())
        m_bodyLayout->addWidget(homeSmallLabel(u"— keine Layers/Sources definiert"_qs, kpScheme().outline, m_body));
    // Adds one line with an icon at the top left, so that the icon stays beside the first line
    // when a long text wraps.
    const auto addEntry = [this](MaterialIcon icon, const QString &text) {
        auto *row = new QWidget(m_body);
        row->setObjectName(u"packCompositionRow"_qs);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(kpIconLabel(icon, kpScheme().outline, 16, row), 0, Qt::AlignTop);
        auto *label = homeSmallLabel(text, kpScheme().onSurface, row, true);
        label->setAccessibleName(text);
        line->addWidget(label, 1);
        m_bodyLayout->addWidget(row);
    };
    for (const auto &layer : pack.layers)
        addEntry(MaterialIcon("layers"), describeKnowledgePackLayer(layer));
    for (const auto &source : pack.sources)
        addEntry(MaterialIcon("source"), describeKnowledgePackSource(source));

    auto *actions = new QWidget(m_body);
    auto *flow = new halvo_pluggable_ui::FlowLayout(actions, 8, 8);
    flow->setContentsMargins(0, 12, 0, 0);
    m_regenerate = halvo_pluggable_ui::makeFilledButton(u"packRegenerate"_qs, MaterialIcon("refresh"),
                                                        u"Neu erzeugen"_qs, actions);
    m_export = halvo_pluggable_ui::makeOutlinedButton(u"packExportMarkdown"_qs, MaterialIcon("share"),
                                                      u"Export Markdown"_qs, actions);
    m_shareLink = halvo_pluggable_ui::makeOutlinedButton(u"packShareLink"_qs, MaterialIcon("link"), u"Share-Link"_qs,
                                                         actions);
    // Kept in a local variable because its state never changes after this; the other three have
    // members, of which setBusy() uses two.
    auto *pdf = halvo_pluggable_ui::makeOutlinedButton(u"packExportPdf"_qs, MaterialIcon("picture_as_pdf"),
                                                       u"Export PDF"_qs, actions);
    for (auto *button : {m_regenerate, m_export, m_shareLink, pdf})
        flow->addWidget(button);
    // The two actions that wait for the server are coroutines and run detached; the other two
    // finish within the click.
    connect(m_regenerate, &QPushButton::clicked, this, [this] { halvo_log::runDetached(regenerate()); });
    connect(m_export, &QPushButton::clicked, this, [this] { halvo_log::runDetached(exportMarkdown()); });
    connect(m_shareLink, &QPushButton::clicked, this, [this] { copyShareLink(); });
    connect(pdf, &QPushButton::clicked, this, [this] { exportPdf(); });
    m_bodyLayout->addWidget(actions);
    m_bodyLayout->addStretch(1);
    // New buttons start out enabled, so the current flag is applied to them in case an action is
    // still under way.
    setBusy(m_busy);
    emit shown();
}

// Locks regenerate and Markdown export, the two actions that go through runAction(). The buttons
// may be null while the page loads or after a failed load; the flag is kept all the same.
void KnowledgePackDetailScreen::setBusy(bool busy)
{
    m_busy = busy;
    if (m_regenerate) {
        m_regenerate->setEnabled(!busy);
        m_regenerate->setText(busy ? u"Neu erzeugen …"_qs : u"Neu erzeugen"_qs);
    }
    if (m_export)
        m_export->setEnabled(!busy);
}

// Answers true only if the call succeeded and the page is still there. The lambdas passed in write
// to their caller's local variables by reference, which holds because the caller awaits this
// coroutine and so keeps those variables alive.
QCoro::Task<bool> KnowledgePackDetailScreen::runAction(std::function<QCoro::Task<void>()> call,
                                                       QString failureMessage, QString tag)
{
    QPointer self(this);
    setBusy(true);
    // The error is carried out of the handler, since C++ allows no co_await inside a catch block
    // and the error dialog is awaited below.
    std::optional<halvo_log::CaughtError> failure;
    try {
        co_await call();
    } catch (const std::exception &error) {
        failure = halvo_log::CaughtError::fromException(error);
    }
    if (!self)
        co_return false;
    // Lifted before the error dialog opens, so the buttons are usable again while the message is
    // read.
    setBusy(false);
    if (failure) {
        co_await halvo_log_views::logAndShowError(this, m_services.clipboard, failureMessage, *failure, tag);
        co_return false;
    }
    co_return true;
}

// Has the server make a new snapshot, names its version and loads the pack again. Does nothing
// while another action runs or before a pack is loaded.
QCoro::Task<void> KnowledgePackDetailScreen::regenerate()
{
    if (m_busy || !m_pack)
        co_return;
    QPointer self(this);
    // Client and slug are copied so that the call inside the lambda does not reach through `this`.
    auto client = m_services.client;
    const QString slug = m_slug;
    halvo_base::Json answer;
    const bool done = co_await runAction(
        [&]() -> QCoro::Task<void> { answer = co_await client->regenerateKnowledgePack(slug); },
        u"Regenerate fehlgeschlagen."_qs, u"kp.regenerate"_qs);
    if (!done || !self)
        co_return;
    const halvo_base::Json *version = halvo_base::readField(answer, "version");
    QString versionText;
    // A string is shown without its JSON quotes and another value as its JSON text: "v7" gives v7,
    // the number 7 gives 7. With no version field the text after the colon stays empty.
    if (version)
        versionText = version->is_string() ? halvo_base::toQString(version->get<std::string>())
                                           : QString::fromUtf8(halvo_base::dumpJson(*version));
    halvo_pluggable_ui::MessageBar::show(this, u"Neu erzeugt: "_qs + versionText);
    // Replaces the page content, since the snapshot line and the composition still show the state
    // before the new snapshot.
    co_await load();
}

// Fetches the Markdown of the pack's current snapshot and offers it to the share service. The
// version is part of the request, so a pack without one is turned away with a hint before the
// server is asked.
QCoro::Task<void> KnowledgePackDetailScreen::exportMarkdown()
{
    if (m_busy || !m_pack)
        co_return;
    if (!m_pack->version) {
        halvo_pluggable_ui::MessageBar::show(this, u"Noch kein Snapshot — zuerst „Neu erzeugen“."_qs,
                                             std::chrono::seconds(4));
        co_return;
    }
    QPointer self(this);
    // A copy, because load() can replace m_pack during the wait while the version and title are
    // still needed.
    const KnowledgePack pack = *m_pack;
    auto client = m_services.client;
    const QString slug = m_slug;
    QString markdown;
    const bool done = co_await runAction(
        [&]() -> QCoro::Task<void> { markdown = co_await client->getKnowledgePackSnapshot(slug, *pack.version); },
        u"Export fehlgeschlagen."_qs, u"kp.export_md"_qs);
    if (!done || !self)
        co_return;
    platform::ShareRequest request;
    request.text = markdown;
    // Title "Basics" with version "7" gives "Basics (7)".
    request.subject = pack.title + u" ("_qs + *pack.version + u")"_qs;
    // The export button can be gone by now if the page was redrawn, in which case the page itself
    // serves as the anchor.
    QWidget *anchor = m_export ? static_cast<QWidget *>(m_export) : this;
    // A missing share service is treated like one that reports itself unavailable, so both end at
    // the clipboard. Other outcomes get no message here.
    const auto outcome =
        m_services.share ? m_services.share->share(anchor, request) : platform::Share::Outcome::Unavailable;
    if (outcome == platform::Share::Outcome::Unavailable && m_services.clipboard) {
        // Without a way to share, the markdown goes to the clipboard.
        m_services.clipboard->setText(markdown);
        halvo_pluggable_ui::MessageBar::show(this, u"Markdown in die Zwischenablage kopiert."_qs);
    }
}

// Works without asking the server, so it does not look at the busy flag and stays usable while a
// snapshot is being made.
void KnowledgePackDetailScreen::copyShareLink()
{
    if (!m_pack)
        return;
    // An address of nothing but spaces counts as not set up.
    if (m_services.shareBaseUrl.trimmed().isEmpty()) {
        halvo_pluggable_ui::MessageBar::show(
            this, u"Keine Share-Adresse eingerichtet ([knowledge_packs] share_base_url)."_qs);
        return;
    }
    const QString link = knowledgePackShareLink(m_services.shareBaseUrl, *m_pack);
    if (m_services.clipboard)
        m_services.clipboard->setText(link);
    halvo_pluggable_ui::MessageBar::show(this, u"Link kopiert: "_qs + link + u"\n(Auth-gated Serving kommt mit MVP-5.)"_qs);
}

// Only shows a notice, for four seconds; no document is produced, and neither the pack nor the
// busy flag matters.
void KnowledgePackDetailScreen::exportPdf()
{
    halvo_pluggable_ui::MessageBar::show(this, u"PDF-Export kommt mit MVP-5 (PDF-Service-Integration)."_qs,
                                         std::chrono::seconds(4));
}

} // namespace halvo_ai_kavra_app
