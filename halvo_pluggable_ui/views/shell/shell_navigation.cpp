#include "halvo_pluggable_ui/views/shell/shell_navigation.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"

#include "halvo_pluggable_ui/views/kit/overlay_slot.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_pluggable_ui {

namespace {

QFont textFont(int pixelSize, int weight)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// A count in a pill on the error colour, centred on `centre`.
void paintBadge(QPainter &painter, QPointF centre, int count, int height)
{
    const ColorScheme &s = shellScheme();
    const QFont font = textFont(height - 5, QFont::DemiBold);
    const QString text = QString::number(count);
    const qreal width = std::max<qreal>(height, QFontMetricsF(font).horizontalAdvance(text) + 8);
    const QRectF pill(centre.x() - width / 2, centre.y() - height / 2.0, width, height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(s.error);
    painter.drawRoundedRect(pill, height / 2.0, height / 2.0);
    painter.setPen(s.onError);
    painter.setFont(font);
    painter.drawText(pill, Qt::AlignCenter, text);
}

// A 24-pixel icon centred in `box`, with a small count badge on its corner.
void paintIcon(QPainter &painter, const QRectF &box, MaterialIcon icon, const QColor &color, std::optional<int> badge)
{
    painter.setFont(materialIconFont(24));
    painter.setPen(color);
    const QRectF glyph(box.center().x() - 12, box.center().y() - 12, 24, 24);
    painter.drawText(glyph, Qt::AlignCenter, materialIconText(icon));
    if (badge && *badge >= 1)
        paintBadge(painter, glyph.topRight() + QPointF(-1, 3), *badge, 16);
}

// Keeps a list of entries whole in its view: an entry (or a group's header)
// that the view's edge would cut through is left out of the view, the rail's
// colour showing in its place, so that no name shows cut through its letters
// and no icon without its name. Scrolling on brings it in whole. What the
// view leaves out takes no click either: a click there lands on the frame
// round the view, which does nothing; the wheel there scrolls the list.
class WholeEntriesView final : public QObject
{
public:
    WholeEntriesView(QScrollArea *area)
        : QObject(area)
        , m_area(area)
    {
        area->installEventFilter(this);
        watch(area->viewport());
        watch(area->widget());
        QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { refit(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_area) {
            // Beside the shown entries the frame takes the wheel, which Qt
            // would pass on to the rail: it scrolls the list.
            if (event->type() == QEvent::Wheel) {
                QCoreApplication::sendEvent(m_area->verticalScrollBar(), event);
                return true;
            }
            return false;
        }
        switch (event->type()) {
        case QEvent::ChildAdded:
            // An entry's place and size, whoever lays the list out anew.
            if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
                watch(child);
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            if (watched != m_area->viewport() || event->type() == QEvent::Resize)
                refit();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void watch(QWidget *widget)
    {
        if (!widget)
            return;
        widget->installEventFilter(this);
        for (QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            watch(child);
    }

    void refit()
    {
        QWidget *view = m_area->viewport();
        QWidget *inner = m_area->widget();
        if (!inner)
            return;
        const QRect room = view->rect();
        int top = room.top();
        int bottom = room.bottom() + 1;
        const auto entries = [inner] {
            QList<QWidget *> found;
            for (auto *entry : inner->findChildren<NavEntryButton *>())
                found << entry;
            for (auto *header : inner->findChildren<NavGroupHeader *>())
                found << header;
            return found;
        }();
        for (QWidget *entry : entries) {
            if (entry->isHidden() || !entry->parentWidget() || entry->parentWidget()->isHidden())
                continue;
            const QRect at(entry->mapTo(view, QPoint(0, 0)), entry->size());
            if (!at.intersects(room))
                continue;
            if (at.top() < room.top())
                top = std::max(top, at.bottom() + 1);
            if (at.bottom() > room.bottom())
                bottom = std::min(bottom, at.top());
        }
        const QRect shown(room.left(), top, room.width(), std::max(0, bottom - top));
        if (shown == room)
            view->clearMask();
        else if (shown.isEmpty())
            view->setMask(QRegion(-1, -1, 1, 1)); // beside the view: none of it shows (an empty mask is none)
        else
            view->setMask(shown);
    }

    QScrollArea *m_area;
};

QScrollArea *makeScroller(QWidget *inner, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    // Its entries are the Tab stops; it scrolls to the one that has the focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Its scroll bar shows while it scrolls, over the entries' edge, and
    // takes none of their room: a name under an icon needs all of it.
    setScrollBarsOverContent(scroll);
    scroll->setWidget(inner);
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, inner, [inner] {
        for (NavEntryButton *entry : inner->findChildren<NavEntryButton *>())
            entry->dropHover();
    });
    scroll->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    new WholeEntriesView(scroll);
    return scroll;
}

} // namespace

NavEntryButton::NavEntryButton(NavigationItem item, NavEntryForm form, bool selected, bool showLabel, int indent,
                               QWidget *parent)
    : QAbstractButton(parent)
    , m_item(std::move(item))
    , m_form(form)
    , m_selected(selected)
    , m_showLabel(showLabel)
    , m_indent(indent)
{
    setObjectName(u"navItem:"_qs + m_item.id);
    markAsNavigationEntry(this);
    setProperty("selected", selected);
    setPlainToolTip(this, m_item.label);
    setAccessibleName(m_item.label);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NavEntryButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    setProperty("selected", selected);
    // The label's weight follows the selection, and may wrap otherwise.
    if (labelUnderIcon())
        updateGeometry();
    update();
}

void NavEntryButton::dropHover()
{
    if (!m_hovered)
        return;
    m_hovered = false;
    update();
}

void NavEntryButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void NavEntryButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

bool NavEntryButton::labelUnderIcon() const
{
    return m_form == NavEntryForm::collapsedRail || m_form == NavEntryForm::bottomBar;
}

QFont NavEntryButton::labelFont() const
{
    if (labelUnderIcon())
        return textFont(m_form == NavEntryForm::bottomBar ? 12 : 11, m_selected ? QFont::DemiBold : QFont::Medium);
    const bool drawer = m_form == NavEntryForm::drawer;
    return textFont(14, m_selected ? (drawer ? QFont::Bold : QFont::DemiBold) : QFont::Medium);
}

QRectF NavEntryButton::labelUnderIconBox(int width, qreal top) const
{
    return QRectF(2, top, width - 4, halvo_pluggable_ui::heightOfLines(labelFont(), 2));
}

namespace {

// A label's pieces where it may break: between words, and after the hyphen
// of a joined word ("Autofahr-" over "Modus"). Each piece says whether a
// space stands before it.
constexpr int kLeastLabelPixels = 9;

struct LabelPiece
{
    QString text;
    bool spaced = false;
};

QList<LabelPiece> labelPieces(const QString &label)
{
    QList<LabelPiece> pieces;
    for (const QString &word : label.simplified().split(u' ', Qt::SkipEmptyParts)) {
        qsizetype from = 0;
        bool first = true;
        while (from < word.size()) {
            qsizetype hyphen = word.indexOf(u'-', from + 1);
            const qsizetype end = hyphen < 0 || hyphen == word.size() - 1 ? word.size() : hyphen + 1;
            pieces.append({word.mid(from, end - from), first && !pieces.isEmpty()});
            first = false;
            from = end;
        }
    }
    return pieces;
}

// Whether `text` is drawn whole in `room`: measured as the kit cuts a line
// ("…" where its glyphs reach past the room, not only its advance).
bool fitsLine(const QString &text, const QFontMetrics &metrics, int room)
{
    return halvo_pluggable_ui::elideLine(text, metrics, room) == text;
}

QString joined(const QList<LabelPiece> &pieces)
{
    QString text;
    for (const LabelPiece &piece : pieces)
        text += (piece.spaced && !text.isEmpty() ? u" "_qs : QString()) + piece.text;
    return text;
}

} // namespace

QFont NavEntryButton::labelFontAt(int width) const
{
    // A word wider than the line under the icon is set a little smaller
    // ("Workstreams"), down to the least size that still reads; past that
    // it is cut with "…".
    QFont font = labelFont();
    if (!labelUnderIcon())
        return font;
    const int room = int(labelUnderIconBox(width, 0).width());
    const QList<LabelPiece> pieces = labelPieces(m_item.label);
    for (int size = font.pixelSize(); size > kLeastLabelPixels; --size) {
        const QFontMetrics metrics(font);
        if (std::all_of(pieces.begin(), pieces.end(),
                        [&](const LabelPiece &piece) { return fitsLine(piece.text, metrics, room); }))
            break;
        font.setPixelSize(size - 1);
    }
    return font;
}

QString NavEntryButton::labelLinesAt(int width) const
{
    // Broken between words (or after a joined word's hyphen) only: the
    // pieces that fit on the first line, the rest on the second; a word
    // wider than a line is cut with "…" ("Preferen…"), not broken inside
    // ("Preferenc" over "es").
    const int room = int(labelUnderIconBox(width, 0).width());
    const QList<LabelPiece> pieces = labelPieces(m_item.label);
    const QFont font = labelFontAt(width);
    const QFontMetrics metrics(font);
    qsizetype taken = 0;
    while (taken < pieces.size()) {
        if (taken > 0 && !fitsLine(joined(pieces.mid(0, taken + 1)), metrics, room))
            break;
        ++taken;
    }
    const QString first = halvo_pluggable_ui::elideLine(joined(pieces.mid(0, taken)), metrics, room);
    const QString rest = joined(pieces.mid(taken));
    return rest.isEmpty() ? first : first + u'\n' + halvo_pluggable_ui::elideLine(rest, metrics, room);
}

QString NavEntryButton::shownLabel() const
{
    if (labelUnderIcon())
        return m_showLabel ? labelLinesAt(width()) : QString();
    // As paintEvent fits the row's label beside the icon and the count.
    const QRectF row = QRectF(rect()).adjusted(8 + m_indent, 2, -8, -2);
    qreal right = row.right() - 16;
    if (m_item.badge && *m_item.badge >= 1)
        right -= 32;
    const qreal room = std::max<qreal>(0, right - (row.left() + 36) - 12);
    return halvo_pluggable_ui::elideLine(m_item.label, QFontMetrics(labelFont()), int(room));
}

QSize NavEntryButton::sizeHint() const
{
    // The width laid out already, else the least the entry is given.
    const auto linesUnder = [this](int least) {
        const int width = testAttribute(Qt::WA_Resized) ? this->width() : least;
        const int lines = int(labelLinesAt(width).count(u'\n')) + 1;
        return halvo_pluggable_ui::heightOfLines(labelFont(), lines);
    };
    switch (m_form) {
    case NavEntryForm::collapsedRail: return {56, m_showLabel ? 48 + linesUnder(56) : 44};
    case NavEntryForm::extendedRail: return {200, 48};
    case NavEntryForm::drawer: return {240, 52};
    case NavEntryForm::bottomBar: return {80, 56 + linesUnder(80)};
    }
    return {};
}

void NavEntryButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // A label that wraps at this width, or no longer does, changes the height.
    if (labelUnderIcon() && m_showLabel && sizeHint().height() != height())
        updateGeometry();
}

void NavEntryButton::paintEvent(QPaintEvent *)
{
    const ColorScheme &s = shellScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const MaterialIcon icon = m_selected ? m_item.selectedIcon : m_item.icon;
    const QRectF area = rect();
    const bool hovered = showsHover();

    if (m_form == NavEntryForm::collapsedRail || m_form == NavEntryForm::bottomBar) {
        const bool bar = m_form == NavEntryForm::bottomBar;
        const QSizeF boxSize = bar ? QSizeF(64, 32) : QSizeF(56, 32);
        const QRectF box(area.center().x() - boxSize.width() / 2, bar ? 12 : 4, boxSize.width(), boxSize.height());
        if (m_selected || hovered) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_selected ? s.secondaryContainer : s.surfaceContainerHighest);
            painter.drawRoundedRect(box, 16, 16);
        }
        paintIcon(painter, box, icon, m_selected ? s.onSecondaryContainer : s.onSurfaceVariant, m_item.badge);
        if (hasFocus())
            paintFocusRing(painter, box.adjusted(-2, -2, 2, 2), 18);
        if (m_showLabel) {
            painter.setFont(labelFontAt(width()));
            painter.setPen(m_selected ? s.onSurface : s.onSurfaceVariant);
            painter.drawText(labelUnderIconBox(width(), box.bottom() + 4), Qt::AlignHCenter | Qt::AlignTop,
                             shownLabel());
        }
        return;
    }

    const bool drawer = m_form == NavEntryForm::drawer;
    const QRectF row = area.adjusted(8 + m_indent, 2, -8, -2);
    if (m_selected || hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_selected ? s.secondaryContainer : s.surfaceContainerHighest);
        painter.drawRoundedRect(row, row.height() / 2, row.height() / 2);
    }
    if (hasFocus())
        paintFocusRing(painter, row, row.height() / 2);
    const QColor iconColor = m_selected ? (drawer ? s.primary : s.onSecondaryContainer) : s.onSurfaceVariant;
    const QRectF iconBox(row.left() + 12, row.center().y() - 12, 24, 24);
    // The rail's icon carries the count as well; the drawer shows it only at the end.
    paintIcon(painter, iconBox, icon, iconColor, drawer ? std::nullopt : m_item.badge);

