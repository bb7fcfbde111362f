/*
 * Reads a Swiss QR bill with the camera, has its text decoded and shows either the bill's fields
 * or the failure. A scanned text passes through onScan(), which drops repeats, to the decode()
 * coroutine, which stores the outcome in m_parsed and m_error. After each change of state
 * refresh() derives the view from those two, starts or stops the scanner and builds the result
 * page anew. The camera page is built once and kept, and reset() leads back to it.
 */
#include "halvo_pluggable_ui/views/toolbox/swiss_qr_scanner_tool.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/toolbox/swiss_qr_decoder.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/pixel_font.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "platform/interfaces/clipboard.h"
#include "platform/interfaces/qr_scanner.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_pluggable_ui {
namespace {

using halvo_base::Json;

QLabel *coloredLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new PlainLabel(text, parent);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

// An explicit JSON null counts as missing, just like an absent key. Where this returns true,
// readField() gives a non-null pointer, which buildBill() relies on when it dereferences without a
// further test.
bool present(const Json &bill, const char *key)
{
    const Json *value = halvo_base::readField(bill, key);
    return value && !value->is_null();
}

// Shows a widget's text selectable, as a row value.
void makeSelectable(QLabel *label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setCursor(Qt::IBeamCursor);
}

} // namespace

SwissQrScannerTool::SwissQrScannerTool(ToolServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(u"swissQrScannerTool"_qs);
    const ColorScheme &s = shellScheme();
    PageBar *bar = setUpPage(this, u"Swiss QR-Rechnung"_qs);
    // The cast holds only as long as setUpPage() gives this widget a QVBoxLayout.
    auto *column = static_cast<QVBoxLayout *>(layout());
    m_rescan = makeIconButton(u"rescanButton"_qs, MaterialIcon("refresh"), u"Neu scannen"_qs, s.onSurface, 24, bar);
    styleShellIconButton(m_rescan);
    connect(m_rescan, &QToolButton::clicked, this, &SwissQrScannerTool::reset);
    bar->addAction(m_rescan);

    m_body = new QStackedWidget(this);
    column->addWidget(m_body, 1);
    m_busyBar = new QProgressBar(this);
    m_busyBar->setObjectName(u"decodeProgress"_qs);
    // An empty range makes the bar show endless movement, as the decoding reports no progress.
    m_busyBar->setRange(0, 0);
    m_busyBar->setTextVisible(false);
    m_busyBar->setFixedHeight(3);
    m_busyBar->setStyleSheet(u"QProgressBar { border: none; background: %1; } QProgressBar::chunk { background: %2; }"_qs
                                 .arg(cssColor(s.surfaceContainerHighest), cssColor(s.primary)));
    column->addWidget(m_busyBar);

    // Both the factory and the scanner it creates may be missing; the page then still opens and
    // says that there is no camera. This has to precede buildCamera(), which asks the scanner
    // whether it is available and for its viewfinder.
    if (m_services.qrScanners) {
        m_scanner = m_services.qrScanners->create();
        if (m_scanner)
            connect(m_scanner.get(), &platform::QrScanner::decoded, this, &SwissQrScannerTool::onScan);
    }
    m_camera = buildCamera();
    m_body->addWidget(m_camera);
    // With neither bill nor error yet, this shows the camera page and starts the scanner.
    refresh();
}

SwissQrScannerTool::~SwissQrScannerTool()
{
    // The scanner may still be running, since only a result view stops it.
    if (m_scanner)
        m_scanner->stop();
}

