#pragma once

#include "halvo_base/time/clock.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace platform {

class Clipboard;

// Copies secrets (passwords, tokens) to the clipboard, marked as secrets
// for clipboard managers, and clears it again 30 s after the last copy,
// also when the view that copied has gone meanwhile. It clears only while
// the clipboard still holds the copied text: whatever was copied by someone
// else since is left alone. A clearing still pending when the application
// quits, or when the service goes, is carried out then. The deadline is
// kept on a clock and checked by a coarse tick that runs only while a
// clearing is pending.
class ClipboardClearService : public QObject
{
    Q_OBJECT
public:
    static constexpr int kClearSeconds = 30;

    struct Options
    {
        const halvo_base::Clock *clock = nullptr; // the system clock when none
        std::chrono::milliseconds tick{500};
    };

    explicit ClipboardClearService(std::shared_ptr<Clipboard> clipboard, QObject *parent = nullptr);
    ClipboardClearService(std::shared_ptr<Clipboard> clipboard, Options options, QObject *parent = nullptr);
    ~ClipboardClearService() override;

    // Puts `text` on the clipboard and (re)schedules the clearing.
    void copySecret(const QString &text);
    std::optional<QDateTime> clearDeadline() const { return m_deadline; }
    // Clears now what this service copied, if the clipboard still holds it.
    void clearPending();

private:
    void onTick();

    std::shared_ptr<Clipboard> m_clipboard;
    const halvo_base::Clock *m_clock;
    QTimer m_tick;
    QString m_copied;
    std::optional<QDateTime> m_deadline;
};

} // namespace platform
