#pragma once

namespace halvo_pluggable_ui {

// An action a plug-in contributes on an entity. The framework only collects
// these (ActionRegistry); what an action offers is up to the packages that
// define and read them. Two actions are the same when they are one object.
class ActionPlugin
{
public:
    virtual ~ActionPlugin() = default;
};

} // namespace halvo_pluggable_ui
