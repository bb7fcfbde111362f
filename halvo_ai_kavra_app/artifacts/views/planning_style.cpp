/*
 * Gives the planning screens their common look: text, icons, badges, form fields, cards, scrolling
 * lists and the loading and error states, with the shell's scheme supplying the colours a helper
 * picks itself. The helpers keep no state. Widgets are created under the parent passed in, which
 * then owns them; the content of makePlanningScroll is the exception, as it waits for its caller.
 * A screen empties its stack with clearPlanningBody before it adds the next state or list. Labels
 * and elided lines get their format, size, colour and weight from one shared template.
 */
#include "halvo_ai_kavra_app/artifacts/views/planning_style.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "halvo_ai_kavra_app/artifacts/models/artifact.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app::artifacts {

void PlanningRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that took the press even when the pointer has left it, so
    // the rect() test lets the user cancel by dragging off the row. The test of onOpen matters
    // because calling an empty std::function throws.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onOpen)
        onOpen();
    // Runs after the handler, which may have rebuilt the list around this row, as entering a
    // folder does. The row is still there because clearPlanningBody defers the deletion; a handler
    // that deleted the row at once would leave this call on a dead object.
    QFrame::mouseReleaseEvent(event);
}

const halvo_pluggable_ui::ColorScheme &planningScheme()
{
    return halvo_pluggable_ui::shellScheme();
}

QFont planningMonoFont(int pixelSize)
{
    QFont mono(QStringLiteral("monospace"));
    // Where no family of that name exists, the hint makes Qt look for another fixed-pitch font.
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(pixelSize);
    return mono;
}

QLabel *planningBadge(const QString &text, const QColor &color, QWidget *parent)
{
    QLabel *badge = planningText(text, parent, 11, Qt::white, true);
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; padding: 2px 8px; }").arg(color.name()));
    return badge;
}

