#include "halvo_ai_kavra_app/agents/views/agent_widgets.h"

#include "halvo_pluggable_ui/views/kit/icon.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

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
    label->setFixedSize(size, size);
    return label;
}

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
    scroll->setWidget(content);
    return {scroll, column};
}

} // namespace halvo_ai_kavra_app
