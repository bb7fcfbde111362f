#include "halvo_pluggable_ui/views/kit/markdown_view.h"

#include "halvo_pluggable_ui/core/markdown_html.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"

namespace halvo_pluggable_ui {
MarkdownView::MarkdownView(const QString &markdown, QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setOpenExternalLinks(false);
    setSelectable(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    connect(this, &QLabel::linkActivated, this, [this](const QString &link) { emit linkClicked(QUrl(link)); });
    setMarkdown(markdown);
}

void MarkdownView::setMarkdown(const QString &markdown)
{
    m_markdown = markdown;
    render();
}

void MarkdownView::setSelectable(bool selectable)
{
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                       : Qt::LinksAccessibleByMouse);
}

void MarkdownView::setColors(const QColor &text, const QColor &codeBackground)
{
    m_text = text;
    m_codeBackground = codeBackground;
    if (m_text.isValid()) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, m_text);
        setPalette(p);
    }
    render();
}

void MarkdownView::render()
{
    QString style = u"p, ul, ol, pre, table, blockquote, h1, h2, h3, h4, h5, h6 { margin-top: 0px; margin-bottom: 4px; }"
                    " code, pre { font-family: monospace; }"_qs;
    if (m_codeBackground.isValid())
        style += u" code { background-color: %1; }"_qs.arg(cssColor(m_codeBackground));
    setText(u"<html><head><style>"_qs + style + u"</style></head><body>"_qs + markdownToHtml(m_markdown)
            + u"</body></html>"_qs);
}

} // namespace halvo_pluggable_ui
