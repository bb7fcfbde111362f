/*
 * Provides the inputs from which a question is put together: option tiles, a radio and a check-box
 * column, a text field and a send button. A tap on a tile changes nothing by itself: the column
 * passes the new index or set to its callback, and the mark moves once the owner calls
 * setSelectedIndex or setSelected. Those setters do not call back, so an owner can use them inside
 * the callback. For the columns and the send button a missing callback means disabled; the text
 * field has its own flag for that.
 */
#include "halvo_pluggable_ui/views/chat/question_fields.h"

#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/markdown_view.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_pluggable_ui {

FieldOptionTile::FieldOptionTile(const FieldOption &option, bool selected, bool multi, bool disabled,
                                 bool renderMarkdown, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_option(option)
    , m_selected(selected)
    , m_multi(multi)
    , m_disabled(disabled)
    , m_onTap(std::move(onTap))
{
    setObjectName(u"fieldOptionTile"_qs);
    setAccessibleName(option.label);
    // Keeps Tab from stopping at a tile that cannot be chosen.
    setFocusPolicy(disabled ? Qt::NoFocus : Qt::StrongFocus);
    if (!disabled)
        setCursor(Qt::PointingHandCursor);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    column->addLayout(row);

    m_mark = new QLabel(this);
    m_mark->setObjectName(u"optionMark"_qs);
    m_mark->setFixedSize(20, 20);
    m_mark->setAlignment(Qt::AlignCenter);
    row->addWidget(m_mark, 0, Qt::AlignTop);

    if (renderMarkdown) {
        auto *label = new MarkdownView(option.label, this);
        // Selectable text or links would claim the click for themselves; together with the mouse
        // transparency set below, a click on the label reaches the tile.
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        m_label = label;
    } else {
        auto *label = new PlainLabel(option.label, this);
        label->setWordWrap(true);
        m_label = label;
    }
    m_label->setObjectName(u"optionLabel"_qs);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_label, 1);

    // Without details both pointers stay null. The button is the one caller of setExpanded, which
    // may therefore use m_details unchecked.
    if (option.details && !option.details->isEmpty()) {
        m_detailsButton = new QToolButton(this);
        m_detailsButton->setObjectName(u"detailsButton"_qs);
        m_detailsButton->setAutoRaise(true);
        m_detailsButton->setFocusPolicy(Qt::TabFocus);
        row->addWidget(m_detailsButton, 0, Qt::AlignTop);
        connect(m_detailsButton, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });

        m_details = new MarkdownView(*option.details, this);
        m_details->setObjectName(u"optionDetails"_qs);
        m_details->setFont(smallBodyFont());
        m_details->setColors(bubbleScheme().onSurfaceVariant, {});
        // The left margin sets the details in under the label, which starts at 28: 20 for the mark
        // and 8 for the spacing.
        m_details->setContentsMargins(32, 0, 8, 0);
        m_details->setVisible(false);
        column->addWidget(m_details);
    }
    restyle();
}

void FieldOptionTile::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    restyle();
}

void FieldOptionTile::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_details->setVisible(expanded);
    restyle();
}

// Derives the look from the current flags alone, so setSelected and setExpanded just change their
// flag and call it.
void FieldOptionTile::restyle()
{
    const ColorScheme &scheme = bubbleScheme();
    const MaterialIcon icon = m_multi ? (m_selected ? MaterialIcon("check_box") : MaterialIcon("check_box_outline_blank"))
                                      : (m_selected ? MaterialIcon("radio_button_checked")
                                                    : MaterialIcon("radio_button_unchecked"));
    setIconLabel(m_mark, icon, m_selected ? scheme.primary : scheme.outline, 20);

    QFont font = QApplication::font();
    font.setWeight(m_selected ? QFont::DemiBold : QFont::Normal);
    m_label->setFont(font);
    // In a disabled list the chosen option keeps the full ink, so the given answer stands out from
    // the faded rest.
    const QColor ink = (m_disabled && !m_selected) ? withAlpha(scheme.onSurfaceVariant, 0.6) : scheme.onSurface;
    // The two kinds of label take their colour in different ways: the markdown view through
    // setColors, the plain one through its palette.
    if (auto *markdown = qobject_cast<MarkdownView *>(m_label)) {
        markdown->setColors(ink, withAlpha(scheme.surface, 0.4));
    } else {
        QPalette p = m_label->palette();
        p.setColor(QPalette::WindowText, ink);
        m_label->setPalette(p);
    }

    if (m_detailsButton) {
        m_detailsButton->setIcon(materialQIcon(m_expanded ? MaterialIcon("expand_less") : MaterialIcon("expand_more"),
                                               scheme.onSurfaceVariant, 20));
        m_detailsButton->setToolTip(m_expanded ? u"Details ausblenden"_qs : u"Details"_qs);
        m_detailsButton->setAccessibleName(m_detailsButton->toolTip());
    }
}

