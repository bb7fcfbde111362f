/*
 * Shows one entity document in a tabbed drawer and puts that drawer into a frame suited to the
 * window width. The constructor builds the header and placeholder tabs, then starts load(), which
 * fetches the entity and passes its JSON text or an error to showDocument(). That method builds a
 * body for each tab and swaps it in for the placeholder at the same index. The drawer does not
 * close itself: it emits closeRequested, and the side overlay or bottom sheet around it reacts.
 */
#include "halvo_ai_kavra_app/map/views/nav_map_detail_drawer.h"
#include "halvo_log/services/error_reporter.h"

#include "halvo_base/json/json_reader.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/flow_layout.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/markdown_view.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "platform/interfaces/url_opener.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app::map {

namespace {

using halvo_base::Json;
using halvo_pluggable_ui::MaterialIcon;

// One row of the tab table, used both for the placeholders and for the loaded bodies.
struct DrawerTab
{
    const char16_t *label;
    // Names the list to read from the document's details, picks the special branches in
    // showDocument(), and ends up in the body's object name, such as tab_concepts. "_overview"
    // stands for no list in details.
    const char *key;
    MaterialIcon icon;
};

// The order here is the tab order. showDocument() matches bodies to tabs by index, so the
// constructor and showDocument() must both walk this same table.
const DrawerTab kDrawerTabs[] = {
    {u"Übersicht", "_overview", "info_outline"}, {u"Konzepte", "concepts", "lightbulb_outline"},
    {u"Tests", "tests", "science"},             {u"Releases", "releases", "rocket_launch"},
    {u"Roadmap", "roadmap", "map"},             {u"Goals", "goals", "flag"},
    {u"Skills", "skills", "build"},             {u"Abhängigkeiten", "dependencies", "account_tree"},
};

QColor hintColor(const QWidget *widget) { return widget->palette().color(QPalette::PlaceholderText); }

// The parent must not be null, because the muted text colour is taken from its palette.
QLabel *centerNote(const QString &text, QWidget *parent)
{
    auto *note = new halvo_pluggable_ui::PlainLabel(text, parent);
    note->setObjectName(u"drawerNote"_qs);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    note->setMargin(24);
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, hintColor(parent));
    note->setPalette(palette);
    return note;
}

// A missing key or a value that is not an array gives an empty list, and entries that are not
// strings are skipped: ["a", 3, "b"] yields "a" and "b".
QStringList textList(const Json &details, const char *key)
{
    QStringList out;
    const auto it = details.find(key);
    if (it == details.end() || !it->is_array())
        return out;
    for (const Json &item : *it) {
        if (item.is_string())
            out.append(QString::fromStdString(item.get<std::string>()));
    }
    return out;
}

QWidget *scrollList(QWidget *body, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    // Lets the body follow the viewport's width, which flow layouts and wrapped labels need in
    // order to break their lines.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the body, so callers may create it without a parent.
    scroll->setWidget(body);
    return scroll;
}

// Builds only the look of a clickable row; the caller attaches the action with onMapClick(). The
// parent must not be null, since its palette supplies the subtitle colour.
QFrame *tile(MaterialIcon icon, const QColor &accent, const QString &title, const QString &subtitle, bool mono,
             bool chevron, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(u"drawerTile"_qs);
    card->setFrameShape(QFrame::StyledPanel);
    card->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 6, 12, 6);
    auto *glyph = new halvo_pluggable_ui::PlainLabel(halvo_pluggable_ui::materialIconText(icon), card);
    glyph->setFont(halvo_pluggable_ui::materialIconFont(22));
    QPalette palette = glyph->palette();
    palette.setColor(QPalette::WindowText, accent);
    glyph->setPalette(palette);
    row->addWidget(glyph);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *titleLabel = new halvo_pluggable_ui::PlainLabel(title, card);
    if (mono) {
        QFont font(u"monospace"_qs);
        font.setStyleHint(QFont::Monospace);
        font.setPixelSize(13);
        titleLabel->setFont(font);
    }
    auto *sub = new halvo_pluggable_ui::PlainLabel(card);
    // The label's own font metrics are used for the cut to 320 pixels, so it matches the font the
    // subtitle is drawn in.
    sub->setText(halvo_pluggable_ui::elideLine(subtitle, sub->fontMetrics(), 320));
    QPalette subPalette = sub->palette();
    subPalette.setColor(QPalette::WindowText, hintColor(parent));
    sub->setPalette(subPalette);
    texts->addWidget(titleLabel);
    texts->addWidget(sub);
    // The stretch gives the texts all spare width and so pushes a chevron to the right edge.
    row->addLayout(texts, 1);
    if (chevron) {
        auto *arrow = new halvo_pluggable_ui::PlainLabel(halvo_pluggable_ui::materialIconText("chevron_right"), card);
        arrow->setFont(halvo_pluggable_ui::materialIconFont(18));
        row->addWidget(arrow);
    }
    return card;
}

} // namespace

