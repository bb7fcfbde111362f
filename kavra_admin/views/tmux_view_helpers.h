#pragma once

#include "halvo_log/models/caught_error.h"
#include "halvo_pluggable_ui/core/material_icons.h"

#include <QColor>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QPushButton;
class QToolButton;
class QWidget;

namespace kavra_admin {

class KavraApiClient;

// A flat icon button with a tooltip that is also its accessible name; a null
// colour takes the palette's text colour.
QToolButton *makeTmuxIconButton(const QString &name, halvo_pluggable_ui::MaterialIcon icon, const QString &tooltip,
                                const QColor &color, int iconSize, QWidget *parent);

// A push button filled with the primary colour, its icon in the text colour.
QPushButton *makeTmuxFilledButton(const QString &name, halvo_pluggable_ui::MaterialIcon icon, const QString &text,
                                  QWidget *parent);

// Types `text` into a pane, with Enter when `enter`; the caught error, or
// nothing when it went through.
QCoro::Task<std::optional<halvo_log::CaughtError>> typeIntoPane(std::shared_ptr<const KavraApiClient> client,
                                                                QString machine, QString text, QString target,
                                                                bool enter);

} // namespace kavra_admin
