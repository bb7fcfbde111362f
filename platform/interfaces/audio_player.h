#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

namespace platform {

// Plays audio from an address (read-aloud, voice answers): one sound at a
// time. UI thread only.
class AudioPlayer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~AudioPlayer() override = default;

    virtual bool isAvailable() const = 0;
    // Why nothing can be played here; empty while playback works.
    virtual QString problem() const = 0;
    // Plays `url` from its start; a sound still playing stops first.
    virtual void play(const QUrl &url) = 0;
    virtual void stop() = 0;

signals:
    // The sound played to its end.
    void finished();
    // The sound could not be played (or not to its end).
    void failed(QString message);
};

} // namespace platform