// Mouse and keyboard both pass through here, so the disabled check is needed only once.
void FieldOptionTile::activate()
{
    if (!m_disabled && m_onTap)
        m_onTap();
}

void FieldOptionTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the tile cancels the tap: on a tile 40 pixels high, letting go at y = 45
    // does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
    QWidget::mouseReleaseEvent(event);
}

void FieldOptionTile::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        activate();
        // Returning without the base class leaves the key accepted, so a parent does not act on
        // the same Return.
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

QVBoxLayout *optionColumn(QWidget *owner)
{
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

} // namespace

SingleSelectField::SingleSelectField(const QList<FieldOption> &options, std::optional<int> selectedIndex,
                                     std::function<void(int)> onChanged, bool renderMarkdown, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"singleSelectField"_qs);
    auto *column = optionColumn(this);
    for (int i = 0; i < options.size(); ++i) {
        std::function<void()> tap;
        // The tap holds its own copies of the callback and the index. Without a callback it stays
        // empty and the tile is built disabled.
        if (onChanged)
            tap = [onChanged, i] { onChanged(i); };
        // An empty selectedIndex equals no i, so the column then starts with no tile marked.
        auto *tile = new FieldOptionTile(options[i], selectedIndex == i, false, !onChanged, renderMarkdown,
                                         std::move(tap), this);
        column->addWidget(tile);
        m_tiles.append(tile);
    }
}

// At most one tile ends up marked. With four tiles, index 2 marks the third and clears the others;
// an empty or out-of-range index clears them all.
void SingleSelectField::setSelectedIndex(std::optional<int> index)
{
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setSelected(index == i);
}

MultiSelectField::MultiSelectField(const QList<FieldOption> &options, QSet<int> selected,
                                   std::function<void(QSet<int>)> onChanged, bool renderMarkdown, QWidget *parent)
    : QWidget(parent)
    , m_selected(std::move(selected))
{
    setObjectName(u"multiSelectField"_qs);
    auto *column = optionColumn(this);
    for (int i = 0; i < options.size(); ++i) {
        std::function<void()> tap;
        if (onChanged) {
            // Reads m_selected at the time of the tap, so it builds on the set last given to
            // setSelected. Two taps without such a call in between both start from the same set.
            tap = [this, onChanged, i] {
                QSet<int> next = m_selected;
                // remove returns false when the index was not in the set, which makes this a
                // toggle: from {0, 2} a tap on 2 gives {0}, a tap on 1 gives {0, 1, 2}.
                if (!next.remove(i))
                    next.insert(i);
                onChanged(next);
            };
        }
        auto *tile = new FieldOptionTile(options[i], m_selected.contains(i), true, !onChanged, renderMarkdown,
                                         std::move(tap), this);
        column->addWidget(tile);
        m_tiles.append(tile);
    }
}

// The stored set must change along with the marks, since the next tap starts from it.
void MultiSelectField::setSelected(const QSet<int> &selected)
{
    m_selected = selected;
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setSelected(m_selected.contains(i));
}

