/*
 * Keeps the newest frame of a camera's viewfinder and once a second has a worker thread look for a
 * QR code in it. Frames reach m_frame only through the widget made by createViewfinder(), so
 * start() alone decodes nothing. The timer, the frame slot and the result handler run on the
 * scanner's thread; the worker gets its own copy of the picture and hands back text, so no locking
 * is needed.
 */
#include "platform/linux/camera_qr_scanner.h"

#include "platform/linux/qr_image_decoder.h"

#include <QCamera>
#include <QCameraDevice>
#include <QFutureWatcher>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <QtConcurrent/QtConcurrentRun>

namespace platform {
namespace {

// Takes the first camera that faces backwards, else the system default, which is a null device
// when there is no camera.
QCameraDevice backCamera()
{
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    for (const QCameraDevice &camera : cameras) {
        if (camera.position() == QCameraDevice::BackFace)
            return camera;
    }
    return QMediaDevices::defaultVideoInput();
}

class CameraQrScanner final : public QrScanner
{
public:
    CameraQrScanner()
    {
        const QCameraDevice device = backCamera();
        if (device.isNull())
            return;
        m_camera = new QCamera(device, this);
        // The highest resolution the camera offers.
        QCameraFormat best;
        // Compares pixel counts: 1920x1080 (2,073,600) replaces 1280x720 (921,600). The strict
        // comparison keeps the earlier of two formats of equal size.
        for (const QCameraFormat &format : device.videoFormats()) {
            const QSize size = format.resolution();
            if (best.isNull() || size.width() * size.height() > best.resolution().width() * best.resolution().height())
                best = format;
        }
        if (!best.isNull())
            m_camera->setCameraFormat(best);
        m_session = new QMediaCaptureSession(this);
        m_session->setCamera(m_camera);
        m_timer.setInterval(1000);
        connect(&m_timer, &QTimer::timeout, this, [this] { attempt(); });
    }

    // A reading still under way holds only its copy of the frame; its
    // watcher goes with the scanner and its result with it.
    ~CameraQrScanner() override { m_timer.stop(); }

    bool isAvailable() const override { return m_camera != nullptr; }

    QWidget *createViewfinder(QWidget *parent) override
    {
        if (!m_camera)
            return nullptr;
        auto *view = new QVideoWidget(parent);
        view->setAspectRatioMode(Qt::KeepAspectRatioByExpanding);
        m_session->setVideoOutput(view);
        connect(view->videoSink(), &QVideoSink::videoFrameChanged, this,
                [this](const QVideoFrame &frame) { m_frame = frame; });
        return view;
    }

    void start() override
    {
        if (!m_camera)
            return;
        m_camera->start();
        m_timer.start();
    }

    void stop() override
    {
        m_timer.stop();
        if (m_camera)
            m_camera->stop();
    }

private:
    // One attempt at the newest frame; none while the last one still runs.
    void attempt()
    {
        // The watcher doubles as the busy flag: while a decode takes 2.5 seconds, the ticks in
        // between pass without starting another.
        if (m_watcher || !m_frame.isValid())
            return;
        const QImage image = m_frame.toImage();
        // Emptied so that the same picture is not read twice; the next attempt needs a fresh
        // frame.
        m_frame = QVideoFrame();
        m_watcher = new QFutureWatcher<QString>(this);
        // Connected before setFuture(), so that a decode that finishes at once is still noticed.
        connect(m_watcher, &QFutureWatcher<QString>::finished, this, [this] {
            const QString text = m_watcher->result();
            // Deleted later because this runs inside the watcher's own signal. The pointer is
            // cleared before decoded() goes out, so receivers find the scanner ready for the next
            // attempt.
            m_watcher->deleteLater();
            m_watcher = nullptr;
            if (!text.isEmpty())
                emit decoded(text);
        });
        m_watcher->setFuture(QtConcurrent::run([image] { return decodeQrImage(image); }));
    }

    QCamera *m_camera = nullptr;
    QMediaCaptureSession *m_session = nullptr;
    QTimer m_timer;
    QVideoFrame m_frame;
    QFutureWatcher<QString> *m_watcher = nullptr;
};

} // namespace

std::unique_ptr<QrScanner> CameraQrScannerFactory::create()
{
    return std::make_unique<CameraQrScanner>();
}

} // namespace platform
