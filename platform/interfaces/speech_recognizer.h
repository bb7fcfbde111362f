#pragma once

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>

namespace platform {

// How one recognition runs.
struct RecognitionOptions
{
    QString locale = QStringLiteral("en_US");
    bool partialResults = true;
    // Silence after which the recognition ends by itself.
    std::chrono::seconds pauseFor{3};
    // The longest a recognition runs.
    std::chrono::seconds listenFor{30};
};

// Speech recognition: one recognition at a time, whose words arrive through
// `recognized`, the last time with `final` set. UI thread only.
class SpeechRecognizer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~SpeechRecognizer() override = default;

    // Whether recognition is possible here.
    virtual QCoro::Task<bool> initialize() = 0;
    // Starts a recognition; throws when it cannot start.
    virtual QCoro::Task<void> listen(RecognitionOptions options) = 0;
    // Ends the running recognition; its final result still arrives. Never
    // throws: a failure ends the recognition with an empty final result.
    virtual QCoro::Task<void> stop() = 0;
    // Drops the running recognition without a result.
    virtual void cancel() = 0;

signals:
    void recognized(QString words, bool final);
};

} // namespace platform