namespace {

// Calls its action when the watched widget is clicked.
class MapClickFilter final : public QObject
{
public:
    // The watched widget becomes the parent, so the filter and whatever its action captured are
    // destroyed together with the widget.
    MapClickFilter(QWidget *widget, std::function<void()> action)
        : QObject(widget)
        , m_action(std::move(action))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease)
            m_action();
        // The event still reaches the widget. An action must not delete the widget on the spot,
        // because this filter and the event delivery are still running on it; deleteLater() is the
        // way to do that.
        return false;
    }

private:
    std::function<void()> m_action;
};

} // namespace

void onMapClick(QWidget *widget, std::function<void()> action)
{
    // The pointer can be dropped because the filter is parented to the widget. A second call adds
    // a second action rather than replacing the first.
    new MapClickFilter(widget, std::move(action));
}

NavMapDetailDrawer::NavMapDetailDrawer(std::shared_ptr<const kavra_admin::KavraApiClient> client,
                                       std::shared_ptr<platform::UrlOpener> urlOpener, QString entityKey,
                                       QString title, QColor accent, QWidget *parent)
    : QWidget(parent)
    , m_client(std::move(client))
    , m_urlOpener(std::move(urlOpener))
    , m_key(std::move(entityKey))
    , m_accent(accent)
{
    setObjectName(u"navMapDetailDrawer"_qs);
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 14, 8, 10);
    row->setSpacing(12);
    auto *bar = new QFrame(header);
    bar->setFixedSize(4, 36);
    // name() yields the colour as #rrggbb, a form the style sheet accepts.
    bar->setStyleSheet(u"background: %1; border-radius: 2px;"_qs.arg(accent.name()));
    row->addWidget(bar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new halvo_pluggable_ui::PlainLabel(title, header);
    titleLabel->setObjectName(u"drawerTitle"_qs);
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);
    titleLabel->setWordWrap(true);
    // The entity type is the part of the key before the first slash: "service/abc" shows
    // "service". A key without a slash is shown whole.
    auto *typeLabel = new halvo_pluggable_ui::PlainLabel(m_key.section(u'/', 0, 0), header);
    typeLabel->setObjectName(u"drawerType"_qs);
    QPalette typePalette = typeLabel->palette();
    typePalette.setColor(QPalette::WindowText, hintColor(this));
    typeLabel->setPalette(typePalette);
    texts->addWidget(titleLabel);
    texts->addWidget(typeLabel);
    row->addLayout(texts, 1);
    auto *close = halvo_pluggable_ui::makeIconButton(u"drawerClose"_qs, "close", u"Schliessen"_qs, QColor(), 22, header);
    connect(close, &QToolButton::clicked, this, &NavMapDetailDrawer::closeRequested);
    row->addWidget(close, 0, Qt::AlignTop);
    column->addWidget(header);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(u"color: rgba(0,0,0,0.12);"_qs);
    column->addWidget(divider);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(u"drawerTabs"_qs);
    m_tabs->setDocumentMode(true);
    m_tabs->tabBar()->setExpanding(false);
    m_tabs->tabBar()->setUsesScrollButtons(true);
    m_tabs->setStyleSheet(u"QTabBar::tab:selected { color: %1; border-bottom: 2px solid %1; }"_qs.arg(accent.name()));
    // Placeholders fix the number and order of the tabs before the document arrives, so
    // showDocument() can replace each page by index.
    for (const DrawerTab &tab : kDrawerTabs) {
        auto *spinner = new halvo_pluggable_ui::PlainLabel(u"Lädt…"_qs, m_tabs);
        spinner->setAlignment(Qt::AlignCenter);
        m_tabs->addTab(spinner, halvo_pluggable_ui::materialQIcon(tab.icon, accent, 18), QString::fromUtf16(tab.label));
    }
    column->addWidget(m_tabs, 1);
    // Started last because load() ends in showDocument(), which needs m_tabs with its pages in
    // place.
    halvo_log::runDetached(load());
}