    qreal right = row.right() - 16;
    if (m_item.badge && *m_item.badge >= 1) {
        paintBadge(painter, QPointF(right - 10, row.center().y()), *m_item.badge, 20);
        right -= 32;
    }
    painter.setFont(labelFont());
    painter.setPen(m_selected ? (drawer ? s.primary : s.onSecondaryContainer) : s.onSurfaceVariant);
    const QRectF label(iconBox.right() + 12, row.top(), std::max<qreal>(0, right - iconBox.right() - 12), row.height());
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, shownLabel());
}

NavGroupHeader::NavGroupHeader(QString name, bool expanded, bool holdsSelected, bool asBar, int indent,
                               QWidget *parent)
    : QAbstractButton(parent)
    , m_name(std::move(name))
    , m_expanded(expanded)
    , m_holdsSelected(holdsSelected)
    , m_asBar(asBar)
    , m_indent(indent)
{
    setObjectName(u"navGroup:"_qs + m_name);
    setProperty("expanded", expanded);
    setAccessibleName(m_name);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_asBar)
        setPlainToolTip(this, m_name + (expanded ? u" (collapse)"_qs : u" (expand)"_qs));
}

void NavGroupHeader::setHoldsSelected(bool holds)
{
    if (holds == m_holdsSelected)
        return;
    m_holdsSelected = holds;
    update();
}

