#include "halvo_ai_kavra_app/artifacts/views/planning_style.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>

namespace halvo_ai_kavra_app::artifacts {

void PlanningRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onOpen)
        onOpen();
    QFrame::mouseReleaseEvent(event);
}

const halvo_pluggable_ui::ColorScheme &planningScheme()
{
    return halvo_pluggable_ui::shellScheme();
}

QFont planningMonoFont(int pixelSize)
{
    QFont mono(QStringLiteral("monospace"));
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
    label->setFixedSize(size + 2, size + 2);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QLabel *planningText(const QString &text, QWidget *parent, int pixelSize, const QColor &color, bool semiBold)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    if (semiBold)
        font.setWeight(QFont::DemiBold);
    label->setFont(font);
    if (color.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    return label;
}

QFrame *planningDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setFrameShape(QFrame::NoFrame);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, planningScheme().outlineVariant);
    line->setPalette(palette);
    return line;
}

} // namespace halvo_ai_kavra_app::artifacts
