/*
 * Shows a failure as wrapped words with a toggle that unfolds the support details beneath them.
 * Everything is set up in the constructor, and afterwards only the toggle changes what is visible.
 * The language is taken from the parent at construction and is not looked up again.
 */
#include "halvo_log_views/views/failure_notice.h"

#include "halvo_log_views/views/error_code_row.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo_log_views {

using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::materialQIcon;

FailureNotice::FailureNotice(const QString &name, const halvo_log::CaughtError &error, const QString &details,
                             const QString &unknownOutcome, QWidget *parent)
    : QWidget(parent)
{
    halvo_pluggable_ui::markAsFailureDisplay(this);
    QString words = error.shownWords(halvo_pluggable_ui::screenLanguage(parent));
    // The extra advice is added as its own paragraph, and only when the error is marked as of
    // unknown outcome and the caller passed some text.
    if (error.outcomeUnknown && !unknownOutcome.isEmpty())
        words += u"\n\n"_qs + unknownOutcome;
    m_words = new halvo_pluggable_ui::PlainLabel(words, this);
    // Object names derive from the caller's name: "save" gives "saveText", "saveDetails" and
    // "saveDetailsToggle".
    m_words->setObjectName(name + u"Text"_qs);
    m_words->setWordWrap(true);
    m_words->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A wrapped text in a dialog takes a readable line, not the least width.
    m_words->setMinimumWidth(qMax(360, m_words->fontMetrics().averageCharWidth() * 56));

    m_details = new QLabel(details, this);
    m_details->setObjectName(name + u"Details"_qs);
    m_details->setTextFormat(Qt::PlainText);
    m_details->setWordWrap(true);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_details->setFont(monospaceFont());
    // Hidden to match the toggle, which starts unchecked; from then on its toggled signal keeps
    // the two in step.
    m_details->hide();

    m_toggle = new QPushButton(materialQIcon(MaterialIcon("expand_more")), u"Details"_qs, this);
    m_toggle->setObjectName(name + u"DetailsToggle"_qs);
    m_toggle->setFlat(true);
    m_toggle->setCheckable(true);
    connect(m_toggle, &QPushButton::toggled, this, [this](bool shown) {
        m_details->setVisible(shown);
        m_toggle->setIcon(shown ? materialQIcon(MaterialIcon("expand_less")) : materialQIcon(MaterialIcon("expand_more")));
    });

    // The size constraint below is set only if the parent's window already has a layout, so
    // install that layout before making the notice.
    auto *column = new QVBoxLayout(this);
    // The window holding the notice is as high as its wrapped texts.
    if (parent && parent->window()->layout())
        parent->window()->layout()->setSizeConstraint(QLayout::SetFixedSize);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_words);
    column->addWidget(m_toggle, 0, Qt::AlignLeft);
    column->addWidget(m_details);
}

} // namespace halvo_log_views