QSize NavGroupHeader::sizeHint() const
{
    return m_asBar ? QSize(56, 18) : QSize(200, 36);
}

void NavGroupHeader::paintEvent(QPaintEvent *)
{
    const ColorScheme &s = shellScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor color = m_holdsSelected ? s.primary : s.onSurfaceVariant;
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()).adjusted(4 + m_indent, 0, -4, 0), 8);
    if (m_asBar) {
        painter.fillRect(QRectF(width() / 2.0 - 16, height() / 2.0 - 1, 32, 2),
                         m_holdsSelected ? s.primary : s.outlineVariant);
        return;
    }
    const QRectF row = QRectF(rect()).adjusted(20 + m_indent, 0, -16, 0);
    painter.setFont(materialIconFont(18));
    painter.setPen(color);
    const QRectF iconBox(row.right() - 18, row.center().y() - 9, 18, 18);
    painter.drawText(iconBox, Qt::AlignCenter,
                     materialIconText(m_expanded ? MaterialIcon("expand_less") : MaterialIcon("expand_more")));
    QFont font = textFont(11, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    painter.setFont(font);
    const QRectF label(row.left(), row.top(), std::max<qreal>(0, iconBox.left() - row.left() - 4), row.height());
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                     halvo_pluggable_ui::elideLine(m_name.toUpper(), QFontMetrics(font), int(label.width())));
}