// Runs as a detached coroutine, so the user may close the drawer while the request is under way. A
// failure is turned into a message for the tabs and does not leave this method as an exception.
QCoro::Task<void> NavMapDetailDrawer::load()
{
    QPointer self(this);
    // The coroutine's own reference keeps the client alive for the request even if the drawer, and
    // with it m_client, is destroyed.
    const auto client = m_client;
    std::optional<QString> error;
    // An answer without a "data" object leaves this empty document, and the tabs then show their
    // notes for missing content instead of an error.
    std::string document = "{}";
    try {
        const Json answer = co_await client->getEntity(m_key);
        const auto data = answer.find("data");
        if (data != answer.end() && data->is_object())
            document = data->dump();
    } catch (...) {
        error = halvo_log::reportedFailure(u"map.detail"_qs, u"Die Details konnten nicht geladen werden."_qs);
    }
    // No member is touched between the await and this check, because the object may no longer
    // exist when the coroutine resumes.
    if (!self)
        co_return; // closed while loading
    showDocument(error, document);
}

// An error takes precedence over the document and appears in every tab. Text that does not parse
// counts as an empty document.
void NavMapDetailDrawer::showDocument(const std::optional<QString> &error, const std::string &documentJson)
{
    // Remembered because removing and inserting pages moves the selection; it is set again at the
    // end so that a tab chosen during loading stays open.
    const int current = m_tabs->currentIndex();
    const Json document = halvo_base::parseJson(documentJson).value_or(Json::object());
    const Json details = halvo_base::readObject(document, "details");
    // Must be read before any body is built, since overviewBody() and the file rows put it in
    // front of relative paths.
    m_path = halvo_base::readOptionalString(document, "path");
    QList<QWidget *> bodies;
    for (const DrawerTab &tab : kDrawerTabs) {
        const QString label = QString::fromUtf16(tab.label);
        const std::string key = tab.key;
        QWidget *body = nullptr;
        if (error) {
            body = centerNote(*error, m_tabs);
        } else if (key == "_overview") {
            body = overviewBody(&document);
        } else if (key == "goals") {
            // This entry is an object, not a list: only its "derived" flag is read, and it selects
            // one of two notes.
            const Json goals = halvo_base::readObject(details, "goals");
            body = centerNote(halvo_base::readBool(goals, "derived")
                                  ? u"Die Goals dieses Artifacts ergeben sich aus dem Goals-Walk\n(goals/*.yaml :: pursued_by_artifacts)."_qs
                                  : u"Keine Goals erfasst."_qs,
                              m_tabs);
        } else if (key == "skills") {
            const QStringList skills = textList(details, "skills");
            if (skills.isEmpty()) {
                body = centerNote(u"Keine Skills erfasst."_qs, m_tabs);
            } else {
                // Created without a parent; scrollList() hands it to the scroll area.
                auto *chips = new QWidget;
                auto *flow = new halvo_pluggable_ui::FlowLayout(chips, 8, 8);
                flow->setContentsMargins(16, 16, 16, 16);
                for (const QString &skill : skills) {
                    auto *chip = new QPushButton(halvo_pluggable_ui::materialQIcon("terminal", m_accent, 16),
                                                 u"/"_qs + skill, chips);
                    // The skill is captured by value because the list it comes from is gone by the
                    // time the chip is clicked.
                    connect(chip, &QPushButton::clicked, this, [this, skill] {
                        halvo_pluggable_ui::MessageBar::show(this, u"Skill: /"_qs + skill, std::chrono::seconds(2));
                    });
                    flow->addWidget(chip);
                }
                body = scrollList(chips, m_tabs);
            }
        } else {
            const QStringList items = textList(details, key.c_str());
            // Only the tests tab can have this additional link. It is enough on its own to show a
            // list, even when there are no test entries.
            const QString link = key == "tests" ? halvo_base::readString(details, "test_overview_url") : QString();
            if (items.isEmpty() && link.isEmpty()) {
                body = centerNote(u"Keine "_qs + label + u" erfasst."_qs, m_tabs);
            } else {
                auto *list = new QWidget;
                auto *rows = new QVBoxLayout(list);
                rows->setContentsMargins(12, 12, 12, 12);
                rows->setSpacing(6);
                // The outer lambda captures by reference and runs only while the list is being
                // built. The click handler outlives this call, so it copies the address.
                const auto addLink = [&](const QString &url) {
                    QFrame *t = tile("open_in_new", m_accent, url, u"externer Link"_qs, false, false, list);
                    onMapClick(t, [this, url] { openLink(url); });
                    rows->addWidget(t);
                };
                if (!link.isEmpty())
                    addLink(link);
                for (const QString &p : items) {
                    // Entries are told apart by their text: a web address opens, while the other
                    // forms only show their full text when clicked. "docs/" is a folder,
                    // "core::a.md" belongs to another repository, and "a.md" is a file, shown as
                    // "svc/a.md" beneath its title when m_path is "svc".
                    if (p.startsWith(u"http://") || p.startsWith(u"https://")) {
                        addLink(p);
                        continue;
                    }
                    // The first "::" ends the repository name, while the title starts after the
                    // last one. "a::b::c" therefore gets the subtitle for "a" and the title "c";
                    // clicking it shows the whole entry.
                    const qsizetype sep = p.indexOf(u"::");
                    QString subtitle;
                    MaterialIcon icon = "description";
                    if (sep >= 0) {
                        subtitle = u"anderes Repo \u00b7 "_qs + p.left(sep);
                        icon = "alt_route";
                    } else if (p.endsWith(u'/')) {
                        subtitle = u"Verzeichnis"_qs;
                        icon = "folder";
                    } else {
                        subtitle = m_path && !m_path->isEmpty() ? *m_path + u'/' + p : u"Datei im Repo"_qs;
                    }
                    const qsizetype last = p.lastIndexOf(u"::");
                    const QString title = last >= 0 ? p.mid(last + 2) : p;
                    // The chevron marks entries from another repository only.
                    QFrame *t = tile(icon, m_accent, title, subtitle, true, sep >= 0, list);
                    onMapClick(t, [this, p] {
                        halvo_pluggable_ui::MessageBar::show(this, p, std::chrono::seconds(2));
                    });
                    rows->addWidget(t);
                }
                // Takes up the spare height, so a short list stays at the top instead of spreading
                // out.
                rows->addStretch(1);
                body = scrollList(list, m_tabs);
            }
        }
        body->setObjectName(u"tab_"_qs + QString::fromStdString(key));
        bodies.append(body);
    }
    // The swap starts once all bodies exist. Removing page i and inserting the new one at i leaves
    // the other indices as they were.
    for (int i = 0; i < bodies.size(); ++i) {
        QWidget *old = m_tabs->widget(i);
        m_tabs->removeTab(i);
        m_tabs->insertTab(i, bodies[i], halvo_pluggable_ui::materialQIcon(kDrawerTabs[i].icon, m_accent, 18),
                          QString::fromUtf16(kDrawerTabs[i].label));
        // removeTab() only detaches a page, so the old one has to be deleted here.
        old->deleteLater();
    }
    m_tabs->setCurrentIndex(std::max(0, current));
}

