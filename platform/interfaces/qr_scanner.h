#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QWidget;

namespace platform {

// A camera that reads QR codes: a viewfinder to show, and every code it
// recognises in the frames (one attempt a second) as its decoded text.
class QrScanner : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // False when there is no camera to read from.
    virtual bool isAvailable() const = 0;
    // The live picture of the camera, a new widget owned by the caller, or
    // null when there is nothing to show.
    virtual QWidget *createViewfinder(QWidget *parent) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;

signals:
    void decoded(const QString &text);
};

// Opens one scanner per screen that reads codes.
class QrScannerFactory
{
public:
    virtual ~QrScannerFactory() = default;
    virtual std::unique_ptr<QrScanner> create() = 0;
};

} // namespace platform