NavList::NavList(bool groupsItems, QWidget *parent)
    : QWidget(parent)
    , m_groupsItems(groupsItems)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void NavList::setModel(const QList<NavigationItem> &items, int selectedIndex, NavEntryForm form, bool showLabels)
{
    if (m_content && items == m_items && form == m_form && showLabels == m_showLabels) {
        m_selected = selectedIndex;
        markSelected();
        return;
    }
    m_items = items;
    m_selected = selectedIndex;
    m_form = form;
    m_showLabels = showLabels;
    rebuild();
}

void NavList::rebuild()
{
    // The old entries may be in the middle of their own click: let them go
    // once it has returned.
    retireWidget(m_content);
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 4, 0, 8);
    column->setSpacing(m_form == NavEntryForm::collapsedRail ? 4 : 0);
    layout()->addWidget(m_content);

    const bool drawer = m_form == NavEntryForm::drawer;
    const auto addEntry = [&](int index, int indent) {
        auto *entry = new NavEntryButton(m_items.at(index), m_form, index == m_selected, m_showLabels, indent,
                                         m_content);
        entry->setProperty("navIndex", index);
        connect(entry, &QAbstractButton::clicked, this, [this, index] { emit itemChosen(index); });
        column->addWidget(entry);
    };

    const QList<NavGroup> groups = groupNavigationItems(m_items);
    if (!m_groupsItems || !hasNamedGroup(groups)) {
        for (int i = 0; i < m_items.size(); ++i)
            addEntry(i, 0);
    } else {
        for (const NavGroup &group : groups) {
            if (!group.name) {
                for (const int i : group.indexes)
                    addEntry(i, 0);
                continue;
            }
            const QString name = *group.name;
            const bool expanded = isGroupExpanded(name);
            auto *header = new NavGroupHeader(name, expanded, group.indexes.contains(m_selected),
                                              m_form == NavEntryForm::collapsedRail, drawer ? 8 : 0, m_content);
            connect(header, &QAbstractButton::clicked, this, [this, name] {
                m_expanded.insert(name, !isGroupExpanded(name));
                rebuild();
                emit groupToggled();
            });
            column->addWidget(header);
            if (!expanded)
                continue;
            for (const int i : group.indexes)
                addEntry(i, drawer ? 12 : 0);
        }
    }
    column->addStretch(1);
}