// Fills the overview page from top to bottom: description, technology chips, facts, then manuals.
// Parts without data are left out, and m_path must already be set.
QWidget *NavMapDetailDrawer::overviewBody(const void *documentPtr)
{
    // The header names no JSON type, so the pointer comes untyped. The caller must pass a Json
    // that lives until this call returns; nothing built here keeps the pointer.
    const Json &document = *static_cast<const Json *>(documentPtr);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    QString description = halvo_base::readString(document, "description");
    if (description.isEmpty())
        description = halvo_base::readString(document, "one_liner");
    if (!description.isEmpty()) {
        auto *markdown = new halvo_pluggable_ui::MarkdownView(description, body);
        markdown->setObjectName(u"overviewMarkdown"_qs);
        markdown->setSelectable(true);
        column->addWidget(markdown);
    }
    const QStringList tech = halvo_base::readStringList(document, "tech");
    if (!tech.isEmpty()) {
        column->addSpacing(14);
        auto *chips = new QWidget(body);
        auto *flow = new halvo_pluggable_ui::FlowLayout(chips, 6, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        QColor chipBg = m_accent;
        chipBg.setAlphaF(0.12f);
        for (const QString &item : tech) {
            auto *chip = new halvo_pluggable_ui::PlainLabel(item, chips);
            // HexArgb writes the alpha into the style sheet. The plain form of name() would drop
            // it and paint the chip in the full accent colour.
            chip->setStyleSheet(u"background: %1; border-radius: 8px; padding: 2px 8px;"_qs.arg(chipBg.name(QColor::HexArgb)));
            flow->addWidget(chip);
        }
        column->addWidget(chips);
    }
    // Adds one "key: value" line to the column at once, so facts appear in the order of the calls.
    const auto kv = [&](const QString &key, const QString &value) {
        auto *line = new QWidget(body);
        line->setObjectName(u"drawerFact"_qs);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 4, 0, 0);
        row->setSpacing(0);
        auto *name = new halvo_pluggable_ui::PlainLabel(key + u": "_qs, line);
        QFont nameFont = name->font();
        nameFont.setWeight(QFont::DemiBold);
        name->setFont(nameFont);
        QPalette namePalette = name->palette();
        namePalette.setColor(QPalette::WindowText, hintColor(this));
        name->setPalette(namePalette);
        auto *text = new halvo_pluggable_ui::PlainLabel(value, line);
        QFont mono(u"monospace"_qs);
        mono.setStyleHint(QFont::Monospace);
        text->setFont(mono);
        text->setWordWrap(true);
        row->addWidget(name, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        column->addWidget(line);
    };
    const auto status = document.find("repo_status");
    if (status != document.end()) {
        column->addSpacing(14);
        // A string is shown without quotes; a value of another type is shown as its JSON text, so
        // null reads "null".
        kv(u"status"_qs, status->is_string() ? QString::fromStdString(status->get<std::string>())
                                             : QString::fromStdString(status->dump()));
    }
    if (m_path && !m_path->isEmpty())
        kv(u"path"_qs, *m_path);
    // Manuals have no tab of their own, which is why they are listed at the end of the overview.
    const QStringList manuals = textList(halvo_base::readObject(document, "details"), "manuals");
    if (!manuals.isEmpty()) {
        column->addSpacing(14);
        auto *heading = new halvo_pluggable_ui::PlainLabel(u"Handbücher"_qs, body);
        QFont font = heading->font();
        font.setBold(true);
        heading->setFont(font);
        column->addWidget(heading);
        for (const QString &manual : manuals) {
            QFrame *t = tile("description", m_accent, manual,
                             m_path && !m_path->isEmpty() ? *m_path + u'/' + manual : u"Datei im Repo"_qs, true, false, body);
            // A click shows the manual's path as a message; nothing is opened.
            onMapClick(t, [this, manual] { halvo_pluggable_ui::MessageBar::show(this, manual, std::chrono::seconds(2)); });
            column->addWidget(t);
        }
    }
    column->addStretch(1);
    return scrollList(body, m_tabs);
}

// Hands a link to the system opener, and reports both a rejected address and a failed opening in
// the same way: a log entry and a message to the user.
void NavMapDetailDrawer::openLink(const QString &url)
{
    // Server data names the link: only web addresses are handed on.
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    // Demands a strictly valid address, http or https, and a host. "mailto:someone" fails on the
    // scheme, and a relative path such as "docs/a.md" fails because it has none.
    const bool web = parsed.isValid() && (scheme == u"http" || scheme == u"https") && !parsed.host().isEmpty();
    // A missing opener and an opener that returns false both fall through to the failure report.
    if (web && m_urlOpener && m_urlOpener->openUrl(parsed))
        return;
    // The address is the record's; the log keeps it.
    halvo_log::ErrorReporter::warn(u"nav_map.open_link"_qs, u"failed"_qs, u"not opened: "_qs + url);
    halvo_pluggable_ui::MessageBar::showFailure(this, u"Der Link konnte nicht geöffnet werden."_qs);
}

namespace {

// The side panel: a scrim over the window and the drawer sliding in from
// the right edge.
class DrawerOverlay final : public QWidget
{
public:
    // Takes over the drawer by becoming its parent, so deleting the overlay deletes the drawer
    // too. The overlay itself belongs to the window.
    DrawerOverlay(QWidget *window, NavMapDetailDrawer *drawer)
        : QWidget(window)
        , m_drawer(drawer)
    {
        setObjectName(u"navMapDrawerOverlay"_qs);
        setAccessibleName(u"Detail"_qs);
        setGeometry(window->rect());
        drawer->setParent(this);
        drawer->setAutoFillBackground(true);
        drawer->setBackgroundRole(QPalette::Base);
        // A child widget does not follow its parent's size, so the window's resize events are
        // watched here.
        window->installEventFilter(this);
        // Deletion is deferred because the signal comes from a child of this overlay, which must
        // not be destroyed while it is still emitting.
        QObject::connect(drawer, &NavMapDetailDrawer::closeRequested, this, [this] { deleteLater(); });
        // The drawer gets its size and its place beyond the right edge before anything is shown,
        // so it does not flash up in its final position.
        place(true);
        // A child added to a visible window stays hidden until shown; raise() then puts it above
        // its siblings.
        show();
        raise();
        auto *slide = new QPropertyAnimation(drawer, "pos", this);
        // Only the position moves. In a window 1000 wide, x runs from 1000 to 560 while the width
        // stays 440.
        slide->setStartValue(QPoint(width(), 0));
        slide->setEndValue(QPoint(width() - kWidth, 0));
        slide->setDuration(250);
        slide->setEasingCurve(QEasingCurve::OutCubic);
        // The animation deletes itself at the end, so no pointer to it may be kept.
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    }
    static constexpr int kWidth = 440;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 80));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Presses that the drawer's widgets leave unhandled travel up to this overlay, so the
        // position decides whether the scrim was hit. Only a press outside the drawer closes it.
        if (!m_drawer->geometry().contains(event->position().toPoint()))
            deleteLater();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place(false);
        return false;
    }

