/*
 * Builds the labels, bars, panels and chips that the agent screens share, and holds the common
 * behaviour of screens that show a polled list. The free functions return widgets owned by the
 * parent passed in, and the larger ones are put together from the small label helpers.
 * CoordinatorListScreen lays out a header, a body box and a notice for outdated data, and leaves
 * the body itself to buildBody(). A screen comes to life through start(), which draws the first
 * body, asks for a load and starts the poll; after that, each rebuild() swaps the body, updates
 * the notice and emits shown().
 */
#include "halvo_ai_kavra_app/agents/views/agent_widgets.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/page_poll.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/kit/pull_to_refresh.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

// The text is set as plain text, so markup in it appears literally instead of being rendered. The
// colour goes through the palette's WindowText role, which a QLabel uses for its text.
QLabel *tintedLabel(const QString &text, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QLabel *iconLabel(halvo_pluggable_ui::MaterialIcon icon, const QColor &color, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(halvo_pluggable_ui::materialQIcon(icon, color, size).pixmap(size, size));
    // The fixed size keeps a layout from stretching the label beyond its icon.
    label->setFixedSize(size, size);
    return label;
}

// Returns the scroll area and the layout that takes the rows. The margin applies to the left,
// right and bottom, and top is separate: 16, 12 and 8 give 16 px at the sides and foot, 12 px
// above and 8 px between rows. The layout is installed before the content goes into the scroll
// area, as QScrollArea requires for its size to be followed. Rows belong in the returned layout,
// since scroll->widget() is whatever readableMeasure() made around the content.
std::pair<QScrollArea *, QVBoxLayout *> scrollingColumn(QWidget *parent, const QString &objectName, int margin,
                                                        int top, int spacing)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(objectName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(margin, top, margin, margin);
    column->setSpacing(spacing);
    // The rows stand in the readable measure: in a wide window a row's
    // marks and menu stay beside its text.
    scroll->setWidget(halvo_pluggable_ui::readableMeasure(content));
    return {scroll, column};
}

QFrame *screenHeaderBar(QWidget *parent, const QString &title, const QString &refreshName,
                        std::function<void()> onRefresh, const HeaderActions &actions)
{
    QToolButton *refresh =
        halvo_pluggable_ui::makeIconButton(refreshName, halvo_pluggable_ui::MaterialIcon("refresh"), u"Aktualisieren"_qs,
                                           {}, 24, parent);
    halvo_pluggable_ui::styleShellIconButton(refresh);
    // The button is also the connection's context, so the callback is released together with it.
    // An empty callback is allowed and makes the click do nothing.
    QObject::connect(refresh, &QToolButton::clicked, refresh, [onRefresh = std::move(onRefresh)] {
        if (onRefresh)
            onRefresh();
    });
    // The refresh button comes first in the list and the caller's own controls follow. They are
    // created here with the same parent, and an empty actions function simply adds none.
    QList<QWidget *> controls{refresh};
    if (actions)
        controls.append(actions(parent));
    return halvo_pluggable_ui::makeScreenBar(parent, title, controls);
}

// Unlike tintedLabel() this sets a pixel size and leaves word wrap off, so callers with long text
// turn it on themselves.
QLabel *sizedLabel(const QString &text, int pixelSize, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return sizeLabel(label, pixelSize, color);
}

// Changes the label it is given and returns the same pointer, which lets it style a label made
// elsewhere, as tintChip() does with its eliding one.
QLabel *sizeLabel(QLabel *label, int pixelSize, const QColor &color)
{
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Fills the place of a list that could not be loaded. The equal stretches at the top and foot keep
// the content in the vertical middle.
QWidget *loadErrorPanel(QWidget *parent, const QString &objectName, const QString &title, const QString &details,
                        const QString &retryName, std::function<void()> onRetry)
{
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    auto *panel = new QWidget(parent);
    panel->setObjectName(objectName);
    halvo_pluggable_ui::markAsFailureDisplay(panel);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(iconLabel(halvo_pluggable_ui::MaterialIcon("error_outline"), scheme.error, 40, panel), 0,
                      Qt::AlignHCenter);
    column->addSpacing(12);
    QLabel *heading = sizedLabel(title, 16, scheme.onSurface, panel);
    heading->setWordWrap(true);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    column->addSpacing(8);
    QLabel *text = sizedLabel(details, 12, scheme.onSurfaceVariant, panel);
    // The details get a name derived from the panel's, so a panel called "runs" has a label called
    // "runsText".
    text->setObjectName(objectName + u"Text"_qs);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    // Makes the failure text selectable, so that the user can copy it by mouse or keyboard.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(text);
    column->addSpacing(16);
    QPushButton *again = halvo_pluggable_ui::makeFilledButton(retryName, halvo_pluggable_ui::MaterialIcon("refresh"),
                                                              u"Nochmal"_qs, panel);
    QObject::connect(again, &QPushButton::clicked, panel, [onRetry = std::move(onRetry)] {
        if (onRetry)
            onRetry();
    });
    column->addWidget(again, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return panel;
}

// A scrolling column without margins or spacing, so rows touch each other and the edges unless
// they bring their own padding. Pulling it down calls onRefresh.
std::pair<QScrollArea *, QVBoxLayout *> pullableColumn(QWidget *parent, const QString &objectName,
                                                       std::function<void()> onRefresh)
{
    auto pair = scrollingColumn(parent, objectName, 0, 0, 0);
    halvo_pluggable_ui::PullToRefresh::install(pair.first, std::move(onRefresh));
    return pair;
}

QString staleListText(const QString &failure)
{
    return u"Nicht aktualisiert, die Liste ist vielleicht veraltet. "_qs + failure;
}

// Creates the notice hidden and with an empty text. The label comes back through the reference
// parameter, and the caller must set its text and the notice's visibility whenever the load state
// changes.
QWidget *staleListNotice(QWidget *parent, QLabel *&text, std::function<void()> onRetry)
{
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    auto *notice = new QWidget(parent);
    notice->setObjectName(u"staleListNotice"_qs);
    halvo_pluggable_ui::markAsFailureDisplay(notice);
    auto *row = new QHBoxLayout(notice);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(12);
    row->addWidget(iconLabel(halvo_pluggable_ui::MaterialIcon("error_outline"), scheme.error, 20, notice), 0,
                   Qt::AlignTop);
    text = sizedLabel(QString(), 12, scheme.onSurfaceVariant, notice);
    text->setObjectName(u"staleListText"_qs);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    QPushButton *again = halvo_pluggable_ui::makeFilledButton(u"staleListRetry"_qs,
                                                              halvo_pluggable_ui::MaterialIcon("refresh"),
                                                              u"Nochmal"_qs, notice);
    QObject::connect(again, &QPushButton::clicked, notice, [onRetry = std::move(onRetry)] {
        if (onRetry)
            onRetry();
    });
    row->addWidget(again, 0, Qt::AlignTop);
    notice->hide();
    return notice;
}

// Builds the frame around the body but no body yet: m_content stays null until start(). A call
// made from a constructor cannot reach an override in a derived class, so start() belongs after
// the whole object is constructed.
CoordinatorListScreen::CoordinatorListScreen(const QString &objectName, const QString &title,
                                             const QString &refreshName, const HeaderActions &headerActions,
                                             std::chrono::milliseconds interval, QWidget *parent)
    : QWidget(parent)
    , m_poll(interval, [this](const halvo_pluggable_ui::LoadTicket &ticket) { return load(ticket); }, this)
{
    setObjectName(objectName);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header and the notice keep their callbacks as plain functions, so these hold a guarded
    // pointer and do nothing once the screen is gone.
    QPointer self(this);
    column->addWidget(screenHeaderBar(this, title, refreshName,
                                      [self] {
                                          if (self)
                                              self->refresh();
                                      },
                                      headerActions));
    auto *bodyBox = new QWidget(this);
    m_body = new QVBoxLayout(bodyBox);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    column->addWidget(bodyBox, 1);
    // Under the list: the list gives up room at its foot when it shows, so
    // no row moves from under the pointer.
    m_stale = staleListNotice(this, m_staleText, [self] {
        if (self)
            self->refresh();
    });
    column->addWidget(m_stale);
    // Binds the platform's standard refresh key, F5 on Windows for example, to the same path as
    // the header button.
    auto *reload = new QShortcut(QKeySequence::Refresh, this);
    connect(reload, &QShortcut::activated, this, &CoordinatorListScreen::refresh);
}

CoordinatorListScreen::~CoordinatorListScreen() = default;

// Shows the notice exactly when refreshFailure() returns a value. An empty failure text still
// counts as a failure and leaves just the fixed sentence from staleListText().
void CoordinatorListScreen::showRefreshFailure()
{
    const std::optional<QString> failure = refreshFailure();
    m_staleText->setText(failure ? staleListText(*failure) : QString());
    m_stale->setVisible(failure.has_value());
}

void CoordinatorListScreen::start()
{
    // The body is drawn before the load is asked for, so the screen has content while the first
    // answer is on its way.
    rebuild();
    refresh();
    halvo_pluggable_ui::pollWhileShown(m_poll, this);
    m_poll.start();
}

void CoordinatorListScreen::refresh()
{
    halvo_log::runDetached(m_poll.refresh());
}

void CoordinatorListScreen::tick()
{
    m_poll.runNow();
}

// Replaces the whole body and carries the scroll position over when m_listName names the list.
// With an empty name the position isn't kept and the new body starts at the top.
void CoordinatorListScreen::rebuild()
{
    int scrolled = 0;
    if (m_content && !m_listName.isEmpty()) {
        // The list may be the body itself or sit somewhere inside it, so the body is checked first
        // and then its descendants are searched. A body without such a list, such as an error
        // panel, leaves the position at 0.
        auto *list = qobject_cast<QScrollArea *>(m_content);
        if (!list || list->objectName() != m_listName)
            list = m_content->findChild<QScrollArea *>(m_listName);
        if (list)
            scrolled = list->verticalScrollBar()->value();
    }
    // Out of the tree at once, deleted later: a control of the old body may
    // be the one whose click asked for this.
    if (m_content) {
        // Losing its parent also takes the old body out of m_body's layout, so the new one doesn't
        // share the space with it until the deletion happens.
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // buildBody() must return a widget, since m_content is used below without a null check.
    m_content = buildBody(m_body->parentWidget());
    m_body->addWidget(m_content);
    showRefreshFailure();
    // The position is put back from the event loop, with the list as the timer's context: if the
    // list is deleted first, the call is dropped. A scroll bar limits the value to its range, so
    // an old position of 240 in a new list that scrolls only to 180 ends at 180.
    if (!m_listName.isEmpty()) {
        auto *list = qobject_cast<QScrollArea *>(m_content);
        if (!list || list->objectName() != m_listName)
            list = m_content->findChild<QScrollArea *>(m_listName);
        // Once the new list has its height.
        if (list && scrolled > 0)
            QTimer::singleShot(0, list, [list, scrolled] { list->verticalScrollBar()->setValue(scrolled); });
    }
    // Emitted last, when the new body and the notice are both in place, so that receivers find the
    // finished screen.
    emit shown();
}

QFrame *tintChip(halvo_pluggable_ui::MaterialIcon icon, const QString &text, const QColor &color, QWidget *parent)
{
    auto *chip = new QFrame(parent);
    chip->setObjectName(u"tintChip"_qs);
    // The visible text may be cut short, so the full text is given to assistive tools here.
    chip->setAccessibleName(text);
    QColor fill = color;
    fill.setAlphaF(0.10f);
    QColor border = color;
    border.setAlphaF(0.40f);
    // Writes the colour with its alpha, which QColor::name() would leave out by default. Pure red
    // at the fill's opacity becomes rgba(255,0,0,0.10).
    const auto rgba = [](const QColor &c) {
        return u"rgba(%1,%2,%3,%4)"_qs.arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 2);
    };
    chip->setStyleSheet(u"QFrame#tintChip { background: %1; border: 1px solid %2; border-radius: 8px; }"_qs.arg(
        rgba(fill), rgba(border)));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(4);
    row->addWidget(iconLabel(icon, color, 12, chip));
    // A long text (a session's name) is cut with "…" where the row is short.
    auto *label = new halvo_pluggable_ui::ElidedLabel(text, chip);
    label->setObjectName(u"tintChipText"_qs);
    sizeLabel(label, 11, color);
    row->addWidget(label);
    // Maximum lets the chip shrink below its preferred width, which is when the label is cut, but
    // stops it from growing wider than its content. The height stays fixed.
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return chip;
}

} // namespace halvo_ai_kavra_app