QWidget *SwissQrScannerTool::buildCamera()
{
    const ColorScheme &s = shellScheme();
    auto *view = new QWidget;
    view->setObjectName(u"cameraView"_qs);
    auto *stack = new QStackedLayout(view);
    // Keeps hint and picture visible together; by default a stacked layout shows only its current
    // widget.
    stack->setStackingMode(QStackedLayout::StackAll);

    auto *overlay = new QWidget(view);
    auto *overlayColumn = new QVBoxLayout(overlay);
    overlayColumn->setContentsMargins(16, 16, 16, 16);
    overlayColumn->addStretch(1);
    // A scanner object alone is not enough: it must also report a usable camera. Hint, viewfinder
    // and the field in its place follow this one answer.
    const bool camera = m_scanner && m_scanner->isAvailable();
    auto *hint = new PlainLabel(camera ? u"Richte die Kamera auf den QR-Code einer Schweizer QR-Rechnung."_qs
                                       : u"Keine Kamera gefunden: ohne Kamera kann hier keine QR-Rechnung gescannt "
                                         "werden."_qs,
                                overlay);
    hint->setObjectName(u"cameraHint"_qs);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(u"QLabel#cameraHint { background-color: rgba(0, 0, 0, 138); color: white; border-radius: 8px;"
                        " padding: 12px; }"_qs);
    overlayColumn->addWidget(hint);
    stack->addWidget(overlay);

    QWidget *finder = camera ? m_scanner->createViewfinder(view) : nullptr;
    // Reached in two cases: without a camera, and with a camera whose scanner supplies no
    // viewfinder. The first gets a themed field with an icon, the second a plain black one.
    if (!finder) {
        // The dark field where the picture would be.
        finder = new QWidget(view);
        finder->setObjectName(u"noCamera"_qs);
        fillBackground(finder, camera ? QColor(Qt::black) : s.surfaceContainerHighest);
        if (!camera) {
            auto *column = new QVBoxLayout(finder);
            // One part of the free height above the icon and two below: of 300 spare pixels 100
            // lie above it and 200 below, which keeps it away from the hint at the bottom.
            column->addStretch(1);
            column->addWidget(makeShellIcon(MaterialIcon("no_photography"), s.outline, 64, finder), 0,
                              Qt::AlignHCenter);
            column->addStretch(2);
        }
    }
    stack->addWidget(finder);
    // The current widget lies on top in this stacking mode. The finder was added after the overlay
    // and must not cover the hint.
    stack->setCurrentWidget(overlay);
    overlay->raise();
    return view;
}

// A bill takes precedence over an error. While the first decoding runs neither is set, so the
// camera stays up with the busy bar below it.
QString SwissQrScannerTool::shownView() const
{
    if (m_parsed)
        return u"bill"_qs;
    if (m_error)
        return u"error"_qs;
    return u"camera"_qs;
}

void SwissQrScannerTool::onScan(const QString &text)
{
    // The camera keeps running during a decoding and may deliver more texts. With A being decoded,
    // another A or a B is dropped by m_busy; afterwards A alone stays blocked by m_lastCode until
    // reset() clears it.
    if (m_busy || text.isEmpty() || (m_lastCode && *m_lastCode == text))
        return;
    m_lastCode = text;
    halvo_log::runDetached(decode(text));
}

// Takes the text by value, since a reference into the caller could dangle once the coroutine is
// suspended.
QCoro::Task<void> SwissQrScannerTool::decode(QString text)
{
    m_busy = true;
    m_error.reset();
    refresh();
    // The page can be deleted while the decoder works. The members may be touched again only after
    // the check of this pointer that follows the wait.
    QPointer<SwissQrScannerTool> self(this);
    SwissQrDecodeResult result;
    // The local shared pointer keeps the client alive across the wait, even if the page and its
    // services go. Without a client the coroutine does not suspend and goes straight on with an
    // error result.
    if (const std::shared_ptr<SwissQrDecoderClient> client = m_services.swissQrDecoder)
        result = co_await client->decode(std::move(text));
    else
        result = {std::nullopt, u"Kein QR-Rechnungs-Decoder eingerichtet."_qs,
                  platform::Words(u"Kein QR-Rechnungs-Decoder eingerichtet."_qs)};
    if (!self)
        co_return;
    // Cleared before refresh(), which hides the busy bar by it, and before onScan() can accept
    // another code.
    m_busy = false;
    m_parsed = std::move(result.parsed);
    m_error = std::move(result.error);
    m_errorWords = std::move(result.words);
    refresh();
}

void SwissQrScannerTool::reset()
{
    m_parsed.reset();
    m_error.reset();
    // Without this the same bill could not be scanned a second time. m_errorWords may stay, as it
    // is read only together with m_error.
    m_lastCode.reset();
    refresh();
}

