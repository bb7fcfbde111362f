/*
 * Lists a tmux pane's active overlays as banners and opens the sheet on which one is answered. The
 * store's changed signal and setPane both end in rebuild, which asks the store for the slots under
 * the current pane key and makes the banners anew. A click on a banner or its open button leads to
 * openSheet with the content that banner was built from. Dismissing only tells the store; the
 * panel redraws when the store signals a change.
 */
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "kavra_admin/views/tmux_overlay_panel.h"

#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "kavra_admin/state/tmux_overlay_store.h"
#include "kavra_admin/views/tmux_overlay_sheet.h"
#include "kavra_admin/views/tmux_view_helpers.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavra_admin {

using namespace halvo_pluggable_ui;

namespace {

// A banner row that opens its overlay when clicked anywhere.
class OverlayBanner final : public QFrame
{
public:
    OverlayBanner(std::function<void()> onOpen, QWidget *parent)
        : QFrame(parent)
        , m_onOpen(std::move(onOpen))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that took the press, even if the pointer has left it.
        // The rect check therefore lets a user drag off the banner to cancel.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onOpen();
        // The base class still runs on this banner after the callback, so nothing that m_onOpen
        // sets off may delete the banner at once.
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onOpen;
};

// A title label that cuts its text with an ellipsis to its width.
class ElidedLabel final : public QLabel
{
public:
    ElidedLabel(QString text, QWidget *parent)
        : QLabel(parent)
        , m_full(std::move(text))
    {
        // The text itself is not set here: the label stays empty until its first resizeEvent knows
        // the width.
        setTextFormat(Qt::PlainText);
        halvo_pluggable_ui::setPlainToolTip(this, m_full);
        setMinimumWidth(20);
        // The layout ignores the text's own width, so a long title cannot widen the panel, and
        // setting the cut text does not ask for a new width in turn.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // Cuts from m_full and not from the text on show, so a title that was shortened grows back
        // when the label widens.
        setText(halvo_pluggable_ui::elideLine(m_full, fontMetrics(), width()));
        QLabel::resizeEvent(event);
    }

private:
    QString m_full;
};

QToolButton *bannerButton(const QString &name, MaterialIcon icon, const QString &tooltip, QWidget *parent)
{
    QToolButton *button = makeTmuxIconButton(name, icon, tooltip, bubbleScheme().onPrimaryContainer, 20, parent);
    button->setMinimumSize(36, 36);
    return button;
}

} // namespace

TmuxOverlayPanel::TmuxOverlayPanel(std::shared_ptr<TmuxOverlayStore> store,
                                   std::shared_ptr<const KavraApiClient> client,
                                   std::shared_ptr<platform::Clipboard> clipboard, QString machine, QString session,
                                   QString window, QWidget *parent)
    : QFrame(parent)
    , m_store(std::move(store))
    , m_client(std::move(client))
    , m_clipboard(std::move(clipboard))
    , m_machine(std::move(machine))
    , m_session(std::move(session))
    , m_window(std::move(window))
{
    setObjectName(u"overlayPanel"_qs);
    fillBackground(this, bubbleScheme().surface);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    auto *line = new QFrame(this);
    line->setFixedHeight(1);
    fillBackground(line, bubbleScheme().outlineVariant);
    m_column->addWidget(line);
    // Bound to this, the connection ends with the panel, although the shared store may live on.
    connect(m_store.get(), &TmuxOverlayStore::changed, this, &TmuxOverlayPanel::rebuild);
    rebuild();
}

QString TmuxOverlayPanel::paneKey() const
{
    return TmuxOverlayStore::keyFor(m_machine, m_session, m_window);
}

void TmuxOverlayPanel::setPane(const QString &machine, const QString &session, const QString &window)
{
    // All three parts are set before rebuild, since paneKey joins them; a rebuild in between would
    // look up a pane that mixes old and new names.
    m_machine = machine;
    m_session = session;
    m_window = window;
    rebuild();
}

