/*
 * Shows a stored password in a row that starts out hidden, with buttons to reveal and to copy it.
 * m_shown is the one piece of state behind the display: setShown() changes it and refresh()
 * derives font, text, selection, icon and tooltip from it. Copying reads m_password directly, so
 * it works the same whether the text is shown or hidden.
 */
#include "halvo_pwd_manager/views/password_field.h"

#include "platform/interfaces/clipboard_clear_service.h"

#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace halvo_pwd_manager {

using halvo_pluggable_ui::MaterialIcon;

PasswordField::PasswordField(std::optional<QString> password, std::shared_ptr<platform::ClipboardClearService> clipboard,
                             QWidget *parent)
    : QWidget(parent)
    , m_password(std::move(password))
    , m_clipboard(std::move(clipboard))
    , m_text(new halvo_pluggable_ui::PlainLabel(this))
{
    setObjectName(u"passwordField"_qs);
    m_text->setObjectName(u"passwordText"_qs);
    m_text->setTextInteractionFlags(Qt::NoTextInteraction);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toggle = halvo_pluggable_ui::makeIconButton(u"passwordToggle"_qs, MaterialIcon("visibility"), u"Show"_qs, {}, 20,
                                                  this);
    m_copy = halvo_pluggable_ui::makeIconButton(u"passwordCopy"_qs, MaterialIcon("content_copy"), u"Copy"_qs, {}, 20,
                                                this);
    connect(m_toggle, &QToolButton::clicked, this, [this] { setShown(!m_shown); });
    connect(m_copy, &QToolButton::clicked, this, &PasswordField::copy);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(m_text, 1);
    row->addWidget(m_toggle);
    row->addWidget(m_copy);
    // Comes last because refresh() uses both the label and the toggle button.
    refresh();
}

void PasswordField::setShown(bool shown)
{
    m_shown = shown;
    refresh();
}

// An absent password gives an empty text in either state.
QString PasswordField::displayedText() const
{
    if (m_shown)
        return m_password.value_or(QString());
    // A password of 8 characters gives 8 bullets and one of 35 gives 20, so the row does not tell
    // the length of longer ones. The size counts UTF-16 units: a character outside the basic
    // plane, such as an emoji, adds two bullets.
    const int bullets = int(std::min<qsizetype>(m_password.value_or(QString()).size(), kMaxBullets));
    return QString(bullets, QChar(0x2022));
}

void PasswordField::refresh()
{
    // The font is built afresh each time, so the letter spacing of the shown state does not carry
    // over to the bullets.
    QFont font = m_shown ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : this->font();
    if (m_shown)
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    else
        font.setPixelSize(16); // bullets large enough to count
    m_text->setFont(font);
    m_text->setText(displayedText());
    // Selectable only while shown: bullets are nothing to copy.
    m_text->setTextInteractionFlags(m_shown ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    const MaterialIcon icon = m_shown ? MaterialIcon("visibility_off") : MaterialIcon("visibility");
    m_toggle->setIcon(halvo_pluggable_ui::materialQIcon(icon, {}, 20));
    const QString tip = m_shown ? u"Hide"_qs : u"Show"_qs;
    m_toggle->setToolTip(tip);
    m_toggle->setAccessibleName(tip);
}

void PasswordField::copy()
{
    // Without a password or a clipboard service nothing is copied, and no message claims
    // otherwise.
    if (!m_password || !m_clipboard)
        return;
    m_clipboard->copySecret(*m_password);
    halvo_pluggable_ui::MessageBar::show(this, u"Copied! Clipboard clears in 30s"_qs, std::chrono::seconds(2));
}

} // namespace halvo_pwd_manager