void SwissQrScannerTool::refresh()
{
    const QString view = shownView();
    m_rescan->setVisible(view != u"camera");
    m_busyBar->setVisible(m_busy);
    if (m_shown) {
        // It may hold the button being clicked.
        retireWidget(m_shown);
        // Cleared at once, because the retired page is deleted later and the next refresh() must
        // not meet it again.
        m_shown = nullptr;
    }
    if (view == u"camera") {
        m_body->setCurrentWidget(m_camera);
        // Also reached when decode() refreshes at its start, with the camera still on, so start()
        // must bear being called on a running scanner.
        if (m_scanner)
            m_scanner->start();
        return;
    }
    if (m_scanner)
        m_scanner->stop();
    // The dereferences rest on shownView(): "bill" comes only with m_parsed set, and the one other
    // name left here only with m_error set.
    m_shown = view == u"bill" ? buildBill(*m_parsed) : buildError(*m_error, m_errorWords);
    m_body->addWidget(m_shown);
    m_body->setCurrentWidget(m_shown);
}

// Builds the page from scratch for one bill. Amount, IBAN and creditor have their rows in any
// case; the others appear only where the bill has the field.
QWidget *SwissQrScannerTool::buildBill(const Json &bill)
{
    const ColorScheme &s = shellScheme();
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"billView"_qs);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    QFont labelFont = pixelFont(11, QFont::Medium);
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(14);
    // Adds a small title with its value below. Everything goes into the one column, so the order
    // of the calls is the order on screen.
    const auto row = [&](const QString &label, const QString &value, bool monospace, bool bold) {
        auto *title = coloredLabel(label, labelFont, s.outline, content);
        column->addWidget(title);
        column->addSpacing(2);
        QFont font = monospace ? mono : pixelFont(14);
        if (bold)
            font.setWeight(QFont::DemiBold);
        auto *text = coloredLabel(value, font, s.onSurface, content);
        text->setObjectName(u"billValue"_qs);
        // Names the value by its title, so that assistive technology can tell which field a bare
        // number belongs to.
        text->setAccessibleName(label);
        text->setWordWrap(true);
        makeSelectable(text);
        column->addWidget(text);
        column->addSpacing(12);
    };

    // The dash stands for a bill without an amount, and a currency is then not shown either. A
    // value text of 199.95 with the currency CHF reads "199.95 CHF".
    QString amount = u"—"_qs;
    if (present(bill, "amount")) {
        amount = swissQrValueText(bill, "amount");
        if (present(bill, "currency"))
            amount += u" "_qs + swissQrValueText(bill, "currency");
    }
    row(u"Betrag"_qs, amount, true, true);
    row(u"IBAN"_qs, swissQrValueText(bill, "iban"), true, false);
    const Json *creditor = halvo_base::readField(bill, "creditor");
    // A missing creditor becomes an empty object, so the row stays and the address function gets a
    // valid value.
    row(u"Empfänger"_qs, swissQrAddressText(creditor ? *creditor : Json::object()), false, false);
    if (present(bill, "ultimateDebtor"))
        row(u"Schuldner"_qs, swissQrAddressText(*halvo_base::readField(bill, "ultimateDebtor")), false, false);
    if (present(bill, "reference")) {
        const Json &reference = *halvo_base::readField(bill, "reference");
        // A named object, because ref is bound by reference and needs something that outlives the
        // conditional. A reference that is no JSON object is read as this empty one; a type of QRR
        // gives the title "Referenz (QRR)".
        const Json empty = Json::object();
        const Json &ref = reference.is_object() ? reference : empty;
        row(u"Referenz ("_qs + swissQrValueText(ref, "type") + u")"_qs, swissQrValueText(ref, "value"), true, false);
    }
    if (present(bill, "additionalInfo"))
        row(u"Zusatzinfo"_qs, swissQrValueText(bill, "additionalInfo"), false, false);
    if (present(bill, "billingInformation"))
        row(u"Billing Info"_qs, swissQrValueText(bill, "billingInformation"), true, false);

    column->addSpacing(4);
    QPushButton *copyButton =
        makeOutlinedButton(u"copyJsonButton"_qs, MaterialIcon("content_copy"), u"JSON kopieren"_qs, content);
    connect(copyButton, &QPushButton::clicked, this, &SwissQrScannerTool::copyJson);
    column->addWidget(copyButton, 0, Qt::AlignLeft);
    column->addStretch(1);
    // Hands the content to the scroll area, which owns it from here on. Its layout is filled by
    // then, as Qt wants it set before this call.
    scroll->setWidget(content);
    return scroll;
}

