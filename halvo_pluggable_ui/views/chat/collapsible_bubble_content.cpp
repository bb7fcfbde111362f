/*
 * Folds a long text by rendering a shortened copy of it, not by clipping the widget. A change of
 * text or of the expanded state goes through rebuild, which picks the string to show, has the
 * builder make a new body and updates the toggle. The toggle button itself is made once and stays
 * below the body.
 */
#include "halvo_pluggable_ui/views/chat/collapsible_bubble_content.h"

#include "halvo_pluggable_ui/views/kit/icon.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_pluggable_ui {

namespace {

const QString kFence = QStringLiteral("```");

// The search goes on behind each match, so four backticks in a row count once and six count twice.
// Marks inside a line count as well.
qsizetype countFences(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype at = text.indexOf(kFence); at >= 0; at = text.indexOf(kFence, at + kFence.size()))
        ++count;
    return count;
}

} // namespace

// Twenty lines give nothing, 21 give the first 20. A final line break counts as one more, empty
// line, so 20 lines ending in a break are folded too.
std::optional<QString> foldedBubbleText(const QString &text)
{
    const QStringList lines = text.split(u'\n');
    if (lines.size() <= CollapsibleBubbleContent::kMaxFoldedLines)
        return std::nullopt;
    QString folded = lines.mid(0, CollapsibleBubbleContent::kMaxFoldedLines).join(u'\n');
    if (countFences(folded) % 2 == 1)
        folded += u'\n' + kFence;
    return folded;
}

CollapsibleBubbleContent::CollapsibleBubbleContent(const QString &text, Builder builder, const QColor &toggleColor,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_builder(std::move(builder))
    , m_toggleColor(toggleColor)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);

    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(QStringLiteral("collapsibleToggle"));
    m_toggle->setAutoRaise(true);
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setLayoutDirection(Qt::RightToLeft); // the arrow after the label
    m_toggle->setIconSize(QSize(16, 16));
    QFont font = m_toggle->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.9);
    m_toggle->setFont(font);
    QPalette palette = m_toggle->palette();
    palette.setColor(QPalette::ButtonText, m_toggleColor);
    m_toggle->setPalette(palette);
    connect(m_toggle, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    m_layout->addWidget(m_toggle, 0, Qt::AlignLeft);

    // Comes last because it needs the layout and the toggle.
    rebuild();
}

void CollapsibleBubbleContent::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    rebuild();
}

// The flag is kept for short texts too, where it has no visible effect until setText brings a
// longer one.
void CollapsibleBubbleContent::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    rebuild();
}

void CollapsibleBubbleContent::rebuild()
{
    const auto folded = foldedBubbleText(m_text);
    m_shownText = folded && !m_expanded ? *folded : m_text;
    if (m_body) {
        m_layout->removeWidget(m_body);
        // deleteLater leaves the old body a child until the event loop runs, so it is hidden now
        // to keep it from showing along with the new one.
        m_body->hide();
        m_body->deleteLater();
        m_body = nullptr;
    }
    if (m_builder)
        m_body = m_builder(this, m_shownText);
    // Index 0 keeps the body above the toggle.
    if (m_body)
        m_layout->insertWidget(0, m_body);
    updateToggle(folded.has_value());
}

void CollapsibleBubbleContent::updateToggle(bool foldable)
{
    m_toggle->setVisible(foldable);
    if (!foldable)
        return;
    const QString label = m_expanded ? u"Weniger anzeigen"_qs : u"Vollständig anzeigen"_qs;
    m_toggle->setText(label);
    m_toggle->setAccessibleName(label);
    m_toggle->setIcon(materialQIcon(m_expanded ? MaterialIcon("expand_less") : MaterialIcon("expand_more"),
                                    m_toggleColor, 16));
}

} // namespace halvo_pluggable_ui
