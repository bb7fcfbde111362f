/*
 * Builds the panel that shows an error code with a copy button, plus the fixed-width font and the
 * error icon that the other error views reuse. The constructor creates the widgets and then lets
 * showTexts fill in the wording, which showEvent repeats at each show. The code is held in m_code,
 * which setCode replaces together with the label and the copy button reads when clicked.
 */
#include "halvo_log_views/views/error_code_row.h"

#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "platform/interfaces/clipboard.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_log_views {

using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::materialQIcon;

QFont monospaceFont()
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

QLabel *errorIconLabel(int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    const QColor color = parent ? parent->palette().color(QPalette::BrightText) : QColor();
    label->setPixmap(materialQIcon(MaterialIcon("error"), color, size).pixmap(size, size));
    label->setAccessibleName(halvo_pluggable_ui::inScreenLanguage(parent, u"Fehler"_qs, u"Error"_qs));
    return label;
}

ErrorCodeRow::ErrorCodeRow(const QString &code, std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent)
    : QFrame(parent)
    , m_code(code)
    , m_clipboard(std::move(clipboard))
{
    setObjectName(u"errorCodeRow"_qs);
    setAutoFillBackground(true);
    // The selector names this object because QLabel derives from QFrame: a bare QFrame rule would
    // paint the labels inside as well. The colour is read from the palette once, here.
    setStyleSheet(u"QFrame#errorCodeRow { background: %1; border-radius: 8px; }"_qs.arg(
        palette().color(QPalette::Button).name()));

    auto *icon = new QLabel(this);
    icon->setPixmap(materialQIcon(MaterialIcon("fingerprint"), {}, 20).pixmap(20, 20));

    auto *caption = new QLabel(this);
    caption->setObjectName(u"errorCodeCaption"_qs);
    m_caption = caption;
    QFont small = caption->font();
    // Scaled from the label's own font, so a 10 pt font gives a 8 pt caption.
    small.setPointSizeF(small.pointSizeF() * 0.8);
    caption->setFont(small);

    m_codeLabel = new QLabel(m_code, this);
    m_codeLabel->setObjectName(u"errorCode"_qs);
    m_codeLabel->setFont(monospaceFont());
    m_codeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto *copy = new QToolButton(this);
    copy->setObjectName(u"copyErrorCode"_qs);
    copy->setIcon(materialQIcon(MaterialIcon("content_copy")));
    m_copy = copy;
    copy->setAutoRaise(true);
    // Reads m_code at the click, so a code set later through setCode is the one copied. Without a
    // clipboard the click does nothing.
    connect(copy, &QToolButton::clicked, this, [this] {
        if (m_clipboard)
            m_clipboard->setText(m_code);
    });

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(caption);
    texts->addWidget(m_codeLabel);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    row->addWidget(icon);
    row->addLayout(texts, 1);
    row->addWidget(copy);
    // Must come after m_caption and m_copy are set, as showTexts uses both unchecked.
    showTexts();
}

void ErrorCodeRow::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // The page it is on may have been set (or given its language) since.
    showTexts();
}

void ErrorCodeRow::showTexts()
{
    using halvo_pluggable_ui::inScreenLanguage;
    m_caption->setText(inScreenLanguage(this, u"FEHLER-CODE"_qs, u"ERROR CODE"_qs));
    const QString copy = inScreenLanguage(this, u"Code kopieren"_qs, u"Copy code"_qs);
    m_copy->setToolTip(copy);
    m_copy->setAccessibleName(copy);
}

void ErrorCodeRow::setCode(const QString &code)
{
    m_code = code;
    m_codeLabel->setText(code);
}

} // namespace halvo_log_views
