/*
 * Shows a failure inside a page, with its message, an error code, an optional retry button and
 * foldable details, and reports it the first time it is shown. The constructor builds the widgets,
 * while setInputs swaps the data and goes through rebuild, which adds or removes the retry button
 * and refreshes the texts. The first showEvent creates the code, puts it into the row and sends it
 * along with the report, so the user and the report have the same code. The details text is put
 * together on demand by detailsBlock from the current inputs and code.
 */
#include "halvo_log_views/views/inline_error_view.h"

#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "halvo_base/time/local_zone.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log_views/core/error_details.h"
#include "halvo_log_views/views/error_code_row.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "platform/interfaces/clipboard.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace halvo_log_views {

using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::materialQIcon;

InlineErrorView::InlineErrorView(Inputs inputs, std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_clipboard(std::move(clipboard))
{
    setObjectName(u"inlineErrorView"_qs);
    halvo_pluggable_ui::markAsFailureDisplay(this);

    auto *column = new QWidget(this);
    column->setMaximumWidth(480);
    m_column = new QVBoxLayout(column);
    m_column->setAlignment(Qt::AlignHCenter);

    m_message = new halvo_pluggable_ui::PlainLabel(column);
    m_message->setObjectName(u"errorMessage"_qs);
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setWordWrap(true);
    // Starts empty, since the code is not made until the view is first shown.
    m_codeRow = new ErrorCodeRow(QString(), m_clipboard, column);

    m_toggle = new QPushButton(column);
    m_toggle->setObjectName(u"toggleErrorDetails"_qs);
    m_toggle->setFlat(true);
    // The button is not checkable; m_expanded alone holds the state, and each click inverts it.
    connect(m_toggle, &QPushButton::clicked, this, [this] { setExpanded(!m_expanded); });

    m_detailsPanel = new QFrame(column);
    m_detailsPanel->setObjectName(u"errorDetailsPanel"_qs);
    m_detailsPanel->setStyleSheet(u"QFrame#errorDetailsPanel { background: %1; border-radius: 8px; }"_qs.arg(
        palette().color(QPalette::Button).name()));
    m_details = new QLabel(m_detailsPanel);
    m_details->setObjectName(u"errorDetails"_qs);
    m_details->setFont(monospaceFont());
    m_details->setTextFormat(Qt::PlainText);
    m_details->setWordWrap(true);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto *copyAll = new QPushButton(materialQIcon(MaterialIcon("content_copy")), u"Alles kopieren"_qs, m_detailsPanel);
    copyAll->setObjectName(u"copyInlineDetails"_qs);
    // Builds the block anew at the click instead of copying the label's text, so it carries the
    // time of the copy.
    connect(copyAll, &QPushButton::clicked, this, [this] {
        if (m_clipboard)
            m_clipboard->setText(detailsBlock());
    });
    auto *copyRow = new QHBoxLayout;
    copyRow->addStretch(1);
    copyRow->addWidget(copyAll);
    auto *panelLayout = new QVBoxLayout(m_detailsPanel);
    panelLayout->addWidget(m_details);
    panelLayout->addLayout(copyRow);
    m_detailsPanel->hide();

    m_column->addWidget(errorIconLabel(48, column), 0, Qt::AlignHCenter);
    m_column->addWidget(m_message);
    m_column->addWidget(m_codeRow);
    // The retry button, when there is one, goes here.
    m_column->addWidget(m_toggle, 0, Qt::AlignHCenter);
    m_column->addWidget(m_detailsPanel);

    // Centred where there is room; where the place is shorter than the
    // words, the code and the buttons (a page at 800 x 600), they scroll
    // instead of being cut through.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"inlineErrorScroll"_qs);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the page grow to the viewport, which gives the stretches around the column room to
    // centre it. When the viewport is too low, the page keeps its minimum height and scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget(scroll);
    page->setAutoFillBackground(false);
    // Centred by stretches, not by an alignment: a widget placed by its
    // alignment is given the height of its size hint, not the height its
    // wrapped words take at the width it gets.
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *across = new QHBoxLayout;
    across->addStretch(1);
    across->addWidget(column);
    across->addStretch(1);
    auto *centred = new QVBoxLayout(page);
    centred->addStretch(1);
    centred->addLayout(across);
    centred->addStretch(1);
    scroll->setWidget(page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Runs once all widgets exist, because it reaches the message, the toggle and the details
    // panel. The retry button may still be missing here; rebuild adds it next if the inputs have a
    // callback.
    setExpanded(false);
    rebuild();
}

InlineErrorView::~InlineErrorView() = default;

// Does not reset m_reported: inputs set before the first show are the ones reported, while later
// ones change the display and keep the code already given.
void InlineErrorView::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    rebuild();
}

// Reads the local time at each call, so two calls can differ in their time. Before the first show
// m_code is still empty.
QString InlineErrorView::detailsBlock() const
{
    return formatInlineDetails(
        {m_code, m_inputs.tag, halvo_base::currentLocalTime(), m_inputs.message, m_inputs.error, m_inputs.stack},
        halvo_pluggable_ui::screenLanguage(this));
}

void InlineErrorView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The page it is on may have been set (or given its language) since.
    showMessage();
    if (m_reported)
        return;
    // Set before the report goes out, so a further show event, even one arriving during the
    // report, makes no second code or report.
    m_reported = true;
    m_code = generateErrorId();
    m_codeRow->setCode(m_code);
    // A view expanded before its first show had its details built without a code, so they are
    // built again now.
    if (m_expanded)
        m_details->setText(detailsBlock());
    // Without a reporter the view still shows its code; only the report is left out.
    if (auto *reporter = halvo_log::ErrorReporter::instance()) {
        halvo_base::Json values = halvo_base::Json::object();
        values["error_id"] = halvo_base::toStdString(m_code);
        values["rendering"] = "inline";
        halvo_log::mergeOnTop(values, m_inputs.extra);
        reporter->report(m_inputs.error, m_inputs.stack, m_inputs.tag, m_inputs.message, values);
    }
}