// Builds the failure page: a title, the words for the user and, where it differs, the raw text
// behind a toggle. The language is taken when the page is built.
QWidget *SwissQrScannerTool::buildError(const QString &error, const platform::Words &words)
{
    const ColorScheme &s = shellScheme();
    const platform::Language language = screenLanguage(this);
    const bool english = language == platform::Language::english;
    auto *view = new QWidget;
    view->setObjectName(u"errorView"_qs);
    markAsFailureDisplay(view);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(makeShellIcon(MaterialIcon("error_outline"), s.error, 48, view), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    const QString friendly = friendlySwissQrError(error);
    const QString what = english ? u"The QR bill could not be decoded"_qs : u"QR-Bill konnte nicht dekodiert werden"_qs;
    // An error for which friendlySwissQrError() has no text gets the general title in the screen's
    // language.
    auto *title = coloredLabel(friendly.isEmpty() ? what : friendly, pixelFont(16, QFont::Medium), s.onSurface, view);
    title->setObjectName(u"errorTitle"_qs);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(8);
    // The failure's words; the decoder's or the exchange's own text goes to
    // the log and waits behind "Details" for support.
    const QString shown = halvo_log::reportedFailure(
        halvo_log::CaughtError{u"SwissQrDecodeResult"_qs, error, words, false}, u"swiss_qr_scanner"_qs, {}, language);
    auto *text = coloredLabel(shown, pixelFont(12), s.outline, view);
    text->setObjectName(u"errorText"_qs);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(4);
    // If the shown words already are the raw text, the toggle would only reveal the same sentence
    // again, so it is left out.
    if (error != shown) {
        auto *raw = coloredLabel(error, pixelFont(12), s.outline, view);
        raw->setObjectName(u"errorRaw"_qs);
        raw->setAlignment(Qt::AlignCenter);
        raw->setWordWrap(true);
        auto *details = new QToolButton(view);
        details->setObjectName(u"errorDetails"_qs);
        details->setText(u"Details"_qs);
        details->setCheckable(true);
        details->setAutoRaise(true);
        details->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        details->setIcon(materialQIcon(MaterialIcon("expand_more"), s.outline, 18));
        details->setFont(pixelFont(12));
        details->setCursor(Qt::PointingHandCursor);
        // A text toggle, not a pressed button: no frame, no fill when open.
        details->setStyleSheet(u"QToolButton#errorDetails { border: none; background: transparent; color: %1; }"_qs.arg(
            cssColor(s.outline)));
        setTextColor(details, s.outline);
        makeSelectable(raw);
        // Matches the toggle, which starts unchecked; the slot below runs only when that changes.
        raw->setVisible(false);
        // The colour is copied because the slot runs long after this function has returned. The
        // raw label is the context object, so the connection ends with it.
        connect(details, &QToolButton::toggled, raw, [raw, details, color = s.outline](bool open) {
            raw->setVisible(open);
            details->setIcon(materialQIcon(open ? MaterialIcon("expand_less") : MaterialIcon("expand_more"), color, 18));
        });
        column->addWidget(details, 0, Qt::AlignHCenter);
        column->addSpacing(4);
        column->addWidget(raw);
    }
    column->addSpacing(12);
    QPushButton *again = makeFilledButton(u"scanAgainButton"_qs, MaterialIcon("refresh"),
                                          english ? u"Scan again"_qs : u"Neu scannen"_qs, view);
    connect(again, &QPushButton::clicked, this, &SwissQrScannerTool::reset);
    column->addWidget(again, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

void SwissQrScannerTool::copyJson()
{
    // Without a bill or a clipboard nothing happens, and no message claims that something was
    // copied.
    if (!m_parsed || !m_services.clipboard)
        return;
    // Copies the whole decoded object, including fields that have no row on the page.
    m_services.clipboard->setText(QString::fromUtf8(halvo_base::dumpJson(*m_parsed)));
    MessageBar::show(this, u"Kopiert."_qs, std::chrono::seconds(1));
}

} // namespace halvo_pluggable_ui
