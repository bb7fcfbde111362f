#pragma once

#include "halvo_base/json/json_reader.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

namespace halvo_pluggable_ui {

using halvo_base::Json;

// The current location and the text pairs that open screens add (a terminal
// pane: "kind", "tmux_machine", "tmux_session", "tmux_window", "tmux_target").
// The application's chat message handler sends it with each submission.
struct CurrentContext
{
    std::optional<QString> route;
    QMap<QString, QString> extra;

    // An absent argument keeps the old value.
    CurrentContext copyWith(std::optional<QMap<QString, QString>> extra = std::nullopt,
                            std::optional<QString> route = std::nullopt) const;

    // "route" only when present, "extra" only when not empty: the initial
    // context gives {}.
    Json toJson() const;
    bool operator==(const CurrentContext &) const = default;
};

// Holds the application's one CurrentContext.
class CurrentContextNotifier : public QObject
{
    Q_OBJECT

public:
    explicit CurrentContextNotifier(QObject *parent = nullptr);

    const CurrentContext &state() const { return m_state; }

    // Replaces whichever argument is given (the whole extra map, not merged),
    // publishes and returns the new context.
    CurrentContext patch(std::optional<QMap<QString, QString>> extra = std::nullopt,
                         std::optional<QString> route = std::nullopt);
    // A screen's own keys: set into the extra map (others kept) when it
    // shows, removed again when it closes. Each publishes once.
    void mergeExtra(const QMap<QString, QString> &keys);
    void removeExtra(const QStringList &keys);

signals:
    void changed();

private:
    CurrentContext m_state;
};

} // namespace halvo_pluggable_ui
