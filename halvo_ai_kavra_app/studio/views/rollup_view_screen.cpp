/*
 * Loads a markdown text for one scope and depth and redraws the page body from the state of that
 * load. The constructor, the depth button and the error view's retry all lead into reload(), which
 * starts the fetch and draws at once; the load's callback then draws the result. showOutcome()
 * works only from the members, so it can be called in any of these states. share() hands on the
 * same loaded text that the body shows.
 */
#include "halvo_ai_kavra_app/studio/views/rollup_view_screen.h"

#include "halvo_ai_kavra_app/studio/views/strategy_studio_chat_scope.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/views/documents/markdown_with_toc.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "platform/interfaces/share.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app::studio {

using halvo_pluggable_ui::shellScheme;

RollupViewScreen::RollupViewScreen(StudioServices services, RollupScope scope, int initialDepth, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_scope(std::move(scope))
    , m_depth(initialDepth)
{
    setObjectName(u"rollupViewScreen"_qs);
    // Built from the members, because the services and scope parameters have already been moved
    // from.
    new StrategyStudioChatScope(m_scope.chatKey(), m_services.chat, this);
    auto *bar = setUpStudioPage(this, m_scope.title());
    m_depthAction = new QToolButton(bar);
    m_depthAction->setObjectName(u"rollupDepthAction"_qs);
    m_depthAction->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_depthAction->setIcon(halvo_pluggable_ui::materialQIcon(MaterialIcon("layers"), shellScheme().onSurface, 20));
    m_depthAction->setAutoRaise(true);
    m_depthAction->setCursor(Qt::PointingHandCursor);
    connect(m_depthAction, &QToolButton::clicked, this, &RollupViewScreen::stepDepth);
    bar->addAction(m_depthAction);
    m_shareAction = halvo_pluggable_ui::makeIconButton(u"rollupShareAction"_qs, MaterialIcon("share"), u"Teilen"_qs, {},
                                                       22, bar);
    halvo_pluggable_ui::styleShellIconButton(m_shareAction);
    connect(m_shareAction, &QToolButton::clicked, this, &RollupViewScreen::share);
    bar->addAction(m_shareAction);
    auto *host = new QWidget(this);
    m_bodyColumn = new QVBoxLayout(host);
    m_bodyColumn->setContentsMargins(0, 0, 0, 0);
    layout()->addWidget(host);
    // Comes last: showOutcome() writes to both bar actions and to m_bodyColumn, so they must exist
    // before the first load.
    reload();
}

void RollupViewScreen::stepDepth()
{
    // The depth must change before reload(), which copies it into the request.
    m_depth = nextRollupDepth(m_depth);
    reload();
}

void RollupViewScreen::reload()
{
    // The request works on copies, so it keeps the depth it was started with even if the user
    // steps on while it runs.
    auto client = m_services.client;
    const RollupScope scope = m_scope;
    const int depth = m_depth;
    m_load.start(
        this,
        [client, scope, depth]() -> QCoro::Task<QString> {
            // An entity key decides the call, and tenant and entity type are then not sent.
            // Without a key, a missing tenant goes out as an empty string.
            if (scope.entityKey)
                co_return co_await client->getEntityRollup(*scope.entityKey, depth);
            co_return co_await client->getTenantRollup(scope.tenant.value_or(QString()), depth, scope.entityType);
        },
        [this] {
            showOutcome();
            emit settled();
        });
    // Draws the state right after the start, normally the spinner. settled() is emitted only from
    // the callback above, so this first drawing does not count as a shown outcome.
    showOutcome();
}

bool RollupViewScreen::canShare() const
{
    // An empty text is a value too, so the share action stays enabled for it and share() explains
    // the empty roll-up.
    return m_load.value() != nullptr;
}

void RollupViewScreen::showOutcome()
{
    // The label follows the requested depth, so it already shows the new number while the old
    // answer is being replaced or after a failure.
    m_depthAction->setText(u"Tiefe "_qs + QString::number(m_depth));
    m_shareAction->setEnabled(canShare());
    clearStudioLayout(m_bodyColumn);
    // The view was in the column just cleared, so the pointer must not outlast it. It stays null
    // in the running, failed and empty states.
    m_markdown = nullptr;
    if (m_load.isRunning()) {
        m_bodyColumn->addStretch(1);
        m_bodyColumn->addWidget(studioSpinner(this));
        m_bodyColumn->addStretch(1);
        return;
    }
    if (const auto *error = m_load.failure()) {
        // Absent parts of the scope are reported as empty strings, so the error context has the
        // same five keys for each kind of scope.
        const auto text = [](const std::optional<QString> &value) { return halvo_base::toStdString(value.value_or(QString())); };
        m_bodyColumn->addWidget(studioInlineError(
            u"Rollup konnte nicht erzeugt werden."_qs, *error, u"rollup.fetch"_qs,
            Json{{"entity_key", text(m_scope.entityKey)},
                 {"tenant", text(m_scope.tenant)},
                 {"entity_type", text(m_scope.entityType)},
                 {"depth", m_depth},
                 {"machine", halvo_base::toStdString(m_services.machine)}},
            [this] { reload(); }, m_services.clipboard, this));
        return;
    }
    // Can be dereferenced without a check: the running and failed states have returned above,
    // which leaves only a loaded value.
    const QString &text = *m_load.value();
    // Text of nothing but white space counts as empty, so "\n \n" gives the notice and not a blank
    // page. share() uses the same test.
    if (text.trimmed().isEmpty()) {
        auto *empty = new QLabel(u"Kein Rollup-Inhalt für diese Entity."_qs, this);
        empty->setObjectName(u"rollupEmpty"_qs);
        empty->setAlignment(Qt::AlignCenter);
        halvo_pluggable_ui::setTextColor(empty, shellScheme().outline);
        m_bodyColumn->addWidget(empty, 1);
        return;
    }
    halvo_pluggable_ui::MarkdownWithTocOptions options;
    options.blocks = {m_services.diagrams, m_services.clipboard.get()};
    m_markdown = new halvo_pluggable_ui::MarkdownWithToc(text, options, this);
    m_markdown->setObjectName(u"rollupMarkdown"_qs);
    m_bodyColumn->addWidget(m_markdown, 1);
}

HALVO_DIALOG_WAY({"rollupEmptyDialog", "page:rollupViewScreen", "rollupShareAction"});
void RollupViewScreen::share()
{
    // share() is public and can be called without the button, so a disabled action alone does not
    // keep it from running without a value.
    if (!canShare())
        return;
    const QString text = *m_load.value();
    if (text.trimmed().isEmpty()) {
        auto *dialog = new QDialog(window());
        dialog->setObjectName(u"rollupEmptyDialog"_qs);
        dialog->setWindowTitle(u"Rollup ist leer"_qs);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto *column = new QVBoxLayout(dialog);
        auto *title = new QLabel(u"Rollup ist leer"_qs, dialog);
        QFont font = title->font();
        font.setPointSizeF(font.pointSizeF() * 1.3);
        title->setFont(font);
        column->addWidget(title);
        auto *body = new QLabel(
            u"Der Rollup-Endpoint hat keinen Inhalt zurückgegeben — gibt es bereits Einträge im gewählten Scope?"_qs,
            dialog);
        body->setWordWrap(true);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(body);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
        connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        column->addWidget(buttons);
        // open() returns at once, so the dialog must live on after this method; WA_DeleteOnClose
        // frees it when it is closed.
        dialog->open();
        return;
    }
    platform::ShareRequest request;
    request.text = text;
    request.subject = m_scope.shareSubject();
    // The whole screen is the anchor.
    request.anchor = QRect(QPoint(0, 0), size());
    // A missing service, an outcome other than Shown and an exception all end up here and are
    // reported once, below. The null test comes first in the condition, so a missing service is
    // not called.
    std::optional<halvo_log::CaughtError> failure;
    try {
        if (!m_services.share
            || m_services.share->share(this, std::move(request)) != platform::Share::Outcome::Shown)
            failure = halvo_log::CaughtError{u"platform::ShareUnavailable"_qs, u"no share service could take the text"_qs};
    } catch (...) {
        failure = halvo_log::CaughtError::current();
    }
    if (failure)
        halvo_log::runDetached(halvo_log_views::logAndShowError(this, m_services.clipboard, u"Teilen fehlgeschlagen."_qs,
                                                               *failure, u"rollup_view.share_failed"_qs));
}

} // namespace halvo_ai_kavra_app::studio
