#pragma once

#include <QString>

#include <memory>

namespace platform {
class Preferences;
}

namespace halvo_ai_kavra_app {

// What an earlier version kept for the whole machine instead of for a user:
// voice notes waiting to be sent, recordings, the history of what was sent
// and the ids of summaries read aloud. On a shared computer it may be
// anyone's, so nobody gets it unasked: the first user who signs in is
// offered it with its count and either takes it into their own or sets it
// aside, where it is neither deleted nor shown to anyone.
class EarlierMachineData
{
public:
    struct Count
    {
        int notes = 0;
        int recordings = 0;
        int historyEntries = 0;
        bool isEmpty() const { return notes == 0 && recordings == 0 && historyEntries == 0; }
    };

    // `dataFolder` as for `VoiceConfig::defaults`.
    EarlierMachineData(QString dataFolder, std::shared_ptr<platform::Preferences> preferences);

    // What is there to offer; empty when nothing is.
    Count count() const;
    // Moves it all into the user's own folders and history (after what the
    // user has). False when a part could not be moved: it stays where it
    // was and is offered again.
    bool takeInto(const QString &userId);
    // Moves it all aside ("earlier_version_set_aside" in the data folder and
    // in the preferences). False when a part could not be moved.
    bool setAside();

    // Words for the offer: "3 Sprachnotizen, 1 Aufnahme und 12 Einträge im
    // Verlauf".
    static QString describe(const Count &count);

private:
    QString m_dataFolder;
    std::shared_ptr<platform::Preferences> m_preferences;
};

} // namespace halvo_ai_kavra_app
