#pragma once

#include "halvo_pluggable_ui/core/latest_load.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;

namespace feedback_admin {

class FeedbackApiClient;

// A screenshot that is not public: fetched from the management API with the
// bearer token and shown from memory, scaled to fit inside its box. Fetches
// once when it starts and again only when the key changes; nothing is
// cached between image views. While loading a progress ring; after a
// failure a broken-image icon with the failure text.
class AuthenticatedImage : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        std::optional<int> width;
        std::optional<int> height;
        // Pan with the mouse and zoom with the wheel (the full-size view).
        bool zoomable = false;
    };

    AuthenticatedImage(std::shared_ptr<const FeedbackApiClient> client, QString key, Options options,
                       QWidget *parent = nullptr);

    const QString &key() const { return m_key; }
    // Fetches the image of another key; the same key fetches nothing.
    void setKey(const QString &key);

    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const QImage &image() const { return m_image; }

    QSize sizeHint() const override;

signals:
    void clicked();
    void loaded();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> load();
    void showState();

    std::shared_ptr<const FeedbackApiClient> m_client;
    QString m_key;
    Options m_options;
    bool m_loading = true;
    std::optional<QString> m_error;
    QImage m_image;
    halvo_pluggable_ui::LatestLoad m_loads;

    QStackedLayout *m_stack = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_imageView = nullptr; // painted here, or the zoomable view
};

} // namespace feedback_admin