void NavList::markSelected()
{
    for (NavEntryButton *entry : m_content->findChildren<NavEntryButton *>()) {
        entry->setSelected(entry->property("navIndex").toInt() == m_selected);
    }
    const QList<NavGroup> groups = groupNavigationItems(m_items);
    for (NavGroupHeader *header : m_content->findChildren<NavGroupHeader *>()) {
        for (const NavGroup &group : groups) {
            if (group.name && u"navGroup:"_qs + *group.name == header->objectName())
                header->setHoldsSelected(group.indexes.contains(m_selected));
        }
    }
}

QWidget *NavList::selectedEntry() const
{
    if (!m_content)
        return nullptr;
    for (NavEntryButton *entry : m_content->findChildren<NavEntryButton *>()) {
        if (entry->property("navIndex").toInt() == m_selected && !entry->isHidden())
            return entry;
    }
    for (NavGroupHeader *header : m_content->findChildren<NavGroupHeader *>()) {
        if (header->holdsSelected() && !header->isHidden())
            return header;
    }
    return nullptr;
}

ShellNavigationRail::ShellNavigationRail(const NavigationConfig &config, QWidget *parent)
    : QWidget(parent)
    , m_config(config)
{
    setObjectName(u"shellNavigationRail"_qs);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(4);

    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(u"railToggle"_qs);
    m_toggle->setIconSize(QSize(24, 24));
    m_toggle->setFixedSize(40, 40);
    styleShellIconButton(m_toggle);
    m_toggle->setVisible(config.railShowsExtendToggle);
    connect(m_toggle, &QToolButton::clicked, this, [this] { emit extendedChangeRequested(!m_extended); });
    layout->addWidget(m_toggle, 0, Qt::AlignHCenter);

    m_list = new NavList(config.groupsItems);
    connect(m_list, &NavList::itemChosen, this, &ShellNavigationRail::itemChosen);
    m_scroller = makeScroller(m_list, this);
    connect(m_scroller->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        // After the queued restores of the scroll.
        QTimer::singleShot(0, this, &ShellNavigationRail::revealSelected);
    });
    // The open page's entry is kept in view after a change of form until
    // the user scrolls the list or folds a group of it: a resize lays the
    // list out more than once (its height and its form change apart), and
    // the entry is where it stays only after the last.
    connect(m_scroller->verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this] { m_revealSelected = false; });
    connect(m_list, &NavList::groupToggled, this, [this] { m_revealSelected = false; });
    layout->addWidget(m_scroller, 1);
    // The foot: room for the controls that float over every page.
    layout->addWidget(new OverlaySlot(Qt::Vertical, this), 0, Qt::AlignHCenter | Qt::AlignBottom);
    layout->addSpacing(8);
}