// Sets all texts that depend on the language or on m_expanded, so it is called after either may
// have changed. The retry button is created without text and gets its label here.
void InlineErrorView::showMessage()
{
    m_message->setText(
        halvo_log::failureMessage(m_inputs.message, m_inputs.error, halvo_pluggable_ui::screenLanguage(this)));
    if (m_retry)
        m_retry->setText(halvo_pluggable_ui::retryText(this));
    m_toggle->setText(m_expanded ? halvo_pluggable_ui::inScreenLanguage(this, u"Details ausblenden"_qs, u"Hide details"_qs)
                                 : halvo_pluggable_ui::inScreenLanguage(this, u"Details + Kopieren"_qs, u"Details + Copy"_qs));
}

void InlineErrorView::rebuild()
{
    // The button follows the callback: it is made when a callback appears and deleted when it
    // goes. If one callback replaces another the button stays, because its handler looks up
    // m_inputs.onRetry at the click.
    if (m_inputs.onRetry && !m_retry) {
        m_retry = new QPushButton(materialQIcon(MaterialIcon("refresh")), QString());
        m_retry->setObjectName(u"retryButton"_qs);
        connect(m_retry, &QPushButton::clicked, this, [this] {
            if (m_inputs.onRetry)
                m_inputs.onRetry();
        });
        // Goes in just before the toggle. The column holds icon 0, message 1, code row 2 and
        // toggle 3, so the button takes index 3 and the toggle moves to 4. Inserting it also gives
        // it the column widget as parent.
        m_column->insertWidget(m_column->indexOf(m_toggle), m_retry, 0, Qt::AlignHCenter);
    } else if (!m_inputs.onRetry && m_retry) {
        delete m_retry;
        // Cleared so that showMessage skips the deleted button and a later callback can create a
        // new one.
        m_retry = nullptr;
    }
    showMessage();
    if (m_expanded)
        m_details->setText(detailsBlock());
}

void InlineErrorView::setExpanded(bool expanded)
{
    // Stored before showMessage runs, which picks the toggle's wording from it.
    m_expanded = expanded;
    if (expanded) {
        // The details are filled in only on expanding; while folded the label may hold old text,
        // which is replaced before the panel is seen again.
        m_details->setText(detailsBlock());
        m_toggle->setIcon(materialQIcon(MaterialIcon("expand_less")));
    } else {
        m_toggle->setIcon(materialQIcon(MaterialIcon("expand_more")));
    }
    showMessage();
    m_detailsPanel->setVisible(expanded);
}

} // namespace halvo_log_views