// The limits are raised to a usable range: at least one line, and a maximum no lower than the
// minimum, so 3 and 2 become 3 and 3. m_maxLines reads m_minLines and relies on being declared
// after it.
FreeTextInputField::FreeTextInputField(const QString &hintText, int minLines, int maxLines, bool enabled,
                                       std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent)
    , m_minLines(qMax(1, minLines))
    , m_maxLines(qMax(m_minLines, maxLines))
{
    setObjectName(u"freeTextInputField"_qs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Decides on the maxLines passed in, not on the raised member, so 3 and 1 still give a single
    // line. Exactly one of m_line and m_multi is set from here on, which editor, text and setText
    // rely on.
    if (maxLines <= 1) {
        m_line = new QLineEdit(this);
        m_line->setPlaceholderText(hintText);
        m_line->setEnabled(enabled);
        layout->addWidget(m_line);
        if (onChanged)
            connect(m_line, &QLineEdit::textChanged, this, [onChanged](const QString &text) { onChanged(text); });
    } else {
        m_multi = new QPlainTextEdit(this);
        m_multi->setPlaceholderText(hintText);
        m_multi->setEnabled(enabled);
        // Otherwise Tab would insert a tab character and keyboard users could not leave the field
        // with it.
        m_multi->setTabChangesFocus(true);
        m_multi->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(m_multi);
        // Connected even without a callback, because the field has to grow with its text either
        // way.
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this, onChanged] {
            fitHeight();
            if (onChanged)
                onChanged(m_multi->toPlainText());
        });
        fitHeight();
    }
    editor()->setAccessibleName(hintText);
}

QWidget *FreeTextInputField::editor() const
{
    return m_line ? static_cast<QWidget *>(m_line) : static_cast<QWidget *>(m_multi);
}

QString FreeTextInputField::text() const
{
    return m_line ? m_line->text() : m_multi->toPlainText();
}

// A change made here reaches onChanged just as typing does, since textChanged does not tell them
// apart.
void FreeTextInputField::setText(const QString &text)
{
    if (m_line)
        m_line->setText(text);
    else
        m_multi->setPlainText(text);
}

// With limits 2 and 6, a text of one line gets the height of 2, four lines get 4, and nine get 6
// and scroll. Wrapped lines count as lines.
void FreeTextInputField::fitHeight()
{
    // The plain-text layout measures its document in lines.
    const int lines = qBound(m_minLines, int(m_multi->document()->size().height()), m_maxLines);
    const int frame = m_multi->frameWidth() * 2 + int(m_multi->document()->documentMargin() * 2);
    // Four lines at a spacing of 17, with a frame width of 1 and a document margin of 4, give 68 +
    // 10 + 2 = 80 pixels.
    m_multi->setFixedHeight(lines * m_multi->fontMetrics().lineSpacing() + frame + 2);
}

SubmitButton::SubmitButton(std::function<void()> onPressed, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    m_button = new QPushButton(u"Senden"_qs, this);
    // The style sheet below selects the button by this name, so the two must change together.
    m_button->setObjectName(u"submitButton"_qs);
    const ColorScheme &scheme = bubbleScheme();
    m_button->setIcon(materialQIcon(MaterialIcon("send"), scheme.onPrimary, 16));
    m_button->setStyleSheet(
        u"QPushButton#submitButton { background-color: %1; color: %2; border: none; border-radius: 16px; padding: 6px 16px; }"
        " QPushButton#submitButton:disabled { background-color: %3; color: %4; }"_qs.arg(
            cssColor(scheme.primary), cssColor(scheme.onPrimary), cssColor(withAlpha(scheme.onSurface, 0.12)),
            cssColor(withAlpha(scheme.onSurface, 0.38))));
    row->addWidget(m_button);
    // Looks up m_onPressed at the click, so setOnPressed can swap the action without a new
    // connection.
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_onPressed)
            m_onPressed();
    });
    // Needs m_button, and sets the initial enabled state as well.
    setOnPressed(std::move(onPressed));
}

void SubmitButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    // Tests the member, because the parameter has been moved from; an empty function greys the
    // button out.
    m_button->setEnabled(bool(m_onPressed));
}

} // namespace halvo_pluggable_ui