// Replaces all banners instead of comparing old with new, so their handlers hold the content the
// store has now.
void TmuxOverlayPanel::rebuild()
{
    // A banner may be the sender of the click that led here.
    for (QWidget *banner : std::as_const(m_banners))
        retireWidget(banner);
    m_banners.clear();
    const auto contents = m_store->activeSlotsForPane(paneKey());
    int index = 0;
    // Banners are inserted from index 0, which keeps them in the store's order above the one-pixel
    // line: with two of them they take 0 and 1, and the line moves to 2.
    for (const auto &[slotId, content] : contents) {
        QWidget *banner = makeBanner(content);
        m_column->insertWidget(index++, banner);
        m_banners.append(banner);
    }
    // Hides the whole panel, its line included, so that a pane without overlays loses no height.
    setVisible(!contents.isEmpty());
}

QWidget *TmuxOverlayPanel::makeBanner(const TmuxOverlayContent &content)
{
    const ColorScheme &scheme = bubbleScheme();
    // The handler keeps its own copy of the content, as the reference passed in ends with the loop
    // in rebuild.
    auto *banner = new OverlayBanner([this, content] { openSheet(content); }, this);
    banner->setObjectName(u"overlay-banner-"_qs + content.slotId);
    QColor background = scheme.primaryContainer;
    background.setAlphaF(0.6f);
    QColor border = scheme.outlineVariant;
    border.setAlphaF(0.4f);
    // Styled by a property: the slot id in the object name comes from the agent.
    banner->setProperty("overlayBanner", true);
    banner->setStyleSheet(u"QFrame[overlayBanner=\"true\"] { background: %1; border: none; border-bottom: 1px solid %2; }"_qs
                              .arg(cssColor(background), cssColor(border)));
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(0);
    row->addWidget(makeIconLabel(MaterialIcon("bolt"), scheme.onPrimaryContainer, 18, banner));
    row->addSpacing(6);
    auto *title = new ElidedLabel(content.title, banner);
    title->setObjectName(u"overlayTitle"_qs);
    title->setFont(labelFont(QFont::DemiBold));
    setTextColor(title, scheme.onPrimaryContainer);
    row->addWidget(title, 1);
    auto *open = bannerButton(u"overlayOpen"_qs, MaterialIcon("open_in_full"), u"Antworten"_qs, banner);
    // The button takes its own mouse events, so a click on it does not also reach the banner and
    // opens one sheet.
    connect(open, &QToolButton::clicked, this, [this, content] { openSheet(content); });
    row->addWidget(open);
    auto *close = bannerButton(u"overlayDismiss"_qs, MaterialIcon("close"),
                               halvo_pluggable_ui::inScreenLanguage(banner, u"Schliessen"_qs, u"Close"_qs), banner);
    // Keeps just the slot id and asks for the pane key on the click. Both belong together because
    // setPane rebuilds the banners whenever the key may change.
    connect(close, &QToolButton::clicked, this,
            [this, slotId = content.slotId] { m_store->dismissSlot(paneKey(), slotId); });
    row->addWidget(close);
    return banner;
}

HALVO_DIALOG_WAY({"overlaySheet", "kavra-machines", "sessionRow / overlayOpen"});
TmuxOverlayInteractiveSheet *TmuxOverlayPanel::openSheet(const TmuxOverlayContent &content)
{
    // Over the panel, so that it speaks the language of the page the panel
    // stands on as it is built.
    auto *sheet = new TmuxOverlayInteractiveSheet(content, m_client, m_clipboard, m_machine, m_session, m_window,
                                                  this);
    // The sheet deletes itself when closed, so the returned pointer is good only until then.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Covers the visible top-level window in place of the size the sheet chose in its constructor;
    // without such a window that size stays.
    if (QWidget *top = window(); top && top->isVisible())
        sheet->resize(top->size());
    // Returns at once without an event loop of its own, so the caller gets the sheet while it is
    // open.
    sheet->open();
    return sheet;
}

} // namespace kavra_admin
