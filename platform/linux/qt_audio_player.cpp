/*
 * Plays one address at a time through QMediaPlayer and turns its status and error signals into
 * finished and failed. A new play() replaces what was running.
 */
#include "platform/linux/qt_audio_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>

namespace platform {
namespace {

class QtAudioPlayer final : public AudioPlayer
{
public:
    QtAudioPlayer()
    {
        m_player.setAudioOutput(&m_output);
        // Reaching the end by itself gives finished; a stop() does not, as it brings no EndOfMedia
        // status.
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia)
                emit finished();
            else if (status == QMediaPlayer::InvalidMedia)
                emit failed(m_player.errorString());
        });
        connect(&m_player, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error error, const QString &message) {
                    // A source that cannot be used may show up both as InvalidMedia and as an
                    // error. The status handler above reports that case, so it is left out here
                    // and failed is not sent twice.
                    if (error != QMediaPlayer::NoError && m_player.mediaStatus() != QMediaPlayer::InvalidMedia)
                        emit failed(message);
                });
    }

    bool isAvailable() const override { return m_player.isAvailable(); }
    QString problem() const override
    {
        return m_player.isAvailable() ? QString() : QStringLiteral("Keine Audiowiedergabe auf diesem Rechner.");
    }
    void play(const QUrl &url) override
    {
        m_player.stop();
        m_player.setSource(url);
        m_player.play();
    }
    void stop() override { m_player.stop(); }

private:
    QMediaPlayer m_player;
    QAudioOutput m_output;
};

} // namespace

std::shared_ptr<AudioPlayer> makeQtAudioPlayer()
{
    return std::make_shared<QtAudioPlayer>();
}

} // namespace platform
