#pragma once

#include "halvo_pluggable_ui/artefacts/artefact_plugin.h"

#include <QString>
#include <QWidget>

namespace halvo_pluggable_ui {

// Placed above each artefact entry's view; tells everything below it which
// artefact and entry it belongs to. Its ids are fixed for its lifetime: a
// different entry gets a new scope with a new view.
class ArtefactScope : public QWidget
{
    Q_OBJECT

public:
    ArtefactScope(QString artefactId, QString entryId, QWidget *parent = nullptr);

    const QString &artefactId() const { return m_artefactId; }
    const QString &entryId() const { return m_entryId; }

    // Holds the entry's view, filling the scope; takes ownership.
    void setView(QWidget *view);

    // The nearest scope at or above the widget, or null.
    static const ArtefactScope *maybeOf(const QWidget *widget);
    // The same; throws std::logic_error when there is none.
    static const ArtefactScope &of(const QWidget *widget);

private:
    QString m_artefactId;
    QString m_entryId;
};

// The state for a view built inside an ArtefactScope (found from the
// context's parent); throws std::logic_error outside of one.
ArtefactState artefactStateOf(const BuildContext &context);

} // namespace halvo_pluggable_ui
