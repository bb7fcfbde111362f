#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_pluggable_ui/plugins/toolbox_plugin.h"
#include "platform/net/failure_words.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QProgressBar;
class QStackedWidget;
class QToolButton;

namespace platform {
class QrScanner;
}

namespace halvo_pluggable_ui {

// Reads the QR code of a Swiss QR-bill with the camera, has the decoder
// service decode it and shows the bill (amount, IBAN, creditor, debtor,
// reference, further information) with a button that copies it as JSON.
// A failure shows its text, with a plainer explanation where one fits. The
// same code is sent once until the user asks for a new scan.
class SwissQrScannerTool : public QWidget
{
    Q_OBJECT
public:
    explicit SwissQrScannerTool(ToolServices services, QWidget *parent = nullptr);
    ~SwissQrScannerTool() override;

    // A code the camera recognised.
    void onScan(const QString &text);
    // Clears the bill, the error and the last code; the camera comes back.
    void reset();

    bool isBusy() const { return m_busy; }
    const std::optional<halvo_base::Json> &parsed() const { return m_parsed; }
    const std::optional<QString> &error() const { return m_error; }
    // What the body shows now: "camera", "bill" or "error".
    QString shownView() const;
    void copyJson();

private:
    QCoro::Task<void> decode(QString text);
    void refresh();
    QWidget *buildCamera();
    QWidget *buildBill(const halvo_base::Json &bill);
    QWidget *buildError(const QString &error, const platform::Words &words);

    ToolServices m_services;
    std::unique_ptr<platform::QrScanner> m_scanner;
    QStackedWidget *m_body = nullptr;
    QWidget *m_camera = nullptr;
    QWidget *m_shown = nullptr;
    QProgressBar *m_busyBar = nullptr;
    QToolButton *m_rescan = nullptr;
    std::optional<halvo_base::Json> m_parsed;
    std::optional<QString> m_error;
    platform::Words m_errorWords;
    std::optional<QString> m_lastCode;
    bool m_busy = false;
};

} // namespace halvo_pluggable_ui