QLabel *planningIcon(halvo_pluggable_ui::MaterialIcon icon, const QColor &color, int size, QWidget *parent)
{
    auto *label = new QLabel(halvo_pluggable_ui::materialIconText(icon), parent);
    label->setFont(halvo_pluggable_ui::materialIconFont(size));
    // Two pixels more than the glyph, so a 22 pixel icon takes a 24 by 24 box. The fixed size
    // lines icons up across rows whatever each glyph's own width.
    label->setFixedSize(size + 2, size + 2);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

namespace {

// Returns the type it was given, so the callers get their ElidedLabel back without a cast. The
// plain text format keeps a file name or message with markup in it from being rendered as rich
// text.
template <typename Label>
Label *styledPlanningText(Label *label, int pixelSize, const QColor &color, bool semiBold)
{
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    // Qt wants a pixel size above zero, so 0 has to skip the call and leave the label's own size.
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    if (semiBold)
        font.setWeight(QFont::DemiBold);
    label->setFont(font);
    // A default-constructed QColor is invalid; the palette is then left alone and the label keeps
    // the inherited text colour.
    if (color.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    return label;
}

} // namespace

QLabel *planningText(const QString &text, QWidget *parent, int pixelSize, const QColor &color, bool semiBold)
{
    return styledPlanningText(new QLabel(text, parent), pixelSize, color, semiBold);
}

halvo_pluggable_ui::ElidedLabel *planningLine(const QString &text, QWidget *parent, int pixelSize, const QColor &color,
                                              bool semiBold)
{
    return styledPlanningText(new halvo_pluggable_ui::ElidedLabel(text, parent), pixelSize, color, semiBold);
}

halvo_pluggable_ui::ElidedLabel *planningLines(const QString &text, int lines, QWidget *parent, int pixelSize,
                                               const QColor &color)
{
    return styledPlanningText(new halvo_pluggable_ui::ElidedLabel(text, lines, parent), pixelSize, color, false);
}

QFrame *planningDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setFrameShape(QFrame::NoFrame);
    // With NoFrame the frame draws nothing itself, so the filled background in the Window role is
    // the visible line.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, planningScheme().outlineVariant);
    line->setPalette(palette);
    return line;
}

QPlainTextEdit *planningTextArea(const QString &objectName, const QString &hint, int lines, QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    edit->setTabChangesFocus(true);
    // The lines at the font's spacing plus a fixed 16 pixels: 3 lines at a spacing of 18 give 70.
    // Longer text scrolls inside the field.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 16);
    return edit;
}

QLabel *planningFieldError(const QString &objectName, QWidget *parent)
{
    auto *label = planningText(QString(), parent, 12, planningScheme().error);
    label->setObjectName(objectName);
    label->hide();
    return label;
}

void showFieldError(QLabel *label, const QString &text)
{
    label->setText(text);
    // Visibility follows the text, so a hidden label takes no room in the form's layout.
    label->setVisible(!text.isEmpty());
}

void addPlanningErrorState(QWidget *page, QVBoxLayout *column, const QString &text, const QString &textName,
                           const QString &retryName, std::function<void()> retry)
{
    const auto &scheme = planningScheme();
    // Together with the closing stretch of 2 this splits the spare height 1 to 2: of 300 pixels,
    // 100 go above and 200 below. The loading state uses the same ratio.
    column->addStretch(1);
    column->addWidget(planningIcon(halvo_pluggable_ui::MaterialIcon("error_outline"), scheme.error, 40, page), 0,
                      Qt::AlignHCenter);
    auto *label = planningText(text, page, 0, scheme.onSurface);
    label->setObjectName(textName);
    halvo_pluggable_ui::markAsFailureDisplay(page);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    auto *button = halvo_pluggable_ui::makeFilledButton(retryName, halvo_pluggable_ui::MaterialIcon("refresh"),
                                                        QStringLiteral("Retry"), page);
    // The page is the context object, so the connection ends with it and `retry` is not called for
    // a page that is gone.
    QObject::connect(button, &QPushButton::clicked, page, std::move(retry));
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch(2);
}

TenantCard makeTenantCard(const QString &name, const QString &bandName, const QString &title, const QString &tenant,
                          std::function<void()> onOpen, QWidget *parent)
{
    const auto &scheme = planningScheme();
    TenantCard made;
    made.card = new PlanningRow(parent);
    made.card->setObjectName(name);
    made.card->setAccessibleName(title);
    made.card->setCursor(Qt::PointingHandCursor);
    made.card->onOpen = std::move(onOpen);
    // The selector must match the object name set above, or the card stays unstyled. Selecting by
    // name also keeps the border and background off the card's children.
    made.card->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                                 .arg(name, scheme.surfaceContainerLow.name(), scheme.outlineVariant.name()));
    made.column = new QVBoxLayout(made.card);
    // No margin at the top and sides lets the band reach the card's edges; its upper corners
    // repeat the card's radius of 12 so that they don't stick out.
    made.column->setContentsMargins(0, 0, 0, 10);
    made.column->setSpacing(6);
    const QColor color = QColor::fromRgba(tenantColor(tenant).value_or(scheme.primary.rgba()));
    made.band = new QFrame(made.card);
    made.band->setObjectName(bandName);
    made.band->setStyleSheet(
        QStringLiteral("#%1 { background: %2; border-top-left-radius: 12px; border-top-right-radius: 12px; }")
            .arg(bandName, color.name()));
    made.column->addWidget(made.band);
    return made;
}

void addPlanningLoadingState(QWidget *page, QVBoxLayout *column)
{
    column->addStretch(1);
    column->addWidget(new halvo_pluggable_ui::ProgressRing(32, 3.0, page), 0, Qt::AlignHCenter);
    column->addStretch(2);
}

void clearPlanningBody(QStackedWidget *body)
{
    // removeWidget takes the page out of the stack but does not delete it, so each page needs its
    // own deletion. Deferring that keeps a row or button alive whose click led here.
    while (body->count() > 0) {
        QWidget *old = body->widget(0);
        body->removeWidget(old);
        old->deleteLater();
    }
}

PlanningScroll makePlanningScroll(const QString &name, const QMargins &margins, int spacing, QWidget *parent)
{
    PlanningScroll list;
    list.scroll = new QScrollArea(parent);
    list.scroll->setObjectName(name);
    list.scroll->setWidgetResizable(true);
    list.scroll->setFrameShape(QFrame::NoFrame);
    // Has no parent until the caller puts it into the scroll area, directly or inside another
    // widget; until then nothing else owns it.
    list.content = new QWidget;
    list.column = new QVBoxLayout(list.content);
    list.column->setContentsMargins(margins);
    list.column->setSpacing(spacing);
    return list;
}

} // namespace halvo_ai_kavra_app::artifacts
