/*
 * Builds the small widgets and layout pieces that the grants screens share: a label that clamps
 * long text, coloured pills, a dialog frame, a toolbar row, a divider and the F5 key. The clamped
 * label keeps the whole text itself and hands QLabel only the wrapped, elided lines. One line
 * breaker serves both the height it reports and the text it shows, so the two agree at a given
 * width. The free functions hang what they create on the parent or layout passed in, and the
 * caller fills it.
 */
#include "grants_admin/views/grants_widgets.h"

#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include "gateway_admin/views/gateway_view_helpers.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QTextLayout>
#include <QVBoxLayout>

namespace grants_admin {

using halvo_pluggable_ui::cssColor;

ClampedLabel::ClampedLabel(const QString &text, int maxLines, QWidget *parent)
    : QLabel(parent)
    , m_text(text)
    , m_maxLines(maxLines)
{
    setTextFormat(Qt::PlainText);
    halvo_pluggable_ui::setPlainToolTip(this, text);
    // Ignored lets the layout give any width, so the long one-line size hint never forces the row
    // wide.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QLabel::setText(text);
}

QStringList ClampedLabel::linesFor(int width) const
{
    QStringList lines;
    // Without a usable width nothing can be broken, so the whole text counts as one line.
    if (width <= 0)
        return {m_text};
    const QString text = halvo_pluggable_ui::drawableText(m_text);
    QTextLayout layout(text, font());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With m_maxLines 3, two lines are kept as broken; once both are stored, the third takes
        // everything from its start onwards and the loop ends.
        if (lines.size() == m_maxLines - 1) {
            // The last line takes the rest, cut with an ellipsis.
            lines.append(halvo_pluggable_ui::elideLine(text.mid(line.textStart()).simplified(), fontMetrics(), width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

int ClampedLabel::heightForWidth(int width) const
{
    const int count = int(linesFor(width - contentsMargins().left() - contentsMargins().right()).size());
    return std::max(1, count) * fontMetrics().lineSpacing() + contentsMargins().top() + contentsMargins().bottom();
}

QSize ClampedLabel::sizeHint() const
{
    // 400 stands in for the width until the label has one.
    return {fontMetrics().horizontalAdvance(m_text), heightForWidth(width() > 0 ? width() : 400)};
}

QSize ClampedLabel::minimumSizeHint() const
{
    return {0, fontMetrics().lineSpacing()};
}

void ClampedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    const QStringList lines = linesFor(contentsRect().width());
    const QString shown = lines.join(u'\n');
    // QLabel::setText asks for a new layout, which may resize the label again; setting only a
    // changed text lets that settle.
    if (shown != text())
        QLabel::setText(shown);
    // The rows around it follow the height of the lines shown.
    const int height = int(lines.size()) * fontMetrics().lineSpacing() + 2;
    if (minimumHeight() != height)
        setMinimumHeight(height);
}

QLabel *grantsPill(const QString &text, const QColor &textColor, const QColor &fill, const QColor &border,
                   int pixelSize, QWidget *parent, int fontWeight)
{
    auto *pill = new QLabel(text, parent);
    pill->setTextFormat(Qt::PlainText);
    QString style = u"QLabel { color: %1; background-color: %2; border-radius: 8px; padding: 2px 8px; font-size: %3px; font-weight: %4;"_qs
                        .arg(cssColor(textColor), cssColor(fill))
                        .arg(pixelSize)
                        .arg(fontWeight);
    // An invalid colour, such as QColor(), means no border. Either branch also closes the brace
    // opened in the style above.
    style += border.isValid() ? u" border: 1px solid %1; }"_qs.arg(cssColor(border)) : u" border: none; }"_qs;
    pill->setStyleSheet(style);
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return pill;
}

QDialog *grantsDialog(QWidget *parent, const QString &objectName, const QString &title)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    column->addWidget(gateway_admin::gatewayHeading(title, dialog));
    return dialog;
}

QHBoxLayout *addGrantsToolbar(QVBoxLayout *column)
{
    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 8, 8, 8);
    toolbar->setSpacing(8);
    column->addLayout(toolbar);
    return toolbar;
}

QFrame *grantsDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(u"QFrame { background-color: %1; border: none; }"_qs.arg(
        cssColor(halvo_pluggable_ui::bubbleScheme().outlineVariant)));
    return line;
}

void installRefreshKey(QWidget *screen, std::function<void()> reload)
{
    auto *key = new QShortcut(QKeySequence(Qt::Key_F5), screen);
    // The key works while the focus is on the screen or on a widget inside it.
    key->setContext(Qt::WidgetWithChildrenShortcut);
    // Inside a pulled list the list's own F5 binding makes the key
    // ambiguous; either binding reloads.
    QObject::connect(key, &QShortcut::activatedAmbiguously, screen, reload);
    // The connection above took a copy of reload, so only this last use may move it.
    QObject::connect(key, &QShortcut::activated, screen, std::move(reload));
}

} // namespace grants_admin
