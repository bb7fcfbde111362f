#pragma once

#include "halvo_ai_kavra_app/studio/models/studio_model.h"
#include "halvo_pluggable_ui/core/latest_load.h"
#include "halvo_ai_kavra_app/studio/views/studio_style.h"
#include "halvo_log/models/caught_error.h"

#include <QWidget>

#include <optional>
#include <variant>

class QToolButton;
class QVBoxLayout;

namespace halvo_pluggable_ui {
class MarkdownWithToc;
}

namespace halvo_ai_kavra_app::studio {

// The coordinator's markdown roll-up of an entity, a tenant or one layer of
// a tenant, at a depth the user steps through 1 to 6, shared as text. Only
// the newest request's answer is shown. Bound to the roll-up's own chat.
class RollupViewScreen final : public QWidget
{
    Q_OBJECT
public:
    RollupViewScreen(StudioServices services, RollupScope scope, int initialDepth, QWidget *parent = nullptr);

    int depth() const { return m_depth; }
    const RollupScope &scope() const { return m_scope; }
    // Sets the next depth and loads it.
    void stepDepth();
    void reload();
    // Hands the text to the share service (or explains an empty roll-up).
    void share();
    bool canShare() const;
    QToolButton *shareAction() const { return m_shareAction; }
    QToolButton *depthAction() const { return m_depthAction; }

signals:
    void settled();

private:
    void showOutcome();

    StudioServices m_services;
    RollupScope m_scope;
    int m_depth;
    halvo_pluggable_ui::LatestValue<QString> m_load;
    QToolButton *m_depthAction = nullptr;
    QToolButton *m_shareAction = nullptr;
    QVBoxLayout *m_bodyColumn = nullptr;
    halvo_pluggable_ui::MarkdownWithToc *m_markdown = nullptr;
};

} // namespace halvo_ai_kavra_app::studio
