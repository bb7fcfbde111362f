#pragma once

#include "halvo_pluggable_ui/core/material_icons.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;
class QCheckBox;

namespace halvo_pluggable_ui {
class SubmitGuard;
}

namespace halvo_ai_kavra_app {

class PinnedPluginsService;

// One plug-in the user may pin to the home page.
struct PinCandidate
{
    QString id; // a navigation item's id
    QString label;
    halvo_pluggable_ui::MaterialIcon icon;
};

// The fixed list of pinnable plug-ins, in the order shown.
const QList<PinCandidate> &pinCandidates();

// "Home: Pinned Plugins": a switch per candidate; a flip toggles the pin
// (a new pin goes last) and shows the stored list again. The switches wait
// while a flip is stored.
class PinnedPluginsScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit PinnedPluginsScreen(PinnedPluginsService &pins, QWidget *parent = nullptr);

    const std::optional<QStringList> &pinnedIds() const { return m_pinned; }
    QCheckBox *switchFor(const QString &id) const;
    // Toggles one candidate as its switch does.
    QCoro::Task<void> toggle(QString id);

signals:
    void pinsShown();

private:
    QCoro::Task<void> load();
    void showPins();
    // The pins could not be read: said, with a way to read again.
    void showReadFailure(const QString &text);

    PinnedPluginsService &m_pins;
    std::optional<QStringList> m_pinned;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    // The flips: one at a time, each sent once.
    halvo_pluggable_ui::SubmitGuard *m_flips = nullptr;
};

} // namespace halvo_ai_kavra_app
