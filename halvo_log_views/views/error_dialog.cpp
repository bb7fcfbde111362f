#include "halvo_log_views/views/error_dialog.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "halvo_log_views/views/error_code_row.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "platform/interfaces/clipboard.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace halvo_log_views {

using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::materialQIcon;

ErrorDialog::ErrorDialog(const QString &message, const QString &code, const QString &details,
                         std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent, const QWidget *over)
    : QDialog(parent)
    , m_details(details)
    , m_clipboard(std::move(clipboard))
{
    setObjectName(u"errorDialog"_qs);
    halvo_pluggable_ui::markAsFailureDisplay(this);
    using halvo_pluggable_ui::inScreenLanguage;
    // Its texts in the language of the page it stands over: the window it
    // opens on speaks as no page does.
    if (over)
        halvo_pluggable_ui::setPageLanguage(this, halvo_pluggable_ui::pageLanguage(over));
    const QString title = inScreenLanguage(this, u"Etwas ist schiefgelaufen"_qs, u"Something went wrong"_qs);
    setWindowTitle(title);
    setWindowIcon(materialQIcon(MaterialIcon("error"), palette().color(QPalette::BrightText)));

    auto *heading = new QLabel(title, this);
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    heading->setFont(headingFont);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(errorIconLabel(28, this));
    titleRow->addWidget(heading, 1);

    auto *content = new QWidget;
    auto *messageLabel = new halvo_pluggable_ui::PlainLabel(message, content);
    messageLabel->setObjectName(u"errorMessage"_qs);
    messageLabel->setWordWrap(true);
    // The details for support wait folded under a toggle: the user reads
    // the words first.
    auto *toggle = new QPushButton(materialQIcon(MaterialIcon("expand_more")), u"Details"_qs, content);
    toggle->setObjectName(u"errorDetailsToggle"_qs);
    toggle->setFlat(true);
    toggle->setCheckable(true);
    auto *folded = new QWidget(content);
    folded->setObjectName(u"errorDetailsFold"_qs);
    auto *caption = new QLabel(
        inScreenLanguage(this, u"Fehlerdetails (für Support):"_qs, u"Error details (for support):"_qs), folded);
    // A request line or a path runs longer than the dialog is wide: the
    // details wrap, inside such a word too, and the message above them
    // keeps to the dialog's width.
    auto *detailsLabel = new halvo_pluggable_ui::WrappingText(details, folded);
    detailsLabel->setObjectName(u"errorDetails"_qs);
    detailsLabel->setFont(monospaceFont());
    detailsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(messageLabel);
    contentLayout->addWidget(new ErrorCodeRow(code, m_clipboard, content));
    contentLayout->addWidget(toggle, 0, Qt::AlignLeft);
    auto *foldedLayout = new QVBoxLayout(folded);
    foldedLayout->setContentsMargins(0, 0, 0, 0);
    foldedLayout->addWidget(caption);
    foldedLayout->addWidget(detailsLabel);
    contentLayout->addWidget(folded);
    contentLayout->addStretch(1);
    folded->hide();
    auto *scroll = new QScrollArea(this);
    // The details unfold into a dialog that grows to them, as far as its
    // screen has room; only beyond that do they scroll.
    connect(toggle, &QPushButton::toggled, this, [toggle, folded, scroll](bool shown) {
        folded->setVisible(shown);
        toggle->setIcon(materialQIcon(shown ? MaterialIcon("expand_less") : MaterialIcon("expand_more")));
        if (shown)
            halvo_pluggable_ui::fitScrolledHeightSoon(scroll);
    });
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    scroll->setMaximumWidth(560);
    // A readable line, not the least width of the folded content: the
    // details unfold into it without a sideways scroll.
    scroll->setMinimumWidth(qMin(560, qMax(360, fontMetrics().averageCharWidth() * 56)));

    auto *copyAll = new QPushButton(materialQIcon(MaterialIcon("content_copy")), 
                                   inScreenLanguage(this, u"Alle Details kopieren"_qs, u"Copy all details"_qs), this);
    copyAll->setObjectName(u"copyAllDetails"_qs);
    connect(copyAll, &QPushButton::clicked, this, [this] {
        if (m_clipboard)
            m_clipboard->setText(m_details);
        accept();
    });
    auto *close = new QPushButton(inScreenLanguage(this, u"Schliessen"_qs, u"Close"_qs), this);
    close->setObjectName(u"closeErrorDialog"_qs);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(copyAll);
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(titleRow);
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);
}

} // namespace halvo_log_views