void ShellNavigationRail::setModel(const QList<NavigationItem> &items, int selectedIndex, bool extended, bool room)
{
    const bool formChanged = extended != m_extended;
    m_extended = extended;
    setFixedWidth(extended ? m_config.extendedRailWidth : m_config.railWidth);
    const ColorScheme &s = shellScheme();
    m_toggle->setIcon(materialQIcon(extended ? MaterialIcon("chevron_left") : MaterialIcon("chevron_right"),
                                    s.onSurfaceVariant));
    m_toggle->setToolTip(extended ? inScreenLanguage(this, u"Einklappen"_qs, u"Collapse"_qs)
                         : room   ? inScreenLanguage(this, u"Ausklappen"_qs, u"Expand"_qs)
                                  : inScreenLanguage(this, u"Ausklappen (schliesst den Chat für Platz)"_qs,
                                                     u"Expand (closes the chat for room)"_qs));
    m_toggle->setAccessibleName(m_toggle->toolTip());
    layout()->setAlignment(m_toggle, extended ? Qt::AlignRight : Qt::AlignHCenter);
    // The user's place in a long list stays where it was: a new selection,
    // a new badge or the other width is no reason to scroll back to the top.
    const int scrolled = m_scroller->verticalScrollBar()->value();
    m_list->setModel(items, selectedIndex, extended ? NavEntryForm::extendedRail : NavEntryForm::collapsedRail,
                     extended || m_config.collapsedRailShowsLabels);
    // Folded or extended, the entries take other heights: once the list is
    // laid out in its new form (its scroll range changes), the open page's
    // entry is brought back into view where the kept scroll leaves it out.
    if (formChanged)
        m_revealSelected = true;
    if (m_scroller->verticalScrollBar()->value() != scrolled) {
        QTimer::singleShot(0, m_scroller, [scroller = QPointer<QScrollArea>(m_scroller), scrolled] {
            if (scroller)
                scroller->verticalScrollBar()->setValue(scrolled);
        });
    }
}

void ShellNavigationRail::revealSelected()
{
    if (!m_revealSelected)
        return;
    if (QWidget *entry = m_list->selectedEntry())
        m_scroller->ensureWidgetVisible(entry, 0, 8);
}

ShellDrawer::ShellDrawer(const NavigationConfig &config, const BuildContext &context, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"shellDrawer"_qs);
    setFixedWidth(config.drawerWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(4);
    if (config.drawerHeaderBuilder) {
        if (QWidget *header = config.drawerHeaderBuilder(context.withParent(this)))
            layout->addWidget(header);
    }
    m_list = new NavList(config.groupsItems);
    connect(m_list, &NavList::itemChosen, this, &ShellDrawer::itemChosen);
    layout->addWidget(makeScroller(m_list, this), 1);
}

void ShellDrawer::setModel(const QList<NavigationItem> &items, int selectedIndex)
{
    m_list->setModel(items, selectedIndex, NavEntryForm::drawer, true);
}

void ShellDrawer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r = rect();
    constexpr qreal radius = 16;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - radius, r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
    path.lineTo(r.right(), r.bottom() - radius);
    path.quadTo(r.bottomRight(), QPointF(r.right() - radius, r.bottom()));
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    painter.fillPath(path, shellScheme().surfaceContainerLow);
}

ShellBottomNav::ShellBottomNav(const QList<NavigationItem> &items, int selectedIndex, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"shellBottomNav"_qs);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, shellScheme().surfaceContainer);
    setPalette(palette);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 4);
    row->setSpacing(4);
    for (int i = 0; i < items.size(); ++i) {
        auto *entry = new NavEntryButton(items.at(i), NavEntryForm::bottomBar, i == selectedIndex, true, 0, this);
        connect(entry, &QAbstractButton::clicked, this, [this, i] { emit itemChosen(i); });
        row->addWidget(entry, 1);
    }
}

QTabBar *makeShellTabBar(const QList<NavigationItem> &items, int selectedIndex, QWidget *parent)
{
    auto *tabs = new QTabBar(parent);
    tabs->setObjectName(u"shellTabBar"_qs);
    tabs->setDrawBase(false);
    tabs->setAutoFillBackground(true);
    tabs->setIconSize(QSize(20, 20));
    const ColorScheme &s = shellScheme();
    for (int i = 0; i < items.size(); ++i) {
        const bool selected = i == selectedIndex;
        const NavigationItem &item = items.at(i);
        tabs->addTab(materialQIcon(selected ? item.selectedIcon : item.icon,
                                   selected ? s.primary : s.onSurfaceVariant, 20),
                     item.label);
        tabs->setTabToolTip(i, plainToolTip(item.label));
    }
    tabs->setUsesScrollButtons(items.size() > 4);
    tabs->setExpanding(items.size() <= 4);
    if (selectedIndex < items.size())
        tabs->setCurrentIndex(selectedIndex);
    return tabs;
}

} // namespace halvo_pluggable_ui