private:
    // Fits the overlay to the window and gives the drawer full height at its fixed width, either
    // just beyond the right edge or against it.
    void place(bool offscreen)
    {
        setGeometry(parentWidget()->rect());
        m_drawer->setGeometry(offscreen ? width() : width() - kWidth, 0, kWidth, height());
    }
    // A child of this overlay, so it is deleted with it and needs no separate release.
    NavMapDetailDrawer *m_drawer;
};

} // namespace

HALVO_DIALOG_WAY({"navMapDetailDrawer", "nav-map", "navMapNode:*"});
// Returns the frame around the drawer, not the drawer itself. The context must not be null, since
// its window decides the form and hosts the overlay.
QWidget *showNavMapDetailDrawer(QWidget *context, const QColor &accent,
                                std::shared_ptr<const kavra_admin::KavraApiClient> client,
                                std::shared_ptr<platform::UrlOpener> urlOpener, const QString &entityKey,
                                const QString &title)
{
    QWidget *window = context->window();
    auto *drawer = new NavMapDetailDrawer(std::move(client), std::move(urlOpener), entityKey, title, accent);
    // At the narrowest width for the side panel, 600, the drawer leaves 160 pixels of scrim to
    // click on.
    if (window->width() >= 600)
        return new DrawerOverlay(window, drawer);
    halvo_pluggable_ui::BottomSheet::Size size;
    size.initial = 0.9;
    size.max = 0.9;
    auto *sheet = halvo_pluggable_ui::BottomSheet::open(context, drawer, size);
    QObject::connect(drawer, &NavMapDetailDrawer::closeRequested, sheet, &halvo_pluggable_ui::BottomSheet::close);
    return sheet;
}

} // namespace halvo_ai_kavra_app::map
